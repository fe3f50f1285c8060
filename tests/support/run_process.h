// Runs a helper program (minisign, openssl, python3) for a test and waits.
#pragma once

#include <string>
#include <vector>

namespace murravine::test {

struct ProcessResult {
  int exit_code = -1;   // -1 when the program could not run or was killed
  std::string output;   // standard output and standard error together
};

// Runs argv[0] (looked up on PATH) with standard input from /dev/null.
ProcessResult run_process(const std::vector<std::string>& argv);

}  // namespace murravine::test
