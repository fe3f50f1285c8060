#include "platform/components/self_updater.h"

#include "platform/self_updater/bundle_location.h"

namespace murravine::platform {

std::expected<void, std::string> SelfUpdater::initialize(const ShellHandle& app, const nlohmann::json* json) {
  if (!json) return std::unexpected(std::string("missing field `pubkey`"));
  auto parsed = self_updater::read_updater_settings(*json);
  if (!parsed) return std::unexpected(parsed.error());
  settings_ = std::move(*parsed);

  self_updater::UpdaterConfig config;
  config.endpoints = settings_.endpoints;
  config.pubkey = settings_.pubkey;
  config.require_signed_version = settings_.require_signed_version;
  config.allow_downgrades = settings_.allow_downgrades;
  config.current_version = app.info().version;
  config.http = options_.http;
  // The package must bring the program that the restart will start.
  config.install.executable_name = app.executable_path().filename().string();
  if (options_.bundle) {
    config.install.bundle = *options_.bundle;
  } else {
    // The executable's path as it was at start-up: an install swaps the
    // bundle directory away under the running process.
    auto bundle = self_updater::bundle_from_executable(app.executable_path());
    if (!bundle) {
      no_updater_ = bundle.error();
      return {};
    }
    config.install.bundle = std::move(*bundle);
  }
  updater_.emplace(std::move(config));
  return {};
}

std::expected<std::reference_wrapper<const self_updater::Updater>, std::string> SelfUpdater::updater() const {
  if (!updater_) return std::unexpected(no_updater_);
  return std::cref(*updater_);
}

}  // namespace murravine::platform
