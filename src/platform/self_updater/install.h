// The install of a verified package, written once for both owners of an
// installed bundle: the user, when the application replaces its own bundle,
// and root, when the administrator's helper replaces the system-wide one.
//
//   remove leftovers -> locked staging directory -> unpack -> seal -> check
//   -> flush to disk -> exchange with the bundle -> touch -> remove the old
//
// The staging directory and the installed bundle are reached through
// descriptors of their directories, and every removal walks descriptors
// opened without following links: a tree rearranged meanwhile by someone who
// can write in it cannot turn a removal to anything outside it.
//
// Atomicity: the exchange is one renameat2(RENAME_EXCHANGE), so a crash
// leaves the old or the new bundle at its path. Where the file system cannot
// exchange, the old bundle is renamed aside to "<bundle>.old-XXXXXX" and the
// new one moved in: a crash between the two renames leaves no bundle at its
// path, but the old one whole beside it under a name that no clean-up takes.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/posix/unique_fd.h"

namespace murravine::self_updater {

using posix::UniqueFd;

// Who the installed bundle belongs to, and so what the install makes of the
// unpacked tree: the user's keeps the package's modes and the old bundle's
// mode at its top; root's is chowned to 0:0 without group or other write.
enum class InstallOwner { user, root };

// A staging directory; after an exchange it holds the old bundle.
inline constexpr std::string_view kStagingPrefix = "murravine-update-";
// Earlier versions moved the old bundle into such a directory while they
// replaced it. Only empty ones are removed: one that holds a bundle may
// hold the only copy of the application.
inline constexpr std::string_view kPreviousPrefix = "murravine-previous-";
// What the old bundle is renamed to where the file system cannot exchange:
// "<bundle name>.old-XXXXXX", beside the bundle.
inline constexpr std::string_view kKeptInfix = ".old-";

// True for "murravine-update-XXXXXX" and "murravine-previous-XXXXXX", the X
// being six characters of [A-Za-z0-9], as mkdtemp(3) chooses them.
bool is_staging_name(std::string_view name);

// Removes what installs killed midway left in the directory `dir`:
// "murravine-update-XXXXXX" directories owned by `owner` that no running
// install holds locked (each holds an exclusive flock on its staging
// directory while it lives), and empty "murravine-previous-XXXXXX" ones.
// Errors are ignored: a leftover that cannot go stays for next time. Not
// atomic: a crash midway leaves part of a leftover, which the next call
// removes.
void remove_leftovers(int dir, uid_t owner) noexcept;

// An open directory and the path it was opened by, for messages.
struct OpenDirectory {
  UniqueFd fd;
  std::filesystem::path path;
};

// Opens `path` as a directory. Error: "cannot open <path>: <reason>".
std::expected<OpenDirectory, std::string> open_directory(const std::filesystem::path& path);

// A fresh "murravine-update-XXXXXX" in `parent`, mode 0700, owned by the
// effective user (and group 0 for root, whatever the parent hands down),
// locked for as long as this object lives so that no clean-up takes it for
// a leftover. It is removed with what it holds when this object goes away.
// Creating is atomic (mkdirat with a random name); removal is not.
class StagingDir {
 public:
  static std::expected<StagingDir, std::string> create(const OpenDirectory& parent,
                                                       InstallOwner owner);
  StagingDir(StagingDir&&) noexcept = default;
  StagingDir& operator=(StagingDir&&) = delete;
  ~StagingDir();

  int fd() const { return fd_.get(); }
  const std::string& name() const { return name_; }
  std::filesystem::path path() const { return parent_path_ / name_; }
  // Gives the directory up without removing it: it has become the bundle.
  void release() { fd_.reset(); }

 private:
  StagingDir(int parent, std::filesystem::path parent_path, std::string name, UniqueFd fd,
             const struct stat& st)
      : parent_(parent), parent_path_(std::move(parent_path)), name_(std::move(name)),
        fd_(std::move(fd)), st_(st) {}

  int parent_ = -1;  // borrowed: the OpenDirectory outlives this object
  std::filesystem::path parent_path_;
  std::string name_;
  UniqueFd fd_;
  struct stat st_ {};
};

// Where an install puts the new bundle.
struct InstallPlace {
  // The directory that holds the installed bundle, and the bundle's name.
  const OpenDirectory& bundle_parent;
  std::string bundle_name;
  // Where the package is unpacked: a directory on the bundle's mount that
  // only the owner can write (the bundle's own directory, or a temporary
  // one). The unpacking goes by path below it.
  const OpenDirectory& staging_parent;
  // The package must bring Contents/MacOS/<executable>: the program that a
  // restart starts.
  std::string executable;
  InstallOwner owner = InstallOwner::user;
};

// Steps that tests replace to make one of them fail. Empty members are the
// real ones. Each returns 0 or an errno value.
struct InstallHooks {
  using Rename = std::function<int(int from_dir, const char* from, int to_dir, const char* to)>;
  // renameat2(RENAME_EXCHANGE).
  Rename exchange;
  // renameat2(RENAME_NOREPLACE).
  Rename move;
  // Called as each stage completes: "staged", "entry" (after every unpacked
  // entry), "unpacked", "checked", "moved aside" (only where the file system
  // cannot exchange: the old bundle is aside, the new one not yet in),
  // "swapped", "touched".
  std::function<void(std::string_view stage)> on_stage;
};

struct InstallFailure {
  std::string message;
  // Not empty when the old bundle could not be put back: where it lies,
  // whole, under a name that no clean-up removes.
  std::filesystem::path kept_at;
  // True when the bundle is not the owner's to replace (the exchange or a
  // rename was refused with EACCES or EPERM); the bundle is as it was.
  bool not_permitted = false;
};

// Unpacks `package` (a verified gzip-compressed tar whose top directory is
// the bundle) and puts it in the place of the installed bundle. On any
// failure before the exchange the bundle is as it was and the staging
// directory is gone.
std::expected<void, InstallFailure> install_package(std::string_view package,
                                                    const InstallPlace& place,
                                                    const InstallHooks& hooks = {});

// Exit statuses of the administrator's helper, which runs this install as
// root (install_helper.h), as the user's side reads them.
inline constexpr int kHelperInstalled = 0;
// Not installed; the bundle is as it was.
inline constexpr int kHelperNotInstalled = 1;
// Not installed, and the old bundle could not be put back: where it lies
// (InstallFailure::kept_at) is the program's only output line.
inline constexpr int kHelperOldBundleKept = 2;

// The text for an old bundle that could not be put back.
std::string kept_bundle_text(const std::filesystem::path& kept_at);

}  // namespace murravine::self_updater
