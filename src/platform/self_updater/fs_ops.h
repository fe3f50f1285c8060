// File-system helpers of the install. Each says whether it is atomic, that
// is, whether a process killed in the middle can leave a half-done result.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace murravine::self_updater {

namespace fs = std::filesystem;

// Swaps two directory entries in one step (renameat2 with RENAME_EXCHANGE).
// Atomic: afterwards each path names what the other named; a crash leaves
// either the old or the new state. Both must exist on one file system.
std::error_code exchange_paths(const fs::path& a, const fs::path& b);

// Renames `from` to `to` (rename(2)); `to` must not be a non-empty directory.
// Atomic for the entry itself. Never copies across file systems.
std::error_code move_path(const fs::path& from, const fs::path& to);

// Removes `path` and everything below it, first giving directories back the
// owner's write and search permission so that read-only trees go too. Does
// not follow symbolic links. Not atomic: a crash can leave part of the tree.
void remove_tree(const fs::path& path) noexcept;

// Sets the access and modification times of `path` to now (utimensat).
// Atomic. Failure is returned, callers may ignore it.
std::error_code touch_path(const fs::path& path);

// Creates a new directory "<parent>/<prefix>XXXXXX" with mode 0700 (mkdtemp).
// Atomic: the directory exists empty or not at all.
std::expected<fs::path, std::string> make_temp_dir(const fs::path& parent,
                                                   const std::string& prefix);

// True when `a` and `b` lie on one mounted file system: the same device and,
// where the kernel reports it, the same mount, so that a rename between them
// cannot fail with "Invalid cross-device link". Reads only.
std::expected<bool, std::string> same_mount(const fs::path& a, const fs::path& b);

// "cannot <what> <path>: <system message>", the form of file-system errors.
std::string fs_error(std::string_view what, const fs::path& path, std::error_code ec);

bool is_permission_error(std::error_code ec);

}  // namespace murravine::self_updater
