/*
 * Starts a program with posix_spawn, collects its standard output through a pipe and waits for it
 * to exit. run_with_pkexec puts pkexec's fixed path in front of the arguments, while run_directly
 * searches PATH instead. An empty argv, a failed pipe or spawn, or a failed wait leaves status at
 * -1.
 */
#include "platform/self_updater/privileged_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace murravine::self_updater {
namespace {

constexpr const char* kPkexec = "/usr/bin/pkexec";

// More than any helper prints; the rest is read and dropped so that the
// program never blocks on a full pipe.
constexpr std::size_t kMaxOutput = 1 << 20;

PrivilegedRun spawn_and_wait(const std::vector<std::string>& argv, bool search_path) {
  PrivilegedRun run;
  if (argv.empty()) return run;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int out[2];
  // O_CLOEXEC keeps both pipe ends out of the child, except for the dup2 copy that becomes its
  // standard output.
  if (pipe2(out, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  pid_t pid = -1;
  const int spawned =
      search_path ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)
                  : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed, or the read loop below would never see end of file.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return run;
  }

  char buffer[4096];
  for (;;) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // room falls to zero once kMaxOutput bytes are kept; the min keeps the subtraction from going
    // below zero.
    const std::size_t room = kMaxOutput - std::min(kMaxOutput, run.output.size());
    run.output.append(buffer, std::min(room, static_cast<std::size_t>(n)));
  }
  close(out[0]);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return run;
  }
  // A child ended by a signal reports -1, just like one that could not be started.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace

PrivilegedRun run_with_pkexec(const std::vector<std::string>& argv) {
  std::vector<std::string> full = {kPkexec};
  full.insert(full.end(), argv.begin(), argv.end());
  return spawn_and_wait(full, false);
}

PrivilegedRun run_directly(const std::vector<std::string>& argv) {
  return spawn_and_wait(argv, true);
}

}  // namespace murravine::self_updater
