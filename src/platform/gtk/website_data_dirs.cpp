#include "platform/gtk/website_data_dirs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace murravine::platform::gtk {
namespace {

constexpr mode_t kPrivate = 0700;

std::unexpected<std::string> failed(const std::string& what, const std::filesystem::path& path,
                                    int error) {
  return std::unexpected(what + " " + path.string() + ": " + std::strerror(error));
}

}  // namespace

std::expected<WebsiteDataDirs, std::string> website_data_dirs(
    std::string_view identifier, const std::filesystem::path& data_home,
    const std::filesystem::path& cache_home) {
  if (identifier.empty() || identifier == "." || identifier == ".." ||
      identifier.find('/') != std::string_view::npos ||
      identifier.find('\0') != std::string_view::npos)
    return std::unexpected(std::string(1, '"').append(identifier).append("\" cannot name a directory"));
  // A relative base would put the data wherever the program was started.
  if (!data_home.is_absolute() || !cache_home.is_absolute())
    return std::unexpected(std::string("the user's data and cache directories are not absolute"));
  WebsiteDataDirs dirs;
  dirs.data = data_home / std::string(identifier);
  dirs.cache = cache_home / std::string(identifier);
  dirs.cookies = dirs.data / "cookies.sqlite";
  return dirs;
}

std::expected<void, std::string> ensure_private_directory(const std::filesystem::path& dir) {
  if (dir.empty()) return std::unexpected(std::string("no directory given"));
  // Every missing directory on the way is made by us, for us alone.
  std::filesystem::path so_far;
  for (const auto& part : dir) {
    so_far /= part;
    if (::mkdir(so_far.c_str(), kPrivate) != 0 && errno != EEXIST)
      return failed("cannot create", so_far, errno);
  }
  // The last one may have been there before: it must be a directory of
  // ours, reached without following a link someone else could have placed.
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return failed("cannot open", dir, errno);
  struct stat st {};
  std::expected<void, std::string> result;
  if (::fstat(fd, &st) != 0) {
    result = failed("cannot inspect", dir, errno);
  } else if (st.st_uid != ::geteuid()) {
    result = std::unexpected(dir.string() + " belongs to another user");
  } else if ((st.st_mode & 07777) != kPrivate && ::fchmod(fd, kPrivate) != 0) {
    result = failed("cannot restrict", dir, errno);
  }
  ::close(fd);
  return result;
}

}  // namespace murravine::platform::gtk
