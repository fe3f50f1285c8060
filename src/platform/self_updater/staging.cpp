#include "platform/self_updater/staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <system_error>
#include <vector>

#include "platform/self_updater/fs_ops.h"

namespace murravine::self_updater {
namespace {

// Held from mkdtemp until the new directory is locked, and while leftovers
// are looked for: an install of this process is never seen unlocked.
std::mutex& staging_mutex() {
  static std::mutex m;
  return m;
}

// An open descriptor of the directory `path` with an exclusive lock, or -1.
// O_NOFOLLOW: a symbolic link of that name is never a directory of ours.
int lock_directory(const fs::path& path, bool wait) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void unlock(int fd) {
  if (fd >= 0) close(fd);  // closing the last descriptor releases the lock
}

bool writable_by_us(const fs::path& dir) {
  return faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace

bool is_staging_name(std::string_view name) {
  std::string_view rest;
  if (name.starts_with("murravine-update-")) {
    rest = name.substr(17);
  } else if (name.starts_with("murravine-previous-")) {
    rest = name.substr(19);
  } else {
    return false;
  }
  if (rest.size() != 6) return false;
  for (const char c : rest) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

void remove_leftover_staging(const fs::path& dir) noexcept {
  const std::lock_guard guard(staging_mutex());
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<fs::path> candidates;
  while (const dirent* e = readdir(d)) {
    if (is_staging_name(e->d_name)) candidates.push_back(dir / e->d_name);
  }
  closedir(d);
  for (const auto& path : candidates) {
    const int fd = lock_directory(path, false);
    if (fd < 0) continue;  // not a directory, or an install holds it
    struct stat st {};
    // Checked on the open directory, not the name: what is removed is what
    // was checked, unless someone renames it meanwhile, which only the
    // owner can do.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid()) {
      remove_tree(path);
    }
    unlock(fd);
  }
}

std::expected<StagingRoot, std::string> choose_staging_root(const fs::path& temp_root,
                                                           const fs::path& bundle) {
  auto tmp_ok = same_mount(temp_root, bundle);
  if (tmp_ok && *tmp_ok) return StagingRoot{temp_root, true};
  const fs::path parent = bundle.parent_path();
  auto parent_ok = same_mount(parent, bundle);
  if (!parent_ok) return std::unexpected(parent_ok.error());
  if (!*parent_ok) return std::unexpected(std::string(kNotSameMount));
  if (writable_by_us(parent)) return StagingRoot{parent, true};
  // The administrator's directory: unpack where the user may, the helper
  // copies from there. Without a usable temporary directory there is no
  // place at all.
  if (!tmp_ok) return std::unexpected(tmp_ok.error());
  return StagingRoot{temp_root, false};
}

std::expected<StagingArea, std::string> StagingArea::create(const fs::path& root) {
  const std::lock_guard guard(staging_mutex());
  // mkdtemp and then the lock: the mutex keeps this process's own clean-up
  // from seeing the directory in between.
  const auto make_locked = [&](const std::string& prefix,
                               int& lock) -> std::expected<fs::path, std::string> {
    auto dir = make_temp_dir(root, prefix);
    if (!dir) return dir;
    lock = lock_directory(*dir, true);
    if (lock < 0) {
      const std::error_code ec(errno, std::generic_category());
      remove_tree(*dir);
      return std::unexpected(fs_error("lock", *dir, ec));
    }
    return dir;
  };
  int fresh_lock = -1;
  auto fresh = make_locked("murravine-update-", fresh_lock);
  if (!fresh) return std::unexpected(fresh.error());
  int previous_lock = -1;
  auto previous = make_locked("murravine-previous-", previous_lock);
  if (!previous) {
    remove_tree(*fresh);
    unlock(fresh_lock);
    return std::unexpected(previous.error());
  }
  return StagingArea(std::move(*fresh), fresh_lock, std::move(*previous), previous_lock);
}

StagingArea::StagingArea(StagingArea&& other) noexcept
    : new_bundle_(std::move(other.new_bundle_)),
      previous_dir_(std::move(other.previous_dir_)),
      new_bundle_lock_(other.new_bundle_lock_),
      previous_lock_(other.previous_lock_),
      keep_previous_(other.keep_previous_) {
  other.new_bundle_.clear();
  other.previous_dir_.clear();
  other.new_bundle_lock_ = -1;
  other.previous_lock_ = -1;
}

StagingArea::~StagingArea() {
  // After a swap new_bundle() names the old bundle: removing it is the
  // clean-up of a successful install.
  if (!new_bundle_.empty()) remove_tree(new_bundle_);
  if (!previous_dir_.empty() && !keep_previous_) remove_tree(previous_dir_);
  unlock(new_bundle_lock_);
  unlock(previous_lock_);
}

}  // namespace murravine::self_updater
