/*
 * Runs test code as root of a new user namespace with its own mount namespace, and gives a scope a
 * private tmpfs. run_as_namespace_root forks; the child unshares and reports the result over
 * `ready`, then waits on `go` while the parent writes identity uid and gid maps for it. The
 * child's stdout and stderr go through pipes that the parent drains before reaping it.
 * PrivateTmpfs moves the calling thread into a fresh mount namespace for its lifetime and, when
 * destroyed, returns it there along with its old working directory.
 */
#include "namespace_root.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace murravine::test {
namespace {

std::string sys(int e) { return std::error_code(e, std::generic_category()).message(); }

// Maps ids 0 to 2^32-2 of the child's namespace onto the same ids outside.
bool write_identity_map(pid_t pid, const char* which) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + which;
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  static constexpr std::string_view kIdentity = "0 0 4294967295\n";
  const bool ok = write(fd, kIdentity.data(), kIdentity.size()) ==
                  static_cast<ssize_t>(kIdentity.size());
  close(fd);
  return ok;
}

// Reads both pipes to their ends; neither may fill up while the other is read.
void drain(int out, int err, std::string& out_text, std::string& err_text) {
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* texts[2] = {&out_text, &err_text};
  int open_pipes = 2;
  char buffer[4096];
  while (open_pipes > 0) {
    // Blocks with no timeout until either pipe has data or hangs up.
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        texts[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
}

}  // namespace

std::expected<NamespaceRun, std::string> run_as_namespace_root(const std::function<int()>& body) {
  int ready[2], go[2], out[2], err[2];
  if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(go, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 ||
      pipe2(err, O_CLOEXEC) != 0) {
    return std::unexpected("pipe: " + sys(errno));
  }
  // Flushed before fork so buffered output is not written twice, once by each process.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) return std::unexpected("fork: " + sys(errno));
  if (pid == 0) {
    int e = unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 ? 0 : errno;
    // The errno from unshare goes to the parent as an int; the child exits 125 on any setup
    // failure.
    if (write(ready[1], &e, sizeof e) != sizeof e || e != 0) _exit(125);
    char c = 0;
    // Waits until the parent has written the id maps; if the parent closes `go` instead, read
    // returns 0 and the child gives up.
    if (read(go[0], &c, 1) != 1) _exit(125);
    if (dup2(out[1], STDOUT_FILENO) < 0 || dup2(err[1], STDERR_FILENO) < 0) _exit(125);
    // _exit keeps the child from running atexit handlers and static destructors it shares with the
    // parent.
    _exit(body());
  }
  // Closing the parent's copies of the child's ends lets reads on `ready` and the output pipes see
  // end of file once the child exits.
  close(ready[1]);
  close(go[0]);
  close(out[1]);
  close(err[1]);
  // Every path after fork ends here, closing the remaining ends, collecting output and reaping the
  // child so none is left behind; a non-empty failure replaces the result.
  const auto finish = [&](std::string failure) -> std::expected<NamespaceRun, std::string> {
    close(ready[0]);
    close(go[1]);
    NamespaceRun run;
    drain(out[0], err[0], run.out, run.err);
    close(out[0]);
    close(err[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!failure.empty()) return std::unexpected(failure);
    // A child killed by a signal reports -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  };
  int e = 0;
  // A short read means the child exited before reporting.
  if (read(ready[0], &e, sizeof e) != sizeof e) return finish("the child ended before unshare");
  if (e != 0) return finish("unshare(CLONE_NEWUSER | CLONE_NEWNS): " + sys(e));
  if (!write_identity_map(pid, "uid_map") || !write_identity_map(pid, "gid_map")) {
    const std::string failure = "cannot map the ids of the user namespace: " + sys(errno);
    close(go[1]);  // the child gives up
    go[1] = -1;
    return finish(failure);
  }
  if (write(go[1], "g", 1) != 1) return finish("cannot start the child: " + sys(errno));
  return finish("");
}

std::expected<NamespaceRun, std::string> run_program_as_namespace_root(
    const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The lambda borrows `args`, which lives until the child has been reaped; execv takes a path
  // rather than searching PATH, and 127 reports a failed exec.
  return run_as_namespace_root([&args] {
    execv(args[0], args.data());
    return 127;
  });
}

PrivateTmpfs::PrivateTmpfs(const std::filesystem::path& dir, const std::string& options) {
  // These descriptors let the destructor return to the original namespace and directory.
  saved_ns_ = open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
  saved_cwd_ = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (saved_ns_ < 0 || saved_cwd_ < 0) {
    error_ = "cannot open /proc/self/ns/mnt: " + sys(errno);
    return;
  }
  if (unshare(CLONE_NEWNS) != 0) {
    error_ = "unshare(CLONE_NEWNS): " + sys(errno);
    close(saved_ns_);
    saved_ns_ = -1;
    return;
  }
  // Nothing mounted from here on reaches the namespace before.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    error_ = "cannot make the mounts private: " + sys(errno);
    return;
  }
  // MS_NOSUID and MS_NODEV keep set-id programs and device files on the tmpfs inert; `options`
  // goes to tmpfs as its mount data.
  if (mount("murravine-test", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    // Failures are kept in error_ rather than thrown, so the destructor still returns to the saved
    // namespace.
    error_ = "cannot mount a tmpfs on " + dir.string() + ": " + sys(errno);
  }
}

PrivateTmpfs::~PrivateTmpfs() {
  if (saved_ns_ >= 0) {
    // The private namespace, and its tmpfs, go with its last member.
    if (setns(saved_ns_, CLONE_NEWNS) != 0) {
      std::fprintf(stderr, "cannot return to the mount namespace: %s\n", sys(errno).c_str());
      // Aborts rather than go on in the private namespace, where later tests would still see the
      // tmpfs.
      std::abort();
    }
    close(saved_ns_);
  }
  if (saved_cwd_ >= 0) {
    // Joining a mount namespace with setns moves the working directory to that namespace's root,
    // so the saved directory is put back.
    if (fchdir(saved_cwd_) != 0) std::perror("fchdir");
    close(saved_cwd_);
  }
}

}  // namespace murravine::test
