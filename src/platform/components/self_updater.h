// The self-updater component: it holds the validated "updater" settings
// from which update checks for this application are built.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/shell.h"

namespace murravine::platform {

struct SelfUpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // Base64 text of a minisign public-key file
  bool require_signed_version = false;
  bool allow_downgrades = false;
};

class SelfUpdater final : public Component {
 public:
  std::string_view name() const override { return "updater"; }
  // Reads the settings; an endpoint that is not https is refused here, at
  // start-up.
  std::expected<void, std::string> initialize(const ShellHandle& app,
                                              const nlohmann::json* settings) override;

  const SelfUpdaterSettings& settings() const { return settings_; }

 private:
  SelfUpdaterSettings settings_;
};

// Reads the "updater" settings object.
std::expected<SelfUpdaterSettings, std::string> parse_self_updater_settings(const nlohmann::json& json);

}  // namespace murravine::platform
