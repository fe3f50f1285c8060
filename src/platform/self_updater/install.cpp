#include "platform/self_updater/install.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <vector>

#include "platform/self_updater/bundle_check.h"
#include "platform/self_updater/unpack.h"

namespace murravine::self_updater {
namespace {

namespace fs = std::filesystem;

// Deeper trees are refused or left: each level holds descriptors open.
constexpr int kMaxDepth = 128;

// Directories are always opened this way: a link in the place of a directory
// fails the open instead of leading elsewhere, and a FIFO never blocks it.
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

using Step = std::expected<void, std::string>;

std::string sys(int e) { return std::error_code(e, std::generic_category()).message(); }

std::unexpected<std::string> failed(std::string_view what, const fs::path& where, int e) {
  return std::unexpected("cannot " + std::string(what) + " " + where.string() + ": " + sys(e));
}

bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool is_permission_error(int e) { return e == EACCES || e == EPERM; }

// RENAME_EXCHANGE is not there (older kernels, some file systems).
bool cannot_exchange_here(int e) { return e == EINVAL || e == ENOSYS || e == EOPNOTSUPP; }

// Six characters of [A-Za-z0-9], as mkdtemp(3) would choose.
std::expected<std::string, int> random_suffix() {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, 6> random{};
  if (getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
    return std::unexpected(errno ? errno : EIO);
  }
  std::string out;
  for (const unsigned char r : random) out += kAlphabet[r % kAlphabet.size()];
  return out;
}

// The names in directory `dir` without "." and "..", or an errno value.
std::expected<std::vector<std::string>, int> list_names(int dir) {
  const int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    const int e = errno;
    ::close(fd);
    return std::unexpected(e);
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = readdir(d)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  const int e = errno;
  closedir(d);
  if (e != 0) return std::unexpected(e);
  return names;
}

// ------------------------------------------------------------------ removal

// A directory of ours that a package made read-only is opened up first, so
// that the user's side can remove it (root needs no permission).
UniqueFd open_for_removal(int dir, const char* name) {
  UniqueFd fd(openat(dir, name, kDirFlags));
  if (!fd && errno == EACCES && fchmodat(dir, name, S_IRWXU, AT_SYMLINK_NOFOLLOW) == 0) {
    fd = UniqueFd(openat(dir, name, kDirFlags));
  }
  return fd;
}

void open_up(int dir) {
  struct stat st {};
  if (fstat(dir, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & S_IRWXU) != S_IRWXU) {
    (void)fchmod(dir, (st.st_mode & 07777) | S_IRWXU);
  }
}

bool remove_contents(int dir, int depth);

bool remove_entry(int dir, const std::string& name, int depth) {
  if (unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT) return true;
  if (errno != EISDIR || depth > kMaxDepth) return false;
  const UniqueFd sub = open_for_removal(dir, name.c_str());
  if (!sub) return errno == ENOENT;
  remove_contents(sub.get(), depth + 1);
  return unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

bool remove_contents(int dir, int depth) {
  open_up(dir);
  const auto names = list_names(dir);
  if (!names) return false;
  bool all = true;
  for (const auto& name : *names) all = remove_entry(dir, name, depth) && all;
  return all;
}

// Removes the directory `name` in `parent` with everything in it.
bool remove_tree_at(int parent, const std::string& name) {
  const UniqueFd dir = open_for_removal(parent, name.c_str());
  if (!dir) return errno == ENOENT;
  const bool contents = remove_contents(dir.get(), 0);
  return (unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) && contents;
}

// -------------------------------------------------------------------- seal

// What root's copy keeps of a mode: the permission bits without group and
// other write; set-id and sticky bits go.
mode_t closed_mode(mode_t mode) { return mode & 0777 & ~(S_IWGRP | S_IWOTH); }

// Makes every entry below `dir` root's without group/other write. Only
// directories, regular files and links pass (unpacking let nothing else in).
Step seal_tree(int dir, const std::string& rel, int depth) {
  if (depth > kMaxDepth) return std::unexpected("the update package is too deep: " + rel);
  const auto names = list_names(dir);
  if (!names) return failed("read", rel.empty() ? "the update" : rel, names.error());
  for (const auto& name : *names) {
    const std::string child = rel.empty() ? name : rel + "/" + name;
    struct stat st {};
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return failed("read", child, errno);
    if (S_ISDIR(st.st_mode)) {
      const UniqueFd sub(openat(dir, name.c_str(), kDirFlags));
      if (!sub) return failed("read", child, errno);
      if (auto r = seal_tree(sub.get(), child, depth + 1); !r) return r;
      if (fchown(sub.get(), 0, 0) != 0) return failed("set the owner of", child, errno);
      if (fchmod(sub.get(), closed_mode(st.st_mode)) != 0) return failed("set the mode of", child, errno);
    } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
      if (fchownat(dir, name.c_str(), 0, 0, AT_SYMLINK_NOFOLLOW) != 0) {
        return failed("set the owner of", child, errno);
      }
      // Nobody but root can write in the tree: the name still names the file.
      if (S_ISREG(st.st_mode) && fchmodat(dir, name.c_str(), closed_mode(st.st_mode), 0) != 0) {
        return failed("set the mode of", child, errno);
      }
    } else {
      return std::unexpected("the update package holds a special file: " + child);
    }
  }
  return {};
}

// The unpacked tree as its owner keeps it; the top takes the old bundle's
// mode (mkdirat made it 0700).
Step seal(const StagingDir& staging, InstallOwner owner, const struct stat& old) {
  if (owner == InstallOwner::user) {
    if (fchmod(staging.fd(), old.st_mode & 0777) != 0) {
      return failed("set the permissions of", staging.path(), errno);
    }
    return {};
  }
  if (auto r = seal_tree(staging.fd(), "", 0); !r) return r;
  if (fchown(staging.fd(), 0, 0) != 0) return failed("set the owner of", staging.path(), errno);
  if (fchmod(staging.fd(), closed_mode(old.st_mode)) != 0) {
    return failed("set the mode of", staging.path(), errno);
  }
  return {};
}

int system_exchange(int from_dir, const char* from, int to_dir, const char* to) {
  return renameat2(from_dir, from, to_dir, to, RENAME_EXCHANGE) == 0 ? 0 : errno;
}

int system_move(int from_dir, const char* from, int to_dir, const char* to) {
  return renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
}

}  // namespace

bool is_staging_name(std::string_view name) {
  std::string_view rest;
  if (name.starts_with(kStagingPrefix)) {
    rest = name.substr(kStagingPrefix.size());
  } else if (name.starts_with(kPreviousPrefix)) {
    rest = name.substr(kPreviousPrefix.size());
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


void remove_leftovers(int dir, uid_t owner) noexcept {
  const auto names = list_names(dir);
  if (!names) return;
  for (const auto& name : *names) {
    if (!is_staging_name(name)) continue;
    if (name.starts_with(kPreviousPrefix)) {
      struct stat st {};
      if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
          st.st_uid == owner) {
        (void)unlinkat(dir, name.c_str(), AT_REMOVEDIR);  // fails unless empty
      }
      continue;
    }
    const UniqueFd fd(openat(dir, name.c_str(), kDirFlags));
    if (!fd) continue;  // a link, a file, or gone
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || st.st_uid != owner) continue;
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;  // an install at work
    // Checked on the open directory; the name must still name it, so that
    // what is removed is what was checked.
    struct stat named {};
    if (fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !same_inode(named, st)) {
      continue;
    }
    remove_contents(fd.get(), 0);
    (void)unlinkat(dir, name.c_str(), AT_REMOVEDIR);
  }
}

std::expected<OpenDirectory, std::string> open_directory(const fs::path& path) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return failed("open", path, errno);
  return OpenDirectory{std::move(fd), path};
}

