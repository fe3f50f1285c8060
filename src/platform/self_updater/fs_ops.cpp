#include "platform/self_updater/fs_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace murravine::self_updater {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

std::error_code exchange_paths(const fs::path& a, const fs::path& b) {
  if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) {
    return last_error();
  }
  return {};
}

std::error_code move_path(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return {};
}

void remove_tree(const fs::path& path) noexcept {
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  if (ec) return;
  if (fs::is_directory(status)) {
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::directory_iterator(path, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
      remove_tree(it->path());
    }
  }
  fs::remove(path, ec);
}

std::error_code touch_path(const fs::path& path) {
  if (utimensat(AT_FDCWD, path.c_str(), nullptr, 0) != 0) return last_error();
  return {};
}

std::expected<fs::path, std::string> make_temp_dir(const fs::path& parent,
                                                   const std::string& prefix) {
  std::string pattern = (parent / (prefix + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    return std::unexpected(fs_error("create a directory in", parent, last_error()));
  }
  return fs::path(pattern);
}

std::expected<bool, std::string> same_mount(const fs::path& a, const fs::path& b) {
  struct statx sa {}, sb {};
  if (statx(AT_FDCWD, a.c_str(), 0, STATX_BASIC_STATS | STATX_MNT_ID, &sa) != 0) {
    return std::unexpected(fs_error("read", a, last_error()));
  }
  if (statx(AT_FDCWD, b.c_str(), 0, STATX_BASIC_STATS | STATX_MNT_ID, &sb) != 0) {
    return std::unexpected(fs_error("read", b, last_error()));
  }
  if (sa.stx_dev_major != sb.stx_dev_major || sa.stx_dev_minor != sb.stx_dev_minor) return false;
  // One file system can be mounted twice (a bind mount); rename(2) refuses
  // to cross between the two mounts, so they count as different.
  if ((sa.stx_mask & STATX_MNT_ID) && (sb.stx_mask & STATX_MNT_ID)) {
    return sa.stx_mnt_id == sb.stx_mnt_id;
  }
  return true;
}

std::string fs_error(std::string_view what, const fs::path& path, std::error_code ec) {
  return "cannot " + std::string(what) + " " + path.string() + ": " + ec.message();
}

bool is_permission_error(std::error_code ec) {
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
}

}  // namespace murravine::self_updater
