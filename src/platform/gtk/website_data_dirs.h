// Where the web engine keeps website data (cookies, local storage,
// IndexedDB, the HTTP cache) for this application: a directory named by the
// application's identifier under the user's data directory, and one under
// the user's cache directory, both readable by the user alone.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/backend.h"
#include "platform/gtk/private_directory.h"

namespace murravine::platform::gtk {

struct WebsiteDataDirs {
  std::filesystem::path data;     // cookies, local storage, IndexedDB, ...
  std::filesystem::path cache;    // the HTTP cache and other things that may be thrown away
  std::filesystem::path cookies;  // the cookie database, inside `data`
};

// The directories for `identifier` under the given base directories (the
// XDG data and cache homes). Fails for an identifier that is not one plain
// path component, or for base directories that are not absolute.
std::expected<WebsiteDataDirs, std::string> website_data_dirs(
    std::string_view identifier, const std::filesystem::path& data_home,
    const std::filesystem::path& cache_home);

// What this run of the engine keeps where, after both directories were
// prepared (see private_directory.h).
struct WebsiteDataPlan {
  // Cookies and storage are kept across runs there; none: they last for
  // this session only, in memory.
  std::optional<std::filesystem::path> data;
  std::optional<std::filesystem::path> cookies;
  // The engine's cache directory: the HTTP cache, the HSTS list and the
  // pages' Cache API storage. Set whenever `data` is.
  std::optional<std::filesystem::path> cache;
  // False when the cache directory was refused: `cache` is then a
  // directory inside `data`, and the HTTP cache is off, so that a refused
  // cache directory costs speed but never the sign-in.
  bool http_cache = false;
  std::optional<DirectoryRefusal> data_refused;
  std::optional<DirectoryRefusal> cache_refused;
};

// Name of the stand-in for a refused cache directory, inside the data
// directory.
inline constexpr std::string_view kCacheInsideData = "cache";

// Prepares the data and the cache directory for `identifier` and decides.
WebsiteDataPlan plan_website_data(std::string_view identifier,
                                  const std::filesystem::path& data_home,
                                  const std::filesystem::path& cache_home);

// The diagnostic lines for what was refused (without "[desktop] "), one for
// each directory.
std::vector<std::string> website_data_lines(const WebsiteDataPlan& plan);

// The box that tells the user their website data is not kept, when the
// data directory was refused; none otherwise.
std::optional<MessageRequest> website_data_notice(const WebsiteDataPlan& plan,
                                                  std::string_view product_name);

}  // namespace murravine::platform::gtk
