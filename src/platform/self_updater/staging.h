// The two temporary directories of an install, on the bundle's file system
// so that moving a bundle in or out is a rename and never a copy.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace murravine::self_updater {

inline constexpr std::string_view kNotSameMount =
    "temp directory is not on the same mount point as the app";

// `temp_root` when it lies on the same mount as `bundle`, else the directory
// that holds the bundle when that does, else kNotSameMount. Reads only, so
// atomicity does not arise.
std::expected<std::filesystem::path, std::string> choose_staging_root(
    const std::filesystem::path& temp_root, const std::filesystem::path& bundle);

// Owns the directories "murravine-update-XXXXXX" (the unpacked new bundle)
// and "murravine-previous-XXXXXX" (room for the old bundle while it is moved
// aside) and removes them with what they hold when it goes away, unless
// keep_previous() was called because the old bundle could not be put back.
// Creating is atomic per directory (mkdtemp); removal is not: a process
// killed meanwhile leaves a "murravine-update-" or "murravine-previous-"
// directory behind, never a damaged bundle.
class StagingArea {
 public:
  static std::expected<StagingArea, std::string> create(const std::filesystem::path& root);

  StagingArea(StagingArea&& other) noexcept;
  StagingArea& operator=(StagingArea&&) = delete;
  StagingArea(const StagingArea&) = delete;
  StagingArea& operator=(const StagingArea&) = delete;
  ~StagingArea();

  // The directory that becomes the new bundle.
  const std::filesystem::path& new_bundle() const { return new_bundle_; }
  // An empty directory on the same file system, to hold the old bundle.
  const std::filesystem::path& previous_dir() const { return previous_dir_; }
  void keep_previous() { keep_previous_ = true; }

 private:
  StagingArea(std::filesystem::path new_bundle, std::filesystem::path previous_dir)
      : new_bundle_(std::move(new_bundle)), previous_dir_(std::move(previous_dir)) {}

  std::filesystem::path new_bundle_;
  std::filesystem::path previous_dir_;
  bool keep_previous_ = false;
};

}  // namespace murravine::self_updater
