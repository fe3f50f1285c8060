#include "platform/self_updater/install_helper/install_helper.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <expected>
#include <memory>
#include <system_error>

#include "platform/self_updater/bundle_version.h"
#include "platform/self_updater/package_verify.h"

namespace murravine::self_updater {
namespace {

namespace fs = std::filesystem;

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

std::string sys(int e) { return std::error_code(e, std::generic_category()).message(); }

// ------------------------------------------------------- the system bundle

struct SystemBundle {
  OpenDirectory parent;
  std::string name;
  UniqueFd bundle;
};

// A directory on the way to the bundle may be changed by nobody but root:
// owned by root, and not writable by group or others unless it is sticky
// (as /tmp is, where nobody may rename what is root's). The bundle's own
// directory, where the install creates and removes directories, may not be
// sticky either.
std::expected<void, std::string> check_root_only(int fd, const fs::path& path, bool bundle_dir) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return std::unexpected("cannot read " + path.string() + ": " + sys(errno));
  const bool others_write = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  if (st.st_uid != 0 || (others_write && (bundle_dir || (st.st_mode & S_ISVTX) == 0))) {
    return std::unexpected(path.string() + " may be changed by others than root, so the "
                           "administrator cannot update the app in it");
  }
  return {};
}

// The tree holds the directory Contents/MacOS, as every bundle does.
bool looks_like_bundle(int dir) {
  const UniqueFd contents(openat(dir, "Contents", kDirFlags));
  if (!contents) return false;
  struct stat st {};
  return fstatat(contents.get(), "MacOS", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Opens the compiled-in bundle's directory component by component from "/"
// without following links (after resolving root's own links once), checking
// that only root can change each.
std::expected<SystemBundle, std::string> open_system_bundle(const fs::path& bundle) {
  if (!bundle.is_absolute() || bundle != bundle.lexically_normal() || !bundle.has_filename() ||
      !bundle.has_parent_path() || bundle.parent_path() == bundle.root_path()) {
    return std::unexpected("the helper was built for an unusable app path: " + bundle.string());
  }
  const std::unique_ptr<char, decltype(&free)> real(realpath(bundle.parent_path().c_str(), nullptr),
                                                     &free);
  if (!real) {
    return std::unexpected("cannot find the installed app's directory " +
                           bundle.parent_path().string() + ": " + sys(errno));
  }
  const fs::path parent_path(real.get());
  UniqueFd dir(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  fs::path walked = "/";
  if (!dir) return std::unexpected("cannot open /: " + sys(errno));
  if (auto ok = check_root_only(dir.get(), walked, parent_path == "/"); !ok) {
    return std::unexpected(ok.error());
  }
  for (const auto& part : parent_path.relative_path()) {
    walked /= part;
    dir = UniqueFd(openat(dir.get(), part.c_str(), kDirFlags));
    if (!dir) return std::unexpected("cannot open " + walked.string() + ": " + sys(errno));
    if (auto ok = check_root_only(dir.get(), walked, walked == parent_path); !ok) {
      return std::unexpected(ok.error());
    }
  }
  const std::string name = bundle.filename().string();
  UniqueFd app(openat(dir.get(), name.c_str(), kDirFlags));
  if (!app) {
    const int e = errno;
    if (e == ENOENT) return std::unexpected("there is no app at " + bundle.string());
    if (e == ELOOP || e == ENOTDIR) {
      return std::unexpected("the installed app is not a directory: " + bundle.string());
    }
    return std::unexpected("cannot open the installed app " + bundle.string() + ": " + sys(e));
  }
  if (!looks_like_bundle(app.get())) {
    return std::unexpected("the installed app has no Contents/MacOS directory: " + bundle.string());
  }
  return SystemBundle{OpenDirectory{std::move(dir), parent_path}, name, std::move(app)};
}

// ------------------------------------------------------- the user's files

// Reads the user's file at `path` as root: an absolute path whose last
// component is not a link, a regular file (opened by a descriptor that
// cannot be a device's first, then reopened for reading), at most `cap`
// bytes.
std::expected<std::string, std::string> read_user_file(const std::string& path,
                                                       std::string_view what, std::size_t cap) {
  const std::string named = std::string(what) + " " + path;
  if (path.empty() || path.front() != '/') {
    return std::unexpected(std::string(what) + " is not an absolute path: " + path);
  }
  const UniqueFd handle(open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!handle) return std::unexpected("cannot read " + named + ": " + sys(errno));
  struct stat st {};
  if (fstat(handle.get(), &st) != 0) return std::unexpected("cannot read " + named + ": " + sys(errno));
  if (S_ISLNK(st.st_mode)) return std::unexpected(std::string(what) + " is a symbolic link: " + path);
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::string(what) + " is not a regular file: " + path);
  if (static_cast<std::size_t>(st.st_size) > cap) {
    return std::unexpected(named + " is larger than " + std::to_string(cap) + " bytes");
  }
  const std::string reopen = "/proc/self/fd/" + std::to_string(handle.get());
  const UniqueFd file(open(reopen.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
  if (!file) return std::unexpected("cannot read " + named + ": " + sys(errno));
  // One byte more than the cap tells a file that grew meanwhile.
  std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t done = 0;
  for (;;) {
    if (done == bytes.size()) {
      if (bytes.size() > cap) return std::unexpected(named + " is larger than " + std::to_string(cap) + " bytes");
      bytes.resize(std::min(cap + 1, bytes.size() * 2));
    }
    const ssize_t n = read(file.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected("cannot read " + named + ": " + sys(errno));
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

HelperOutcome refused(const std::string& why) {
  return HelperOutcome{kHelperNotInstalled, one_line(why), {}};
}

}  // namespace

std::string one_line(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

std::string prepare_helper_process() {
  // Descriptors 0 to 2 point somewhere, so that no file the helper opens can
  // become its standard error by accident.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDWR) != fd) _exit(kHelperNotInstalled);
  }
  umask(022);
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, nullptr);
  struct Limit {
    int resource;
    const char* name;
    rlim_t value;
  };
  static constexpr Limit kLimits[] = {
      {RLIMIT_CPU, "CPU time", RLIM_INFINITY},
      {RLIMIT_FSIZE, "file size", RLIM_INFINITY},
      {RLIMIT_DATA, "data size", RLIM_INFINITY},
      {RLIMIT_AS, "address space", RLIM_INFINITY},
      {RLIMIT_STACK, "stack size", 8 << 20},
      {RLIMIT_NOFILE, "open files", 4096},
      // A core file would land where the caller can read it.
      {RLIMIT_CORE, "core file size", 0},
  };
  for (const Limit& l : kLimits) {
    rlimit now{};
    if (getrlimit(l.resource, &now) != 0) return std::string("cannot read the limit of ") + l.name;
    rlimit wanted{l.value, l.value};
    // Root may raise a hard limit; where it may not (a user namespace), a
    // hard limit that already allows the value is enough.
    if (setrlimit(l.resource, &wanted) == 0) continue;
    const bool allowed = now.rlim_max == RLIM_INFINITY ||
                         (l.value != RLIM_INFINITY && l.value <= now.rlim_max);
    wanted.rlim_max = now.rlim_max;
    if (!allowed || setrlimit(l.resource, &wanted) != 0) {
      return std::string("cannot set its own limit of ") + l.name + ": " + sys(errno);
    }
  }
  return {};
}

HelperOutcome run_install_helper(std::span<const std::string> args,
                                 const HelperSettings& settings, const InstallHooks& hooks) {
  if (args.size() != 3) return refused("usage: murravine-install-update PACKAGE SIGNATURE VERSION");
  if (geteuid() != 0) return refused("the install of an update must run as root");

  auto place = open_system_bundle(settings.bundle);
  if (!place) return refused(place.error());

  auto package = read_user_file(args[0], "the package", kMaxPackageBytes);
  if (!package) return refused(package.error());
  auto signature = read_user_file(args[1], "the signature", kMaxSignatureBytes);
  if (!signature) return refused(signature.error());
  const std::string& version_text = args[2];
  auto offered = semver::Version::parse(version_text);
  if (!offered) return refused("\"" + version_text + "\" is not a version: " + offered.error());

  auto key = decode_public_key(settings.trusted_key);
  if (!key) return refused("the helper's release key cannot be read: " + key.error());
  auto verified = verify_package(std::move(*package), *key, *signature, version_text,
                                 /*require_signed_version=*/true);
  if (!verified) return refused(verified.error());

  auto installed = installed_bundle_version(place->bundle.get());
  if (!installed) return refused(installed.error());
  if (!(*offered > *installed)) {
    return refused("version " + offered->to_string() + " is not newer than the installed version " +
                   installed->to_string());
  }

  const InstallPlace at{place->parent, place->name, place->parent, settings.executable,
                        InstallOwner::root};
  auto done = install_package(verified->bytes(), at, hooks);
  if (done) return HelperOutcome{kHelperInstalled, {}, {}};
  if (!done.error().kept_at.empty()) {
    return HelperOutcome{kHelperOldBundleKept, one_line(done.error().message), done.error().kept_at};
  }
  return refused(done.error().message);
}

}  // namespace murravine::self_updater
