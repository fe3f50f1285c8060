// The self-updater's entry of the application's component settings:
//   {"endpoints": ["https://..."], "pubkey": "<Base64>", "requireSignedVersion": true}
// Also known, and read when present: "allowDowngrades", "windows" (ignored
// here), "dangerousInsecureTransportProtocol", "dangerousAcceptInvalidCerts",
// "dangerousAcceptInvalidHostnames". The three "dangerous" switches are
// refused when true: updates are only ever fetched over verified https.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/minisign/minisign_files.h"
#include "platform/self_updater/endpoint.h"

namespace murravine::self_updater {

// Each value read and checked once, here: the endpoints parsed, the key
// decoded from the Base64 of its minisign public-key file.
struct UpdaterSettings {
  std::vector<Endpoint> endpoints;
  minisign::PublicKey pubkey{};
  bool require_signed_version = false;
  bool allow_downgrades = false;
};

// Errors: the URL parser's message, "The configured updater endpoint must use
// a secure protocol like `https`.", "missing field `pubkey`", the Base64 and
// minisign texts of a key that does not decode, type errors.
std::expected<UpdaterSettings, std::string> read_updater_settings(const nlohmann::json& settings);

}  // namespace murravine::self_updater
