// Where the web engine keeps website data (cookies, local storage,
// IndexedDB, the HTTP cache) for this application: a directory named by the
// application's identifier under the user's data directory, and one under
// the user's cache directory, both readable by the user alone.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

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

// Makes `dir` a directory of the calling user with mode 0700: missing
// directories on the way are made with mode 0700 as well; an existing `dir`
// must be a real directory (not a symbolic link) owned by the user, and is
// closed to group and others. Not atomic: each step is one system call.
std::expected<void, std::string> ensure_private_directory(const std::filesystem::path& dir);

}  // namespace murravine::platform::gtk
