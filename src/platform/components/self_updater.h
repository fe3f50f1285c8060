// The self-updater component: it reads the "updater" settings at start-up
// and makes the one updater of the running application that every check
// and install uses.
#pragma once

#include <expected>
#include <functional>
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
  // Settings that do not read (an endpoint that is not https, a key that
  // does not decode) are refused here, at start-up.
  std::expected<void, std::string> initialize(const ShellHandle& app,
                                              const nlohmann::json* settings) override;

  // The updater of this application: the settings, the running version and
  // bundle, and this build's platform keys. An error when the running
  // program does not lie in a bundle, which nothing could replace.
  std::expected<std::reference_wrapper<const self_updater::Updater>, std::string> updater() const;

  const self_updater::UpdaterSettings& settings() const { return settings_; }

 private:
  SelfUpdaterOptions options_;
  self_updater::UpdaterSettings settings_;
  std::optional<self_updater::Updater> updater_;
  std::string no_updater_;  // why there is none
};

}  // namespace murravine::platform
