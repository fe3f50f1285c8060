// How a request for the application's local content is matched to a
// built-in asset. No toolkit here: the scheme handler asks these functions
// and serves what they choose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/resources/asset_provider.h"

namespace murravine::platform::gtk {

// The asset keys to try for the request path `path`, in order: P, P.html,
// P/index.html and last /index.html, where P is the path less one trailing
// "/" and then one leading "/" ("index.html" when that leaves nothing). Every
// key starts with "/", so every local path ends on the placeholder page.
std::vector<std::string> local_content_candidates(std::string_view path);

// The content type to serve the asset stored under `key` with. Keys without
// a known extension are pages: the fallbacks above serve HTML, and an
// unknown type would make the web view download the answer instead.
std::string_view local_content_type(std::string_view key);

struct LocalAsset {
  std::string key;  // the asset key that answered
  std::string_view content_type;
  std::vector<std::uint8_t> bytes;
};

// The asset that answers a request for `path`: the first candidate that
// `assets` has. Nothing when none has one (or there are no assets).
std::optional<LocalAsset> find_local_asset(const AssetProvider* assets, std::string_view path);

}  // namespace murravine::platform::gtk
