/*
 * Finds the process's existing children through /proc and collects their exit status.
 * current_children reads each thread's children file; if the kernel offers none, it scans every
 * /proc entry's stat for this pid as parent. It then returns a sorted list with repeats removed.
 * reap_when_ended passes such a list to reap_all on a detached thread. reap_all polls one pidfd
 * per child, so children are reaped in the order they end. If any pidfd cannot be opened, it falls
 * back to blocking waitpid calls one after another.
 */
#include "platform/core/inherited_children.h"

#include <dirent.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <string>

#include "platform/core/thread.h"

namespace murravine::platform {
namespace {

// Accepts only a whole string of digits naming a positive pid. "123" passes; "12a", "", "0" and
// "-5" fail, which also skips "." and ".." and other non-numeric directory entries.
bool parse_pid(std::string_view text, pid_t& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && out > 0;
}

template <class F>
void for_each_numeric_entry(const char* dir, F&& f) {
  DIR* d = opendir(dir);
  if (d == nullptr) return;
  while (const dirent* e = readdir(d)) {
    pid_t id = 0;
    if (parse_pid(e->d_name, id)) f(id);
  }
  closedir(d);
}

// The parent pid from /proc/<pid>/stat: the field after the command name,
// which is in parentheses and may itself hold spaces and parentheses.
pid_t parent_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const auto close = stat.rfind(')');
  // rfind finds the command name's closing parenthesis even if the name contains ')'. At least ")
  // S " must follow it. A missing or short stat line yields 0, which never equals this process's
  // pid.
  if (close == std::string::npos || close + 4 > stat.size()) return 0;
  const std::string_view rest = std::string_view(stat).substr(close + 4);  // ") S "
  pid_t parent = 0;
  parse_pid(rest.substr(0, rest.find(' ')), parent);
  return parent;
}

}  // namespace

void reap_all(std::vector<pid_t> pending) {
  std::vector<int> fds;
  for (const pid_t pid : pending) {
    // A failed pidfd_open stores a negative value at the same index, so fds and pending stay
    // paired by position.
    fds.push_back(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  }
  while (!pending.empty()) {
    if (std::ranges::any_of(fds, [](int fd) { return fd < 0; })) {
      // No pidfd here: one after the other.
      for (const pid_t pid : pending) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
      }
      break;
    }
    std::vector<pollfd> polls;
    for (const int fd : fds) polls.push_back({fd, POLLIN, 0});
    if (poll(polls.data(), polls.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Walks backwards so that erasing entry i does not shift the indices still to be visited.
    // waitpid returns promptly here because the child has already ended.
    for (std::size_t i = polls.size(); i-- > 0;) {
      if (polls[i].revents == 0) continue;
      while (waitpid(pending[i], nullptr, 0) < 0 && errno == EINTR) {
      }
      close(fds[i]);
      fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
      pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  for (const int fd : fds) {
    if (fd >= 0) close(fd);
  }
}

std::vector<pid_t> current_children() {
  std::vector<pid_t> children;
  bool have_children_files = false;
  for_each_numeric_entry("/proc/self/task", [&](pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/children");
    if (!in) return;
    have_children_files = true;
    std::string word;
    while (in >> word) {
      pid_t child = 0;
      if (parse_pid(word, child)) children.push_back(child);
    }
  });
  if (!have_children_files) {
    const pid_t self = getpid();
    for_each_numeric_entry("/proc", [&](pid_t pid) {
      if (parent_of(pid) == self) children.push_back(pid);
    });
  }
  std::ranges::sort(children);
  const auto [first, last] = std::ranges::unique(children);
  children.erase(first, last);
  return children;
}

void reap_when_ended(std::vector<pid_t> children) {
  if (children.empty()) return;
  // Failing to start the thread only leaves the zombies there were before.
  (void)spawn_detached({.name = "reap inherited children", .stack_size = std::nullopt},
                       [children = std::move(children)] { reap_all(children); });
}

}  // namespace murravine::platform
