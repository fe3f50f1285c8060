#include "platform/self_updater/bundle_check.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/posix/unique_fd.h"

namespace murravine::self_updater {

using posix::UniqueFd;
namespace {

namespace fs = std::filesystem;

// How often a resolution is tried while the kernel answers EAGAIN. It does
// so when a rename anywhere on the system (or a mount) happened between the
// start of the lookup and a ".." on its way, since the ".." might then have
// left the tree unseen; the next try starts afresh. Measured on 8 cores
// beside a build: one thread renaming in a tight loop made 8% of 500,000
// resolutions of "Contents/Frameworks/Current -> ../Resources" fail once and
// none twice in a row; 64 such threads, at most 10 in a row; a link 8 levels
// deep beside 32 of them, at most 34. A try takes microseconds, so the bound
// costs nothing until renames are hammered on purpose.
constexpr int kResolveAttempts = 10'000;

// 0 when `relative` resolves below `root_fd` (or does not resolve at all),
// EXDEV when resolving it leaves the tree, ELOOP for a loop of links,
// ENOSYS when the kernel has no openat2, EAGAIN when renames elsewhere raced
// every try.
int resolve_beneath(int root_fd, const fs::path& relative) {
  open_how how{};
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  for (int attempt = 1;; ++attempt) {
    const long fd = syscall(SYS_openat2, root_fd, relative.c_str(), &how, sizeof how);
    if (fd >= 0) {
      close(static_cast<int>(fd));
      return 0;
    }
    // A dangling link or one through a file cannot lead anywhere.
    if (errno == ENOENT || errno == ENOTDIR) return 0;
    if (errno != EAGAIN || attempt == kResolveAttempts) return errno;
  }
}

}  // namespace

std::expected<BundleSummary, std::string> check_unpacked_bundle(const fs::path& bundle_dir) {
  const auto fail = [](std::string text) {
    return std::unexpected("the update package holds " + std::move(text));
  };
  UniqueFd root(open(bundle_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
  if (root.get() < 0) {
    return std::unexpected("cannot open " + bundle_dir.string() + ": " +
                           std::error_code(errno, std::generic_category()).message());
  }

  BundleSummary summary;
  bool kernel_checks = true;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(bundle_dir, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path relative = it->path().lexically_relative(bundle_dir);
    const fs::file_status st = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_symlink(st)) {
      ++summary.links;
      if (!kernel_checks) continue;
      const int r = resolve_beneath(root.get(), relative);
      if (r == ENOSYS) {
        // Older kernels: the per-entry text checks of unpacking stand alone.
        kernel_checks = false;
      } else if (r == EXDEV || r == ELOOP) {
        return fail("a symbolic link that resolves outside the bundle: " + relative.string());
      } else if (r != 0) {
        return std::unexpected("cannot resolve " + it->path().string() + ": " +
                               std::error_code(r, std::generic_category()).message());
      }
    } else if (fs::is_directory(st)) {
      ++summary.directories;
    } else if (fs::is_regular_file(st)) {
      ++summary.files;
    } else {
      return fail("a special file: " + relative.string());
    }
  }
  if (ec) {
    return std::unexpected("cannot read " + bundle_dir.string() + ": " + ec.message());
  }
  if (summary.files + summary.links + summary.directories == 0) return fail("no files");
  return summary;
}

std::expected<void, std::string> check_bundle_executable(const fs::path& bundle_dir,
                                                         std::string_view executable) {
  const fs::path relative = fs::path("Contents") / "MacOS" / executable;
  const auto refuse = [&](std::string_view why) {
    return std::unexpected("the update package holds no application to start: " +
                           relative.string() + " " + std::string(why));
  };
  // A name with a slash, or none, could reach past Contents/MacOS.
  if (executable.empty() || executable.find('/') != std::string_view::npos ||
      executable == "." || executable == "..") {
    return std::unexpected("the name of the running executable is not usable: \"" +
                           std::string(executable) + "\"");
  }
  struct stat st {};
  if (lstat((bundle_dir / relative).c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return refuse("is missing");
    return std::unexpected("cannot read " + (bundle_dir / relative).string() + ": " +
                           std::error_code(errno, std::generic_category()).message());
  }
  if (!S_ISREG(st.st_mode)) return refuse("is not a regular file");
  if ((st.st_mode & 0111) == 0) return refuse("is not executable");
  return {};
}

}  // namespace murravine::self_updater
