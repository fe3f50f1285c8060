// The self-updater component: it reads the "updater" settings at start-up
// and builds, for each check, an updater for the running application.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "platform/core/shell.h"
#include "platform/self_updater/settings.h"
#include "platform/self_updater/updater.h"

namespace murravine::platform {

// What the application may tune on the component; the defaults are the
// product's (system certificate store, 30 s to connect, 60 s without data).
struct SelfUpdaterOptions {
  self_updater::HttpOptions http;
  // Overrides the running bundle (tests install into a bundle of their own).
  std::optional<std::filesystem::path> bundle;
};

class SelfUpdater final : public Component {
 public:
  explicit SelfUpdater(SelfUpdaterOptions options = {}) : options_(std::move(options)) {}

  std::string_view name() const override { return "updater"; }
  // An endpoint that is not https is refused here, at start-up.
  std::expected<void, std::string> initialize(const ShellHandle& app,
                                              const nlohmann::json* settings) override;

  // A self-updater for this application: the settings, the running version
  // and bundle, and this build's platform keys.
  std::expected<self_updater::Updater, std::string> updater_for(const ShellHandle& app) const;

  const self_updater::UpdaterSettings& settings() const { return settings_; }

 private:
  SelfUpdaterOptions options_;
  self_updater::UpdaterSettings settings_;
};

}  // namespace murravine::platform
