// Runs the administrator helper through pkexec, which asks for an
// administrator's password through the desktop's authentication agent.
#pragma once

#include <string>
#include <vector>

namespace murravine::self_updater {

// Runs `pkexec argv[0] argv[1] ...` and waits. Every argument is its own
// argv entry: no shell ever sees them. Returns the exit status (pkexec's
// 126 when the dialog was dismissed, 127 when not authorised), or -1 when
// pkexec could not be started or did not exit normally.
int run_with_pkexec(const std::vector<std::string>& argv);

// The same without pkexec: runs argv[0] directly. For helpers that may run
// as the current user, and for tests.
int run_directly(const std::vector<std::string>& argv);

}  // namespace murravine::self_updater