std::expected<StagingDir, std::string> StagingDir::create(const OpenDirectory& parent,
                                                          InstallOwner owner) {
  const int dir = parent.fd.get();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto suffix = random_suffix();
    if (!suffix) return failed("create a directory in", parent.path, suffix.error());
    const std::string name = std::string(kStagingPrefix) + *suffix;
    if (mkdirat(dir, name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return failed("create a directory in", parent.path, errno);
    }
    UniqueFd fd(openat(dir, name.c_str(), kDirFlags));
    if (!fd) {
      if (errno == ENOENT) continue;
      const int e = errno;
      unlinkat(dir, name.c_str(), AT_REMOVEDIR);
      return failed("open", parent.path / name, e);
    }
    // Until it is locked, another install's clean-up may take the new
    // directory for a leftover and remove it: wait for that, then make sure
    // the name still names this directory.
    while (flock(fd.get(), LOCK_EX) != 0) {
      if (errno != EINTR) return failed("lock", parent.path / name, errno);
    }
    struct stat st {}, named {};
    if (fstat(fd.get(), &st) != 0 ||
        fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !same_inode(named, st)) {
      continue;
    }
    StagingDir staging(dir, parent.path, name, std::move(fd), st);
    // A set-group-id directory would hand its group down to root's tree.
    if (owner == InstallOwner::root && fchown(staging.fd(), 0, 0) != 0) {
      return failed("set the owner of", staging.path(), errno);
    }
    return staging;
  }
  return std::unexpected("cannot create a directory in " + parent.path.string() +
                         ": every name tried was taken");
}

