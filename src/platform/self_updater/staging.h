// The temporary directories of an install.
//
// Where the user may write on the bundle's file system, they lie there, so
// that moving a bundle in or out is a rename and never a copy. Where the
// bundle's directory belongs to the administrator, the new bundle is
// unpacked in the user's temporary directory, wherever that lies, and the
// administrator helper copies it into place.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace murravine::self_updater {

inline constexpr std::string_view kNotSameMount =
    "temp directory is not on the same mount point as the app";

struct StagingRoot {
  std::filesystem::path path;
  // False when `path` lies on another file system than the bundle: the new
  // bundle can only reach its place through the administrator helper.
  bool on_bundle_mount = true;
};

// `temp_root` when it lies on the same mount as `bundle`; else the directory
// that holds the bundle when it does and the user may write it; else
// `temp_root` when the bundle's directory is not the user's to write (the
// administrator helper copies from there); else kNotSameMount. Reads only,
// so atomicity does not arise.
std::expected<StagingRoot, std::string> choose_staging_root(
    const std::filesystem::path& temp_root, const std::filesystem::path& bundle);

// Removes the "murravine-update-XXXXXX" and "murravine-previous-XXXXXX"
// directories in `dir` that an install killed midway left behind: only
// directories of exactly these names, owned by the effective user, and not
// held by a running install (each StagingArea keeps an exclusive lock on its
// directories while it lives, and this process never removes one of its
// own). Errors are ignored: a leftover that cannot go stays for next time.
// Not atomic: a crash midway leaves part of a leftover, which the next call
// removes.
void remove_leftover_staging(const std::filesystem::path& dir) noexcept;

// True for "murravine-update-XXXXXX" and "murravine-previous-XXXXXX", the X
// being the characters that mkdtemp(3) chooses from.
bool is_staging_name(std::string_view name);

// Owns the directories "murravine-update-XXXXXX" (the unpacked new bundle)
// and "murravine-previous-XXXXXX" (room for the old bundle while it is moved
// aside) and removes them with what they hold when it goes away, unless
// keep_previous() was called because the old bundle could not be put back.
// Creating is atomic per directory (mkdtemp); removal is not: a process
// killed meanwhile leaves a "murravine-update-" or "murravine-previous-"
// directory behind, never a damaged bundle, and the next install removes it.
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
  StagingArea(std::filesystem::path new_bundle, int new_bundle_lock,
              std::filesystem::path previous_dir, int previous_lock)
      : new_bundle_(std::move(new_bundle)),
        previous_dir_(std::move(previous_dir)),
        new_bundle_lock_(new_bundle_lock),
        previous_lock_(previous_lock) {}

  std::filesystem::path new_bundle_;
  std::filesystem::path previous_dir_;
  // Open descriptors of the two directories holding an exclusive flock(2),
  // so that the leftover clean-up of another install passes them by.
  int new_bundle_lock_ = -1;
  int previous_lock_ = -1;
  bool keep_previous_ = false;
};

}  // namespace murravine::self_updater
