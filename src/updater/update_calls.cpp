/*
 * Forwards the update check and the install to the SelfUpdater component, passing its lookup error
 * through unchanged as the call's error.
 */
#include "updater/update_calls.h"

#include "platform/components/self_updater.h"

namespace murravine::updater {

CheckResult check_remote_update(const platform::ShellHandle& app) {
  auto updater = app.component<platform::SelfUpdater>().updater();
  if (!updater) return std::unexpected(updater.error());
  return updater->get().check();
}

InstallResult install_update(const platform::ShellHandle& app, const UpdateOffer& offer) {
  auto updater = app.component<platform::SelfUpdater>().updater();
  if (!updater) return std::unexpected(updater.error());
  // The install runs inside block_on, so this thread waits for it to finish before the result is
  // returned.
  return app.runtime().block_on([&] { return updater->get().install(offer); });
}

}  // namespace murravine::updater
