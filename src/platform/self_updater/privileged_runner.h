// Runs the administrator helper through pkexec, which asks for an
// administrator's password through the desktop's authentication agent.
#pragma once

#include <string>
#include <vector>

namespace murravine::self_updater {

struct PrivilegedRun {
  int status = -1;     // exit status; -1 when not started or not exited normally
  std::string output;  // what the program wrote to standard output
};

// Runs `pkexec argv[0] argv[1] ...` and waits. Every argument is its own
// argv entry: no shell ever sees them. The status is pkexec's 126 when the
// dialog was dismissed, 127 when not authorised.
PrivilegedRun run_with_pkexec(const std::vector<std::string>& argv);

// The same without pkexec: runs argv[0] directly. For tests.
PrivilegedRun run_directly(const std::vector<std::string>& argv);

}  // namespace murravine::self_updater
