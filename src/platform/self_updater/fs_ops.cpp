/*
 * Answers read-only questions that decide whether a bundle can be replaced by renames and where to
 * unpack it. Mounts and files are compared with statx and stat, and access is checked for the
 * effective user. Every failure is reported in fs_error's one text form.
 */
#include "platform/self_updater/fs_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace murravine::self_updater {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

std::expected<bool, std::string> same_mount(const fs::path& a, const fs::path& b) {
  struct statx sa {}, sb {};
  // Flags 0 follow links. STATX_MNT_ID is requested, but the kernel may leave it out of stx_mask.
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
  // When either side lacks a mount id, a matching device alone counts as one mount.
  return true;
}

std::expected<fs::path, std::string> choose_staging_root(const fs::path& temp_root,
                                                         const fs::path& bundle) {
  // An error from this first check is dropped and the parent is tried instead; only the parent
  // check's error is returned.
  if (auto same = same_mount(temp_root, bundle); same && *same) return temp_root;
  const fs::path parent = bundle.parent_path();
  auto same = same_mount(parent, bundle);
  if (!same) return std::unexpected(same.error());
  if (!*same) return std::unexpected(std::string(kNotSameMount));
  return parent;
}

bool user_may_replace(const fs::path& bundle) {
  const fs::path parent = bundle.parent_path();
  // AT_EACCESS checks the effective ids, as geteuid does below. The parent needs write and search
  // to rename entries in it.
  if (faccessat(AT_FDCWD, parent.c_str(), W_OK | X_OK, AT_EACCESS) != 0 ||
      faccessat(AT_FDCWD, bundle.c_str(), W_OK, AT_EACCESS) != 0) {
    return false;
  }
  struct stat dir {}, app {};
  if (stat(parent.c_str(), &dir) != 0 || lstat(bundle.c_str(), &app) != 0) return false;
  const uid_t me = geteuid();
  // In a sticky directory only root, the directory's owner or the entry's owner may rename the
  // entry. lstat above makes a link's own owner count.
  return (dir.st_mode & S_ISVTX) == 0 || me == 0 || dir.st_uid == me || app.st_uid == me;
}

bool same_file(const fs::path& a, const fs::path& b) {
  struct stat sa {}, sb {};
  // stat follows links, so a link and its target compare as the same file.
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::string fs_error(std::string_view what, const fs::path& path, std::error_code ec) {
  return "cannot " + std::string(what) + " " + path.string() + ": " + ec.message();
}

}  // namespace murravine::self_updater
