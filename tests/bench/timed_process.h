// Runs another program the way a person would from a shell and measures it:
// wall-clock time from the spawn to the end of the wait; and, apart, its peak
// resident memory.
#pragma once

#include <string>
#include <vector>

namespace murravine::bench {

struct TimedRun {
  int exit_code = -1;          // -1 when it could not start or was killed
  double seconds = 0;
  std::string output;          // standard output and standard error together
};

// Runs argv[0] (looked up on PATH) with standard input from /dev/null.
TimedRun run_timed(const std::vector<std::string>& argv);

// The peak resident memory of argv in KiB, or -1. Linux carries a process's
// high-water mark across exec, and a spawned child starts from its parent's,
// so a program started from a process that holds a large package would seem
// to hold it too. The program is therefore started from `launcher`, a small
// process of its own (this benchmark run with the arguments `launcher_args`),
// which runs it with fork_and_measure below and prints the figure.
long peak_rss_kib_of(const std::vector<std::string>& launcher,
                     const std::vector<std::string>& argv);

// The launcher's side: forks, runs argv, waits, and returns the child's peak
// resident memory in KiB (-1 when it did not exit with status 0).
long fork_and_measure(const std::vector<std::string>& argv);

}  // namespace murravine::bench
