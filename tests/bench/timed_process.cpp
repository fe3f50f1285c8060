/*
 * Runs programs for the benchmarks. run_timed times a child from launch to exit. The memory figure
 * comes from a launcher process that forks the program, waits with wait4 and prints the child's
 * peak resident size, which peak_rss_kib_of reads back from the launcher's output.
 */
#include "timed_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "run_process.h"

namespace murravine::bench {

TimedRun run_timed(const std::vector<std::string>& argv) {
  const auto start = std::chrono::steady_clock::now();
  test::ProcessResult result = test::run_process(argv);
  TimedRun run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.exit_code = result.exit_code;
  run.output = std::move(result.output);
  return run;
}

long peak_rss_kib_of(const std::vector<std::string>& launcher,
                     const std::vector<std::string>& argv) {
  std::vector<std::string> all = launcher;
  all.insert(all.end(), argv.begin(), argv.end());
  const auto run = run_timed(all);
  if (run.exit_code != 0) return -1;
  // The launcher prints the figure on standard output; output that does not start with a number
  // yields 0.
  return std::strtol(run.output.c_str(), nullptr, 10);
}

long fork_and_measure(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers point into the strings of `argv`, which stay alive until execvp.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // fork, not posix_spawn: the child gets a fresh high-water mark and a copy
  // of this small process's pages only.
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    execvp(args[0], args.data());
    // Exit status 127 on a failed exec makes the parent return -1.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 is retried whenever a signal interrupts it.
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  // On Linux ru_maxrss is reported in KiB, the unit the callers expect.
  return usage.ru_maxrss;
}

}  // namespace murravine::bench
