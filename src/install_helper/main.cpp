// murravine-install-update PACKAGE SIGNATURE VERSION: installs a signed
// update of the system-wide bundle as root (see install_helper.h).
//
// Runs as root through pkexec, started by any user: it reads nothing from its
// environment and runs no other program. The release key, the bundle it
// replaces and the executable's name are this build's. Exit status 0
// installed; 1 not installed, the bundle as it was (the reason on standard
// error); 2 not installed and the old bundle could not be put back: where it
// lies is the only line on standard output.
#include <cstdio>
#include <string>
#include <vector>

#include "context/update_key.h"
#include "platform/self_updater/install_helper/install_helper.h"

int main(int argc, char** argv) {
  namespace su = murravine::self_updater;
  if (const std::string failed = su::prepare_helper_process(); !failed.empty()) {
    std::fprintf(stderr, "murravine-install-update: %s\n", failed.c_str());
    return su::kHelperNotInstalled;
  }
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const su::HelperSettings settings{murravine::context::UPDATE_PUBLIC_KEY,
                                    MURRAVINE_HELPER_BUNDLE, MURRAVINE_HELPER_EXECUTABLE};
  const su::HelperOutcome outcome = su::run_install_helper(args, settings);
  if (!outcome.message.empty()) {
    std::fprintf(stderr, "murravine-install-update: %s\n", outcome.message.c_str());
  }
  if (outcome.status == su::kHelperOldBundleKept) {
    std::printf("%s\n", su::one_line(outcome.kept_at.string()).c_str());
  }
  return outcome.status;
}
