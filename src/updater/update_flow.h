// When the application looks for a new version, what the user is told,
// and what happens after the answer. Runs only on update threads.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "platform/components/message_box.h"
#include "platform/core/shell.h"
#include "updater/update_calls.h"

namespace murravine::updater {

inline constexpr std::chrono::seconds FIRST_CHECK_DELAY{20};
inline constexpr std::chrono::seconds CHECK_INTERVAL{21600};

// The self-updater calls the flow makes; tests replace them.
struct UpdaterEnvironment {
  std::function<CheckResult(const platform::ShellHandle&)> check_remote_update = updater::check_remote_update;
  std::function<InstallResult(const platform::ShellHandle&, const UpdateOffer&)> install_update =
      updater::install_update;
};

// "You can always download the latest version from " + SITE_ORIGIN + "/download/mac."
std::string manual_download_hint();

// One check, its boxes and any install. Blocks its thread; returns only
// when the check is over (never after a successful "Restart now").
void check_for_updates(const platform::ShellHandle& app, bool user_initiated,
                       const UpdaterEnvironment& env = {});

// A box with one OK button, posted to the main thread; does not wait.
void show_notice(const platform::ShellHandle& app, std::string title, std::string text,
                 platform::MessageKind kind);

// Waits FIRST_CHECK_DELAY, then checks forever with CHECK_INTERVAL after
// each check, sleeping through the application's time source. `rounds`
// limits the checks for tests; absent means forever.
void background_update_loop(platform::ShellHandle app, const UpdaterEnvironment& env = {},
                            std::optional<int> rounds = std::nullopt);

// One check started from the menu.
void manual_update_check(platform::ShellHandle app, const UpdaterEnvironment& env = {});

}  // namespace murravine::updater
