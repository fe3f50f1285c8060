/*
 * Forks a child that enters a new user and mount namespace, runs a callback there and sends the
 * callback's text back through a pipe. The parent reads until the pipe closes, reaps the child and
 * turns the text into a value or an error. The first byte tells the two apart: '+' comes before
 * the callback's result, '-' before the reason the namespaces could not be entered. mount_tmpfs is
 * called inside that callback, where its mount stays in the child's namespace.
 */
#include "private_mounts.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace murravine::test {
namespace {

std::string errno_text(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// flush forces the write right away, so a refusal by the kernel shows in the stream state and is
// not lost at close.
bool write_proc(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  out.flush();
  return static_cast<bool>(out);
}

// In the child: become root of a new user namespace (mapping only our own
// ids) with a private mount namespace.
std::string enter_namespaces(uid_t uid, gid_t gid) {
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return errno_text("unshare");
  // setgroups must be denied before gid_map can be written without CAP_SETGID in the parent
  // namespace.
  if (!write_proc("/proc/self/setgroups", "deny")) return "cannot write setgroups";
  // Example: uid 1000 gives "0 1000 1", so id 0 inside the namespace is the caller's id outside,
  // and no other id is mapped.
  if (!write_proc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n")) {
    return "cannot write uid_map";
  }
  if (!write_proc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n")) {
    return "cannot write gid_map";
  }
  // Mounts made here must not travel back to the parent's namespace.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return errno_text("make mounts private");
  }
  return {};
}

// A pipe write may be partial, hence the loop. An error or a zero-byte write ends it, and the
// parent then gets a shorter answer.
void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::expected<std::string, std::string> in_private_mounts(
    const std::function<std::string()>& body) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected(errno_text("pipe"));
  // The ids are read before the fork and passed in, because after the child unshares, geteuid no
  // longer reports the outer id.
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  const pid_t pid = fork();
  if (pid < 0) return std::unexpected(errno_text("fork"));
  if (pid == 0) {
    close(pipe_fds[0]);
    const std::string failed = enter_namespaces(uid, gid);
    // The first byte says whether the body ran.
    write_all(pipe_fds[1], failed.empty() ? "+" + body() : "-" + failed);
    // _exit skips the atexit handlers and stream buffers that the child inherited from the test
    // process.
    _exit(0);
  }
  // With its own write end closed, the parent's read returns 0 once the child's copy closes.
  close(pipe_fds[1]);
  std::string got;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n > 0) {
      got.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // An empty answer means the child died before it wrote anything, for example from a signal in
  // `body`; the raw wait status is included.
  if (got.empty()) return std::unexpected("the child ended without an answer, status " +
                                          std::to_string(status));
  if (got[0] == '-') return std::unexpected(got.substr(1));
  return got.substr(1);
}

std::string mount_tmpfs(const std::filesystem::path& dir, std::size_t bytes) {
  // Example: 262144 bytes gives "size=262144,mode=0755". MS_NOSUID and MS_NODEV make set-id bits
  // and device files on the tmpfs inert.
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    return errno_text("mount a tmpfs at " + dir.string());
  }
  return {};
}

}  // namespace murravine::test
