/*
 * Reads the installed bundle's short version string from Contents/Info.plist and parses it as a
 * semantic version. The plist is scanned as text, not parsed as XML. The first occurrence of the
 * key is taken, and after optional whitespace its value must follow as a string element. The file
 * is reached through directory descriptors opened with O_NOFOLLOW, under a size cap.
 */
#include "platform/self_updater/bundle_version.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/posix/unique_fd.h"

namespace murravine::self_updater {

using posix::UniqueFd;
namespace {

// Far above any Info.plist; a larger file is not ours.
constexpr std::size_t kMaxPlist = 1 << 20;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string sys(int e) { return std::error_code(e, std::generic_category()).message(); }

}  // namespace

std::expected<semver::Version, std::string> info_plist_version(std::string_view plist) {
  static constexpr std::string_view kKey = "<key>CFBundleShortVersionString</key>";
  static constexpr std::string_view kOpen = "<string>";
  static constexpr std::string_view kClose = "</string>";
  const std::size_t key = plist.find(kKey);
  if (key == std::string_view::npos) {
    return std::unexpected(std::string("the installed app's Info.plist names no version"));
  }
  std::string_view rest = plist.substr(key + kKey.size());
  while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
  // Once rest starts with kOpen, close cannot be below kOpen.size(), so the length below cannot
  // wrap.
  const std::size_t close = rest.find(kClose);
  if (!rest.starts_with(kOpen) || close == std::string_view::npos) {
    return std::unexpected(std::string("the installed app's Info.plist has no text for its version"));
  }
  // For the key, then a newline and a tab, then <string>1.4.2</string>, the text is 1.4.2.
  const std::string_view text = rest.substr(kOpen.size(), close - kOpen.size());
  auto version = semver::Version::parse(text);
  if (!version) {
    return std::unexpected("the installed app's version \"" + std::string(text) +
                           "\" is not a version: " + version.error());
  }
  return version;
}

std::expected<semver::Version, std::string> installed_bundle_version(int bundle_dir) {
  const auto cannot = [](int e) {
    return std::unexpected("cannot read the installed app's Contents/Info.plist: " + sys(e));
  };
  // O_NOFOLLOW makes a symbolic link at Contents or at Info.plist fail to open instead of leading
  // elsewhere; bundle_dir is borrowed and stays open.
  const UniqueFd contents(openat(bundle_dir, "Contents", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!contents) return cannot(errno);
  // O_NONBLOCK stops a FIFO at that name from blocking the open; fstat then refuses anything that
  // is not a regular file.
  const UniqueFd file(openat(contents.get(), "Info.plist",
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file) return cannot(errno);
  struct stat st {};
  if (fstat(file.get(), &st) != 0) return cannot(errno);
  if (!S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > kMaxPlist) {
    return std::unexpected(std::string("the installed app's Contents/Info.plist is not a plist"));
  }
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = read(file.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return cannot(errno);
    // A file that shrank since fstat ends early and is cut to what was read; one that grew is read
    // only up to its earlier size.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  text.resize(done);
  return info_plist_version(text);
}

}  // namespace murravine::self_updater
