// Runs the administrator helper through pkexec, which asks for an
// administrator's password through the desktop's authentication agent.
#pragma once

#include <string>
#include <vector>

namespace murravine::self_updater {

struct PrivilegedRun {
  // The program's exit status (pkexec's own 126 when the dialog was
  // dismissed or the action not authorised, 127 when authentication
  // failed), or -1 when it could not be started or did not exit normally.
  int status = -1;
  // What the program wrote to its standard output.
  std::string output;
};

// Runs `/usr/bin/pkexec argv[0] argv[1] ...` and waits. argv[0] must be an
// absolute path. Every argument is its own argv entry: no shell ever sees
// them. Standard error stays the caller's.
PrivilegedRun run_with_pkexec(const std::vector<std::string>& argv);

// The same without pkexec: runs argv[0] directly (looked up on PATH when it
// holds no slash). For tests.
PrivilegedRun run_directly(const std::vector<std::string>& argv);

}  // namespace murravine::self_updater
