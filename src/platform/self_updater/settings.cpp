/*
 * Reads the updater section of the application settings into UpdaterSettings. It takes optional
 * endpoints, each checked by read_endpoint, then the required release key, decoded at once, then
 * two boolean options. Three transport options may never be true. Checks run in that order and the
 * first failure is returned.
 */
#include "platform/self_updater/settings.h"

#include "platform/self_updater/endpoint.h"
#include "platform/self_updater/package_verify.h"

namespace murravine::self_updater {
namespace {

using nlohmann::json;

std::unexpected<std::string> wrong_type(std::string_view key, const char* expected,
                                        const json& value) {
  return std::unexpected("invalid type for `" + std::string(key) + "`: expected " + expected +
                         ", found " + value.type_name());
}

const json* member(const json& object, std::string_view key) {
  const auto it = object.find(key);
  // null counts as absent, here and for every key below.
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

std::expected<bool, std::string> flag(const json& object, std::string_view key) {
  const json* value = member(object, key);
  // An absent or null flag reads as false.
  if (!value) return false;
  if (!value->is_boolean()) return wrong_type(key, "a boolean", *value);
  return value->get<bool>();
}

}  // namespace

std::expected<UpdaterSettings, std::string> read_updater_settings(const json& settings) {
  if (!settings.is_object()) return wrong_type("updater", "an object", settings);
  UpdaterSettings out;

  if (const json* endpoints = member(settings, "endpoints")) {
    if (!endpoints->is_array()) return wrong_type("endpoints", "an array", *endpoints);
    // Endpoints keep the array's order, and one bad entry rejects the whole section.
    for (const json& e : *endpoints) {
      if (!e.is_string()) return wrong_type("endpoints", "an array of strings", e);
      auto endpoint = read_endpoint(e.get_ref<const std::string&>());
      if (!endpoint) return std::unexpected(endpoint.error());
      out.endpoints.push_back(std::move(*endpoint));
    }
  }

  const json* pubkey = member(settings, "pubkey");
  if (!pubkey) return std::unexpected(std::string("missing field `pubkey`"));
  if (!pubkey->is_string()) return wrong_type("pubkey", "a string", *pubkey);
  // Decoding here makes a malformed key fail when the settings are read.
  auto key = decode_public_key(pubkey->get_ref<const std::string&>());
  if (!key) return std::unexpected(key.error());
  out.pubkey = *key;

  auto require = flag(settings, "requireSignedVersion");
  if (!require) return std::unexpected(require.error());
  out.require_signed_version = *require;
  auto downgrades = flag(settings, "allowDowngrades");
  if (!downgrades) return std::unexpected(downgrades.error());
  out.allow_downgrades = *downgrades;

  for (const char* key : {"dangerousInsecureTransportProtocol", "dangerousAcceptInvalidCerts",
                          "dangerousAcceptInvalidHostnames"}) {
    auto set = flag(settings, key);
    if (!set) return std::unexpected(set.error());
    // false or null is accepted; only true is refused, and a non-boolean value is a type error
    // first.
    if (*set) {
      return std::unexpected("`" + std::string(key) +
                             "` is not supported: updates are only fetched over https with "
                             "verified certificates and host names");
    }
  }
  return out;
}

}  // namespace murravine::self_updater
