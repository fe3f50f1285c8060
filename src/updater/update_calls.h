// The application's two calls into the self-updater.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "platform/core/shell.h"
#include "platform/self_updater/update_offer.h"

namespace murravine::updater {

using UpdateOffer = self_updater::UpdateOffer;
using CheckResult = std::expected<std::optional<UpdateOffer>, std::string>;
using InstallResult = std::expected<void, std::string>;

// Asks the update server for an offer newer than the running version. Runs
// on a worker of the shared runtime (the flow blocks on it).
CheckResult check_remote_update(const platform::ShellHandle& app);

// Downloads, verifies and installs `offer`, blocking the calling update
// thread on the shared runtime. Never restarts the application.
InstallResult install_update(const platform::ShellHandle& app, const UpdateOffer& offer);

inline const std::string& offer_version(const UpdateOffer& offer) { return offer.version; }

}  // namespace murravine::updater
