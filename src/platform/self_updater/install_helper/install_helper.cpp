#include "platform/self_updater/install_helper/install_helper.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <expected>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/self_updater/bundle_check.h"
#include "platform/self_updater/fs_ops.h"
#include "platform/self_updater/staging.h"

namespace murravine::self_updater {
namespace {

namespace fs = std::filesystem;

// Deeper trees are refused: each level holds two descriptors open.
constexpr int kMaxDepth = 128;

// Directories are always opened this way: a link in the place of a directory
// fails the open instead of leading elsewhere, and a FIFO never blocks it.
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

using Step = std::expected<void, std::string>;

std::string sys(int e) { return std::error_code(e, std::generic_category()).message(); }

std::unexpected<std::string> failed(std::string_view what, const std::string& where, int e) {
  return std::unexpected("cannot " + std::string(what) + " " + where + ": " + sys(e));
}

bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What a copied entry keeps of its mode: the permission bits without group
// and other write; set-id and sticky bits go.
mode_t closed_mode(mode_t mode) { return mode & 0777 & ~(S_IWGRP | S_IWOTH); }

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
// Every removal goes down through descriptors opened with O_NOFOLLOW and
// unlinks names relative to them: a tree rearranged meanwhile (the old bundle
// may still belong to a user) cannot turn it to anything outside.

bool remove_contents(int dir, int depth);

bool remove_entry(int dir, const std::string& name, int depth) {
  if (unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT) return true;
  if (errno != EISDIR || depth > kMaxDepth) return false;
  Fd sub(openat(dir, name.c_str(), kDirFlags));
  if (!sub) return errno == ENOENT;
  remove_contents(sub.get(), depth + 1);
  return unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

bool remove_contents(int dir, int depth) {
  const auto names = list_names(dir);
  if (!names) return false;
  bool all = true;
  for (const auto& name : *names) all = remove_entry(dir, name, depth) && all;
  return all;
}

// A directory the helper made beside the bundle, locked for as long as this
// process lives (or until it is removed).
struct OwnDir {
  std::string name;
  Fd fd;
  struct stat st {};
};

// Removes a directory of this run with everything in it.
void discard(int parent, OwnDir& dir) {
  remove_contents(dir.fd.get(), 0);
  struct stat named {};
  if (fstatat(parent, dir.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      same_inode(named, dir.st)) {
    unlinkat(parent, dir.name.c_str(), AT_REMOVEDIR);
  }
}

// Removes whatever directory `name` in `parent` names now.
bool remove_named(int parent, const std::string& name) {
  Fd dir(openat(parent, name.c_str(), kDirFlags));
  if (!dir) return errno == ENOENT;
  const bool contents = remove_contents(dir.get(), 0);
  return unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 && contents;
}

// Creates "<prefix>XXXXXX" in `parent` (mode 0700, as mkdtemp), owned by
// root:root, and takes its lock.
std::expected<OwnDir, std::string> make_locked_dir(int parent, const fs::path& parent_path,
                                                   std::string_view prefix) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::array<unsigned char, 6> random{};
    if (getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
      return failed("create a directory in", parent_path.string(), errno ? errno : EIO);
    }
    OwnDir dir;
    dir.name = prefix;
    for (const unsigned char r : random) dir.name += kAlphabet[r % kAlphabet.size()];
    if (mkdirat(parent, dir.name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return failed("create a directory in", parent_path.string(), errno);
    }
    dir.fd = Fd(openat(parent, dir.name.c_str(), kDirFlags));
    if (!dir.fd) {
      if (errno == ENOENT) continue;
      const int e = errno;
      unlinkat(parent, dir.name.c_str(), AT_REMOVEDIR);
      return failed("open", (parent_path / dir.name).string(), e);
    }
    // Until it is locked, another install may take the new directory for a
    // leftover and remove it: wait for that, then make sure the name still
    // names this directory.
    while (flock(dir.fd.get(), LOCK_EX) != 0) {
      if (errno != EINTR) return failed("lock", (parent_path / dir.name).string(), errno);
    }
    struct stat named {};
    if (fstat(dir.fd.get(), &dir.st) != 0 ||
        fstatat(parent, dir.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !same_inode(named, dir.st)) {
      continue;
    }
    // A set-group-id parent would hand its group down.
    if (fchown(dir.fd.get(), 0, 0) != 0) {
      const int e = errno;
      discard(parent, dir);
      return failed("set the owner of", (parent_path / dir.name).string(), e);
    }
    return dir;
  }
  return std::unexpected("cannot create a directory in " + parent_path.string() +
                         ": every name tried was taken");
}

// Removes root-owned helper directories in `parent` that no install holds
// locked: what earlier runs left when they were killed. `keep` are the two
// trees of this run, in case one of them carries such a name.
void remove_leftovers(int parent, const struct stat& keep1, const struct stat& keep2) {
  const auto names = list_names(parent);
  if (!names) return;
  for (const auto& name : *names) {
    if (!is_staging_name(name)) continue;
    Fd dir(openat(parent, name.c_str(), kDirFlags));
    if (!dir) continue;  // a link, a file, or gone
    struct stat st {};
    if (fstat(dir.get(), &st) != 0 || st.st_uid != 0) continue;
    if (same_inode(st, keep1) || same_inode(st, keep2)) continue;
    if (flock(dir.get(), LOCK_EX | LOCK_NB) != 0) continue;  // an install at work
    struct stat named {};
    if (fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !same_inode(named, st)) {
      continue;
    }
    remove_contents(dir.get(), 0);
    unlinkat(parent, name.c_str(), AT_REMOVEDIR);
  }
}

// --------------------------------------------------------------------- copy

struct CopyContext {
  dev_t device;           // the copy never leaves the file system of STAGED
  struct stat staging;    // nor walks into the copy itself
  struct stat bundle;     // or the installed bundle
};

std::string special_file(const std::string& rel) { return "the update holds a special file: " + rel; }

// The last touches of a copied file or directory: root's, closed mode, the
// original times.
Step finish_entry(int fd, const struct stat& original, const std::string& rel) {
  if (fchown(fd, 0, 0) != 0) return failed("set the owner of", rel, errno);
  if (fchmod(fd, closed_mode(original.st_mode)) != 0) return failed("set the mode of", rel, errno);
  const timespec times[2] = {original.st_atim, original.st_mtim};
  if (futimens(fd, times) != 0) return failed("set the times of", rel, errno);
  return {};
}

// Copies the bytes of `in` to `out`, in the kernel where the file systems
// allow it. Returns 0 or an errno value.
int copy_bytes(int in, int out) {
  bool in_kernel = true;
  std::vector<char> buffer;
  for (;;) {
    if (in_kernel) {
      const ssize_t n = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
      if (n > 0) continue;
      if (n == 0) return 0;
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
      // Both offsets stand where the kernel stopped; go on by hand.
      in_kernel = false;
      buffer.resize(256 * 1024);
    }
    const ssize_t n = read(in, buffer.data(), buffer.size());
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += w;
    }
  }
}

Step copy_file(int src, int dst, const std::string& name, const std::string& rel) {
  // O_NOFOLLOW: a link put in the file's place meanwhile is not followed;
  // O_NONBLOCK: a FIFO put there does not hang the open. What was opened is
  // looked at again through the descriptor.
  Fd in(openat(src, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!in) {
    if (errno == ELOOP) return std::unexpected("the update changed while it was copied: " + rel);
    return failed("read", rel, errno);
  }
  struct stat st {};
  if (fstat(in.get(), &st) != 0) return failed("read", rel, errno);
  if (!S_ISREG(st.st_mode)) return std::unexpected(special_file(rel));
  Fd out(openat(dst, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out) return failed("copy", rel, errno);
  if (const int e = copy_bytes(in.get(), out.get()); e != 0) return failed("copy", rel, e);
  return finish_entry(out.get(), st, rel);
}

Step copy_link(int src, int dst, const std::string& name, const std::string& rel) {
  std::array<char, PATH_MAX> target{};
  const ssize_t n = readlinkat(src, name.c_str(), target.data(), target.size());
  if (n < 0) {
    if (errno == EINVAL) return std::unexpected("the update changed while it was copied: " + rel);
    return failed("read", rel, errno);
  }
  if (static_cast<size_t>(n) == target.size()) {
    return std::unexpected("the update holds a link target that is too long: " + rel);
  }
  const std::string text(target.data(), static_cast<size_t>(n));
  if (symlinkat(text.c_str(), dst, name.c_str()) != 0) return failed("copy", rel, errno);
  if (fchownat(dst, name.c_str(), 0, 0, AT_SYMLINK_NOFOLLOW) != 0) {
    return failed("set the owner of", rel, errno);
  }
  return {};
}

Step copy_tree(int src, int dst, const std::string& rel, int depth, const CopyContext& ctx);

Step copy_dir(int src, int dst, const std::string& name, const std::string& rel, int depth,
              const CopyContext& ctx) {
  Fd from(openat(src, name.c_str(), kDirFlags));
  if (!from) {
    if (errno == ELOOP || errno == ENOTDIR) {
      return std::unexpected("the update changed while it was copied: " + rel);
    }
    return failed("read", rel, errno);
  }
  struct stat st {};
  if (fstat(from.get(), &st) != 0) return failed("read", rel, errno);
  if (st.st_dev != ctx.device) {
    return std::unexpected("the update reaches into another file system: " + rel);
  }
  if (same_inode(st, ctx.staging) || same_inode(st, ctx.bundle)) {
    return std::unexpected("the update holds the installed app: " + rel);
  }
  if (mkdirat(dst, name.c_str(), 0700) != 0) return failed("copy", rel, errno);
  Fd to(openat(dst, name.c_str(), kDirFlags));
  if (!to) return failed("copy", rel, errno);
  if (auto r = copy_tree(from.get(), to.get(), rel, depth + 1, ctx); !r) return r;
  return finish_entry(to.get(), st, rel);
}

Step copy_tree(int src, int dst, const std::string& rel, int depth, const CopyContext& ctx) {
  if (depth > kMaxDepth) return std::unexpected("the update's tree is too deep: " + rel);
  const auto names = list_names(src);
  if (!names) return failed("read", rel.empty() ? std::string("the update") : rel, names.error());
  for (const auto& name : *names) {
    const std::string child = rel.empty() ? name : rel + "/" + name;
    struct stat st {};
    if (fstatat(src, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return failed("read", child, errno);
    }
    Step step;
    if (S_ISREG(st.st_mode)) {
      step = copy_file(src, dst, name, child);
    } else if (S_ISLNK(st.st_mode)) {
      step = copy_link(src, dst, name, child);
    } else if (S_ISDIR(st.st_mode)) {
      step = copy_dir(src, dst, name, child, depth, ctx);
    } else {
      step = std::unexpected(special_file(child));
    }
    if (!step) return step;
  }
  return {};
}

// An entry of the copy is root's, without group/other write or set-id bits,
// and a directory, a regular file or a link.
Step check_root_only_entry(const struct stat& st, const std::string& rel) {
  if (st.st_uid != 0 || st.st_gid != 0) {
    return std::unexpected("the copy of the update holds an entry not owned by root: " + rel);
  }
  if (S_ISLNK(st.st_mode)) return {};
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return std::unexpected(special_file(rel));
  if ((st.st_mode & (S_ISUID | S_ISGID | S_ISVTX | S_IWGRP | S_IWOTH)) != 0) {
    return std::unexpected("the copy of the update holds an entry others may change: " + rel);
  }
  return {};
}

// The same for every entry below `dir`.
Step check_root_only(int dir, const std::string& rel, int depth) {
  if (depth > kMaxDepth) return std::unexpected("the copy of the update is too deep: " + rel);
  const auto names = list_names(dir);
  if (!names) return failed("read", "the copy of the update", names.error());
  for (const auto& name : *names) {
    const std::string child = rel.empty() ? name : rel + "/" + name;
    struct stat st {};
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return failed("read", child, errno);
    }
    if (auto r = check_root_only_entry(st, child); !r) return r;
    if (S_ISDIR(st.st_mode)) {
      Fd sub(openat(dir, name.c_str(), kDirFlags));
      if (!sub) return failed("read", child, errno);
      if (auto r = check_root_only(sub.get(), child, depth + 1); !r) return r;
    }
  }
  return {};
}

// ------------------------------------------------------------------ paths

// The path as the helper works with it, or why it is refused.
std::expected<fs::path, std::string> usable_path(const std::string& text, std::string_view what) {
  const fs::path p(text);
  if (!p.is_absolute()) return std::unexpected(std::string(what) + " is not an absolute path: " + text);
  if (text.find('\n') != std::string::npos) {
    return std::unexpected(std::string(what) + " has a line break in its path");
  }
  for (const auto& part : p) {
    if (part == "." || part == "..") {
      return std::unexpected(std::string(what) + " has \".\" or \"..\" in its path: " + text);
    }
  }
  fs::path n = p.lexically_normal();
  if (!n.has_filename()) n = n.parent_path();
  if (n == n.root_path()) return std::unexpected(std::string(what) + " cannot be " + text);
  return n;
}

std::string open_failure(std::string_view what, const fs::path& p, int e) {
  // A link to a directory fails O_DIRECTORY | O_NOFOLLOW with ENOTDIR.
  struct stat st {};
  if (e == ELOOP || (e == ENOTDIR && lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode))) {
    return std::string(what) + " is a symbolic link: " + p.string();
  }
  if (e == ENOTDIR) return std::string(what) + " is not a directory: " + p.string();
  return "cannot open " + std::string(what) + " " + p.string() + ": " + sys(e);
}

// The tree holds the directory Contents/MacOS, as every bundle does.
bool looks_like_bundle(int dir) {
  Fd contents(openat(dir, "Contents", kDirFlags));
  if (!contents) return false;
  struct stat st {};
  return fstatat(contents.get(), "MacOS", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

bool cannot_exchange_here(int e) { return e == EINVAL || e == ENOSYS || e == EOPNOTSUPP; }

// SIGINT, SIGTERM, SIGHUP and SIGQUIT wait while the bundle is being put in
// place: between the two renames of the fallback there is no bundle at all.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, s);
    sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_{};
};

}  // namespace

HelperRenames system_renames() {
  return HelperRenames{
      [](int dir, const char* a, const char* b) {
        return renameat2(dir, a, dir, b, RENAME_EXCHANGE) == 0 ? 0 : errno;
      },
      [](int from_dir, const char* from, int to_dir, const char* to) {
        return renameat(from_dir, from, to_dir, to) == 0 ? 0 : errno;
      }};
}

std::string one_line(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

HelperOutcome install_staged_copy(const fs::path& staged_arg, const fs::path& bundle_arg,
                                  const HelperRenames& renames) {
  HelperOutcome outcome;
  const auto refuse = [&outcome](const std::string& why) {
    outcome.status = kHelperNotInstalled;
    outcome.message = one_line(why);
    return outcome;
  };
  if (geteuid() != 0) return refuse("the install of an update must run as root");

  // 1. The two trees.
  const auto staged = usable_path(staged_arg.string(), "the new app");
  if (!staged) return refuse(staged.error());
  const auto bundle = usable_path(bundle_arg.string(), "the installed app");
  if (!bundle) return refuse(bundle.error());
  const fs::path parent_path = bundle->parent_path();
  const std::string bundle_name = bundle->filename().string();

  const Fd src(open(staged->c_str(), kDirFlags));
  if (!src) return refuse(open_failure("the new app", *staged, errno));
  const Fd parent(open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) return refuse(open_failure("the installed app's directory", parent_path, errno));
  const Fd old(openat(parent.get(), bundle_name.c_str(), kDirFlags));
  if (!old) return refuse(open_failure("the installed app", *bundle, errno));
  struct stat src_st {}, old_st {};
  if (fstat(src.get(), &src_st) != 0) return refuse(open_failure("the new app", *staged, errno));
  if (fstat(old.get(), &old_st) != 0) return refuse(open_failure("the installed app", *bundle, errno));
  if (same_inode(src_st, old_st)) return refuse("the new app is the installed app: " + staged->string());
  if (!looks_like_bundle(src.get())) {
    return refuse("the new app has no Contents/MacOS directory: " + staged->string());
  }
  if (!looks_like_bundle(old.get())) {
    return refuse("the installed app has no Contents/MacOS directory: " + bundle->string());
  }

  // 2. What killed runs left.
  remove_leftovers(parent.get(), src_st, old_st);

  // 3. The root-owned copy beside the bundle.
  auto staging = make_locked_dir(parent.get(), parent_path, kHelperStagingPrefix);
  if (!staging) return refuse(staging.error());
  const fs::path staging_path = parent_path / staging->name;
  const auto give_up = [&](const std::string& why) {
    discard(parent.get(), *staging);
    return refuse(why);
  };
  const CopyContext ctx{src_st.st_dev, staging->st, old_st};
  if (auto copied = copy_tree(src.get(), staging->fd.get(), "", 0, ctx); !copied) {
    return give_up(copied.error());
  }
  if (fchmod(staging->fd.get(), closed_mode(old_st.st_mode)) != 0) {
    return give_up(fs_error("set the mode of", staging_path, {errno, std::generic_category()}));
  }
  // On disk before it becomes the app: a power cut after the exchange must
  // not find half-written files.
  if (syncfs(staging->fd.get()) != 0) {
    return give_up(fs_error("write", staging_path, {errno, std::generic_category()}));
  }

  // 4. The copy once more, as it lies on disk.
  if (auto checked = check_unpacked_bundle(staging_path); !checked) return give_up(checked.error());
  struct stat top {};
  if (fstat(staging->fd.get(), &top) != 0) {
    return give_up(fs_error("read", staging_path, {errno, std::generic_category()}));
  }
  if (auto owned = check_root_only_entry(top, staging_path.string()); !owned) {
    return give_up(owned.error());
  }
  if (auto owned = check_root_only(staging->fd.get(), "", 0); !owned) return give_up(owned.error());
  struct stat named {};
  if (fstatat(parent.get(), bundle_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_inode(named, old_st)) {
    return give_up("the installed app changed during the install: " + bundle->string());
  }

  // 5. In its place. The old bundle is locked too where nobody else holds
  // it, so that once it carries the staging name no other install removes it
  // at the same time as this one.
  (void)flock(old.get(), LOCK_EX | LOCK_NB);
  const SignalsHeld held;
  const int exchanged = renames.exchange(parent.get(), staging->name.c_str(), bundle_name.c_str());
  if (exchanged == 0) {
    fsync(parent.get());
    // 6. The old bundle now carries the staging directory's name.
    outcome.status = kHelperInstalled;
    if (!remove_named(parent.get(), staging->name)) {
      outcome.message = one_line("installed; the previous app was not removed completely from " +
                                 staging_path.string());
    }
    return outcome;
  }
  if (!cannot_exchange_here(exchanged)) {
    return give_up("cannot exchange " + staging_path.string() + " with " + bundle->string() + ": " +
                   sys(exchanged));
  }

  // No exchange on this file system: the old bundle aside, the copy in.
  auto previous = make_locked_dir(parent.get(), parent_path, kHelperPreviousPrefix);
  if (!previous) return give_up(previous.error());
  const fs::path aside = parent_path / previous->name / bundle_name;
  if (const int e = renames.move(parent.get(), bundle_name.c_str(), previous->fd.get(),
                                 bundle_name.c_str());
      e != 0) {
    discard(parent.get(), *previous);
    return give_up("cannot move " + bundle->string() + " to " + aside.string() + ": " + sys(e));
  }
  const int moved_in =
      renames.move(parent.get(), staging->name.c_str(), parent.get(), bundle_name.c_str());
  if (moved_in == 0) {
    fsync(parent.get());
    discard(parent.get(), *previous);
    outcome.status = kHelperInstalled;
    return outcome;
  }
  const std::string why =
      "cannot move " + staging_path.string() + " to " + bundle->string() + ": " + sys(moved_in);
  const int back = renames.move(previous->fd.get(), bundle_name.c_str(), parent.get(),
                                bundle_name.c_str());
  if (back == 0) {
    discard(parent.get(), *previous);
    return give_up(why);
  }
  // The old bundle stays whole where it is; its directory is kept.
  discard(parent.get(), *staging);
  outcome.status = kHelperOldBundleLeftAside;
  outcome.message = one_line(why + "; the previous app could not be moved back: " + sys(back));
  outcome.left_at = aside;
  return outcome;
}

}  // namespace murravine::self_updater
