#include "platform/self_updater/privileged_runner.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace murravine::self_updater {
namespace {

int spawn_and_wait(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int run_with_pkexec(const std::vector<std::string>& argv) {
  std::vector<std::string> full = {"pkexec"};
  full.insert(full.end(), argv.begin(), argv.end());
  return spawn_and_wait(full);
}

int run_directly(const std::vector<std::string>& argv) { return spawn_and_wait(argv); }

}  // namespace murravine::self_updater
