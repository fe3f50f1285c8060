/*
 * Runs one update check at a time under UpdaterState's flag and turns its outcome into message
 * boxes. On an offer it either installs and restarts, or records the version as deferred and
 * installs it quietly. check_for_updates is shared by the background loop and the menu. Only a
 * user-started check reports failures and "up to date", and only it shows an offer again after
 * "Later".
 */
#include "updater/update_flow.h"

#include "platform/core/diagnostics.h"
#include "context/deployment.h"
#include "updater/updater_state.h"

namespace murravine::updater {
namespace {

constexpr const char* kOfferText =
    "Murravine {} is available. Restart to install it.\n\nChoose Later and it will be ready the next time "
    "you open Murravine.";

std::string fill(std::string_view pattern, std::string_view value) {
  std::string text(pattern);
  // Only the first "{}" is replaced; each pattern passed in this file holds exactly one.
  text.replace(text.find("{}"), 2, value);
  return text;
}

}  // namespace

std::string manual_download_hint() {
  return "You can always download the latest version from " + std::string(context::SITE_ORIGIN) +
         "/download/mac.";
}

void show_notice(const platform::ShellHandle& app, std::string title, std::string text,
                 platform::MessageKind kind) {
  auto box = app.component<platform::MessageBox>().message(std::move(text));
  box.title(std::move(title)).kind(kind);
  (void)box.show();  // a box that cannot be posted is not shown; the flow goes on
}

void check_for_updates(const platform::ShellHandle& app, bool user_initiated, const UpdaterEnvironment& env) {
  auto& state = app.state<UpdaterState>();
  // When another check holds the flag this one returns at once, without end_check, since the flag
  // belongs to that other check.
  if (!state.try_begin_check()) return;

  CheckResult result = app.runtime().block_on([&] { return env.check_remote_update(app); });
  if (!result) {
    platform::diagnostic_line("update check failed: " + result.error());
    if (user_initiated)
      show_notice(app, "Could not check for updates",
                  fill("Check your internet connection and try again. {}", manual_download_hint()),
                  platform::MessageKind::warning);
  } else if (!*result) {
    if (user_initiated)
      show_notice(app, "Murravine is up to date",
                  fill("You are running the latest version ({}).", app.info().version.to_string()),
                  platform::MessageKind::info);
  } else {
    const UpdateOffer& offer = **result;
    const std::string& version = offer_version(offer);
    // A background check shows an offer only when its version differs from the one already
    // deferred, so "Later" silences that version until a newer one appears; a menu check always
    // shows it.
    if (user_initiated || !state.pending_version_is(version)) {
      auto box = app.component<platform::MessageBox>().message(fill(kOfferText, version));
      box.title("Update available").kind(platform::MessageKind::info).buttons("Restart now", "Later");
      if (box.blocking_show()) {
        auto installed = env.install_update(app, offer);
        // On a failed install the flow falls through to the error box and then to end_check, so a
        // later check can run.
        if (installed) {
          app.restart();
          return;  // the loop is ending; the flag stays set until the process is replaced
        }
        platform::diagnostic_line("update install failed: " + installed.error());
        show_notice(app, "Update failed",
                    fill("The update could not be installed. {}", manual_download_hint()),
                    platform::MessageKind::error);
      } else {
        // After "Later" the offer is still installed right away, so that it is in place at the
        // next start; a failure there is only logged.
        state.set_pending_version(version);
        if (auto installed = env.install_update(app, offer); !installed)
          platform::diagnostic_line("background update install failed: " + installed.error());
      }
    }
  }
  state.end_check();
}

void background_update_loop(platform::ShellHandle app, const UpdaterEnvironment& env, std::optional<int> rounds) {
  app.sleep_for(FIRST_CHECK_DELAY);
  // With rounds = 2 the order is: delay, check, interval, check, interval, then return. With
  // rounds = 0 the loop returns after the first delay without checking.
  for (int done = 0; !rounds || done < *rounds; ++done) {
    check_for_updates(app, /*user_initiated=*/false, env);
    app.sleep_for(CHECK_INTERVAL);
  }
}

void manual_update_check(platform::ShellHandle app, const UpdaterEnvironment& env) {
  check_for_updates(app, /*user_initiated=*/true, env);
}

}  // namespace murravine::updater
