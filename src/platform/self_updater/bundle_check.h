// The last look at an unpacked bundle before it replaces the installed one.
//
// Unpacking already checked each entry by its text; this walks the tree as
// it now lies on disk and asks the kernel to resolve every symbolic link
// confined to the bundle (openat2 with RESOLVE_BENEATH). That catches links
// that only escape in combination, such as a link through another link that
// points further up than its text suggests. Reads only.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace murravine::self_updater {

struct BundleSummary {
  std::size_t directories = 0;
  std::size_t files = 0;
  std::size_t links = 0;
};

// Fails when the tree holds anything but directories, regular files and
// symbolic links, or a link that resolves outside `bundle_dir`.
std::expected<BundleSummary, std::string> check_unpacked_bundle(
    const std::filesystem::path& bundle_dir);

// Fails unless "Contents/MacOS/<executable>" below `bundle_dir` is a regular
// file that may be executed: a bundle without it could not start again
// after the swap. Reads only.
std::expected<void, std::string> check_bundle_executable(const std::filesystem::path& bundle_dir,
                                                         std::string_view executable);

}  // namespace murravine::self_updater