StagingDir::~StagingDir() {
  if (!fd_) return;
  remove_contents(fd_.get(), 0);
  struct stat named {};
  if (fstatat(parent_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_inode(named, st_)) {
    unlinkat(parent_, name_.c_str(), AT_REMOVEDIR);
  }
}

std::string kept_bundle_text(const fs::path& kept_at) {
  return "failed to install the update and to restore the previous app, which was left at " +
         kept_at.string();
}

namespace {

using Result = std::expected<void, InstallFailure>;

std::unexpected<InstallFailure> failure(std::string message, bool not_permitted = false) {
  return std::unexpected(InstallFailure{std::move(message), {}, not_permitted});
}

// One install: where it puts the bundle, the steps it may have replaced,
// and the installed bundle as it was when the install began.
class Install {
 public:
  Install(const InstallPlace& place, const InstallHooks& hooks)
      : place_(place),
        hooks_(hooks),
        exchange_(hooks.exchange ? hooks.exchange : system_exchange),
        move_(hooks.move ? hooks.move : system_move),
        bundle_dir_(place.bundle_parent.fd.get()),
        staging_dir_(place.staging_parent.fd.get()),
        bundle_path_(place.bundle_parent.path / place.bundle_name) {}

  Result run(std::string_view package) {
    // Locked too, so that once an exchange gives it the staging directory's
    // name no other install's clean-up removes it while this one does.
    old_ = UniqueFd(openat(bundle_dir_, place_.bundle_name.c_str(), kDirFlags));
    if (!old_ || fstat(old_.get(), &old_st_) != 0) return failure(failed("open", bundle_path_, errno).error());
    remove_all_leftovers();
    auto staging = build(package);
    if (!staging) return failure(staging.error());
    return put_in_place(*staging);
  }

 private:
  void stage(std::string_view name) const {
    if (hooks_.on_stage) hooks_.on_stage(name);
  }

  // Leftovers of installs that were killed midway, each as large as the app.
  void remove_all_leftovers() const {
    const uid_t owner = place_.owner == InstallOwner::root ? 0 : geteuid();
    remove_leftovers(staging_dir_, owner);
    struct stat a {}, b {};
    if (fstat(staging_dir_, &a) == 0 && fstat(bundle_dir_, &b) == 0 && !same_inode(a, b)) {
      remove_leftovers(bundle_dir_, owner);
    }
  }

  // The new bundle, unpacked, sealed for its owner, checked and on disk.
  std::expected<StagingDir, std::string> build(std::string_view package) const {
    auto staging = StagingDir::create(place_.staging_parent, place_.owner);
    if (!staging) return staging;
    stage("staged");
    if (auto r = unpack_package(package, staging->path(), [&] { stage("entry"); }); !r) {
      return std::unexpected(r.error());
    }
    if (auto r = seal(*staging, place_.owner, old_st_); !r) return std::unexpected(r.error());
    stage("unpacked");
    if (auto r = check_unpacked_bundle(staging->path()); !r) return std::unexpected(r.error());
    if (auto r = check_bundle_executable(staging->path(), place_.executable); !r) {
      return std::unexpected(r.error());
    }
    stage("checked");
    // On disk before it becomes the app: a power cut after the exchange must
    // not find half-written files.
    if (syncfs(staging->fd()) != 0) return failed("write", staging->path(), errno);
    return staging;
  }

  // One exchange; where the file system has none, two renames.
  Result put_in_place(StagingDir& staging) const {
    struct stat named {};
    if (fstatat(bundle_dir_, place_.bundle_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !same_inode(named, old_st_)) {
      return failure("the installed app changed during the install: " + bundle_path_.string());
    }
    (void)flock(old_.get(), LOCK_EX | LOCK_NB);
    const std::string name = staging.name();
    const int e = exchange_(staging_dir_, name.c_str(), bundle_dir_, place_.bundle_name.c_str());
    if (e == 0) {
      // The staging directory is the bundle now; its name holds the old one.
      staging.release();
      finish(staging_dir_, name);
      return {};
    }
    const std::string why = "cannot exchange " + staging.path().string() + " with " +
                            bundle_path_.string() + ": " + sys(e);
    if (is_permission_error(e)) return failure(why, true);
    if (!cannot_exchange_here(e)) return failure(why);
    return move_in(staging);
  }

  // The old bundle aside under a name no clean-up takes, the new one in;
  // the old one back when the new one cannot go in.
  Result move_in(StagingDir& staging) const {
    std::string kept;
    for (int attempt = 0; kept.empty(); ++attempt) {
      auto suffix = random_suffix();
      if (!suffix) return failure(failed("name a place beside", bundle_path_, suffix.error()).error());
      const std::string name = place_.bundle_name + std::string(kKeptInfix) + *suffix;
      const int e = move_(bundle_dir_, place_.bundle_name.c_str(), bundle_dir_, name.c_str());
      if (e == 0) {
        kept = name;
      } else if (e != EEXIST || attempt >= 100) {
        return failure("cannot move " + bundle_path_.string() + " to " +
                           (place_.bundle_parent.path / name).string() + ": " + sys(e),
                       is_permission_error(e));
      }
    }
    stage("moved aside");
    const std::string name = staging.name();
    const int e = move_(staging_dir_, name.c_str(), bundle_dir_, place_.bundle_name.c_str());
    if (e == 0) {
      staging.release();
      finish(bundle_dir_, kept);
      return {};
    }
    if (move_(bundle_dir_, kept.c_str(), bundle_dir_, place_.bundle_name.c_str()) == 0) {
      return failure("cannot move " + staging.path().string() + " to " + bundle_path_.string() +
                         ": " + sys(e),
                     is_permission_error(e));
    }
    const fs::path kept_path = place_.bundle_parent.path / kept;
    return std::unexpected(InstallFailure{kept_bundle_text(kept_path), kept_path, false});
  }

  // The new bundle is at its path: on disk, touched for whatever watches
  // it, and the old one removed (a failure there is harmless: the next
  // install's clean-up or the administrator takes it).
  void finish(int old_dir, const std::string& old_name) const {
    (void)fsync(bundle_dir_);
    if (old_dir != bundle_dir_) (void)fsync(old_dir);
    stage("swapped");
    (void)utimensat(bundle_dir_, place_.bundle_name.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
    stage("touched");
    (void)remove_tree_at(old_dir, old_name);
  }

  const InstallPlace& place_;
  const InstallHooks& hooks_;
  const InstallHooks::Rename exchange_;
  const InstallHooks::Rename move_;
  const int bundle_dir_;
  const int staging_dir_;
  const fs::path bundle_path_;
  UniqueFd old_;
  struct stat old_st_ {};
};

}  // namespace

std::expected<void, InstallFailure> install_package(std::string_view package,
                                                    const InstallPlace& place,
                                                    const InstallHooks& hooks) {
  return Install(place, hooks).run(package);
}

}  // namespace murravine::self_updater
