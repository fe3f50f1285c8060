// File-system questions of the user's side of an install. Each reads only,
// so atomicity does not arise.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace murravine::self_updater {

namespace fs = std::filesystem;

inline constexpr std::string_view kNotSameMount =
    "temp directory is not on the same mount point as the app";

// True when `a` and `b` lie on one mounted file system: the same device and,
// where the kernel reports it, the same mount, so that a rename between them
// cannot fail with "Invalid cross-device link".
std::expected<bool, std::string> same_mount(const fs::path& a, const fs::path& b);

// Where the user's side unpacks a package for `bundle`: `temp_root` when it
// lies on the bundle's mount, so that moving a bundle in or out is a rename
// and never a copy; else the directory that holds the bundle, when it does;
// else kNotSameMount (the bundle is a mount point of its own).
std::expected<fs::path, std::string> choose_staging_root(const fs::path& temp_root,
                                                         const fs::path& bundle);

// True when the effective user may rename `bundle` out of its directory and
// another directory in: the directory and the bundle are writable for the
// user, and a sticky directory is the user's or holds the user's bundle.
bool user_may_replace(const fs::path& bundle);

// True when `a` and `b` name the same file (device and inode).
bool same_file(const fs::path& a, const fs::path& b);

// "cannot <what> <path>: <system message>", the form of file-system errors.
std::string fs_error(std::string_view what, const fs::path& path, std::error_code ec);

}  // namespace murravine::self_updater
