/*
 * Matches a request path to a built-in asset. local_content_candidates lists the keys to try,
 * find_local_asset asks the provider for each key in turn and keeps the first one it has, and
 * local_content_type picks the content type from that key's extension.
 */
#include "platform/gtk/local_content_path.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace murravine::platform::gtk {

std::vector<std::string> local_content_candidates(std::string_view path) {
  // One slash is trimmed at each end: "/docs/" becomes "docs", giving "/docs", "/docs.html",
  // "/docs/index.html" and "/index.html".
  if (path.ends_with('/')) path.remove_suffix(1);
  if (path.starts_with('/')) path.remove_prefix(1);
  // A bare "/" ends up empty here, so its first candidate is "/index.html".
  std::string p = path.empty() ? std::string("index.html") : std::string(path);
  return {"/" + p, "/" + p + ".html", "/" + p + "/index.html", "/index.html"};
}

std::string_view local_content_type(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 26> types{{
      {"html", "text/html"},
      {"htm", "text/html"},
      {"css", "text/css"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"txt", "text/plain"},
      {"wasm", "application/wasm"},
      {"map", "application/json"},
      {"xml", "application/xml"},
      {"pdf", "application/pdf"},
      {"avif", "image/avif"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"mp3", "audio/mpeg"},
      {"mp4", "video/mp4"},
      {"webm", "video/webm"},
  }};
  // Only the last segment counts, so a dot in a directory name does not: "/v1.2/app" is served as
  // HTML.
  std::size_t slash = key.rfind('/');
  std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  // A name without a dot, or with only a leading one such as ".env", is treated as a page.
  if (dot == std::string_view::npos || dot == 0) return "text/html";
  std::string ext(name.substr(dot + 1));
  // Lowercased so that "LOGO.PNG" matches "png".
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [known, type] : types)
    if (ext == known) return type;
  return "text/html";
}

std::optional<LocalAsset> find_local_asset(const AssetProvider* assets, std::string_view path) {
  if (!assets) return std::nullopt;
  for (std::string& key : local_content_candidates(path)) {
    auto bytes = assets->get(key);
    // A missing key moves on to the next candidate; the last candidate is always "/index.html".
    if (!bytes) continue;
    std::string_view type = local_content_type(key);
    return LocalAsset{std::move(key), type, std::move(*bytes)};
  }
  return std::nullopt;
}

}  // namespace murravine::platform::gtk
