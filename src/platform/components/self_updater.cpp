#include "platform/components/self_updater.h"

#include "platform/url/url.h"

namespace murravine::platform {

std::expected<SelfUpdaterSettings, std::string> parse_self_updater_settings(const nlohmann::json& json) {
  SelfUpdaterSettings settings;
  try {
    if (!json.is_object()) return std::unexpected(std::string("the updater settings must be an object"));
    if (json.contains("endpoints") && !json.at("endpoints").is_null())
      for (const auto& endpoint : json.at("endpoints")) settings.endpoints.push_back(endpoint.get<std::string>());
    if (!json.contains("pubkey") || json.at("pubkey").is_null())
      return std::unexpected(std::string("missing field `pubkey`"));
    settings.pubkey = json.at("pubkey").get<std::string>();
    if (json.contains("requireSignedVersion") && !json.at("requireSignedVersion").is_null())
      settings.require_signed_version = json.at("requireSignedVersion").get<bool>();
    if (json.contains("allowDowngrades") && !json.at("allowDowngrades").is_null())
      settings.allow_downgrades = json.at("allowDowngrades").get<bool>();
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string("invalid updater settings: ") + e.what());
  }
  for (const auto& endpoint : settings.endpoints) {
    // Placeholders are filled per check; only the scheme matters here.
    auto url = url::Url::parse(endpoint);
    if (!url || url->scheme() != "https")
      return std::unexpected(
          std::string("The configured updater endpoint must use a secure protocol like `https`."));
  }
  return settings;
}

std::expected<void, std::string> SelfUpdater::initialize(const ShellHandle&, const nlohmann::json* json) {
  if (!json) return std::unexpected(std::string("the updater has no settings"));
  auto parsed = parse_self_updater_settings(*json);
  if (!parsed) return std::unexpected(parsed.error());
  settings_ = std::move(*parsed);
  return {};
}

}  // namespace murravine::platform
