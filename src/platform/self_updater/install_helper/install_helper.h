// The administrator side of an update: the program murravine-install-update,
// run as root through pkexec when the installed bundle belongs to root.
//
//   murravine-install-update STAGED BUNDLE
//
// STAGED is the new bundle as the user verified and unpacked it, anywhere the
// user could write; BUNDLE is the installed bundle. Nothing of STAGED is
// trusted: it is copied (never moved) into a root-owned directory beside
// BUNDLE, every entry owned by root without group or other write and without
// set-id bits, the copy is checked again, and only then exchanged with BUNDLE
// in one rename. The user can change STAGED at any moment of the copy; the
// walk goes through directory descriptors opened without following links, so
// no change can make root read or write anything outside the two trees.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace murravine::self_updater {

// Exit statuses of the program.
inline constexpr int kHelperInstalled = 0;
// Not installed; BUNDLE is as it was.
inline constexpr int kHelperNotInstalled = 1;
// Not installed, and the old bundle could not be put back: it lies at
// HelperOutcome::left_at, which the program prints as its only output line.
inline constexpr int kHelperOldBundleLeftAside = 2;

// Names of the helper's directories beside the bundle; "XXXXXX" is six
// characters of [A-Za-z0-9].
inline constexpr std::string_view kHelperStagingPrefix = "murravine-update-";
inline constexpr std::string_view kHelperPreviousPrefix = "murravine-previous-";

struct HelperOutcome {
  int status = kHelperNotInstalled;
  // Why the bundle was not installed (status 1 and 2), or what could not be
  // removed after an install (status 0). One line.
  std::string message;
  // Status 2: where the old bundle lies.
  std::filesystem::path left_at;
};

// The two renames that put the copy in place, replaceable so that tests can
// make one of them fail. Both names of `exchange` lie in `dir`. Each returns
// 0 or an errno value.
struct HelperRenames {
  std::function<int(int dir, const char* a, const char* b)> exchange;
  std::function<int(int from_dir, const char* from, int to_dir, const char* to)> move;
};

// renameat2(RENAME_EXCHANGE) and renameat(2).
HelperRenames system_renames();

// Installs a root-owned copy of `staged` in the place of `bundle`. Must run
// as root (the copy is chowned to 0:0). Steps, in this order:
//  1. checks both paths: absolute, without "." or ".." parts, existing
//     directories that are not symbolic links, each holding Contents/MacOS;
//  2. removes root-owned "murravine-update-XXXXXX"/"murravine-previous-XXXXXX"
//     directories beside `bundle` that no running install holds locked (each
//     install holds an exclusive flock on its directories while it works);
//  3. copies `staged` into a new, locked "murravine-update-XXXXXX" beside
//     `bundle` and flushes it to disk;
//  4. checks the copy (only directories, regular files and links that stay
//     inside it; every entry root's, without group/other write or set-id);
//  5. exchanges it with `bundle` (or, where the file system cannot exchange,
//     moves `bundle` into a "murravine-previous-XXXXXX" and the copy in, and
//     moves the old bundle back when that fails);
//  6. removes the old bundle and the helper's directories.
// Any failure before step 5 removes the copy and leaves `bundle` as it was.
HelperOutcome install_staged_copy(const std::filesystem::path& staged,
                                  const std::filesystem::path& bundle,
                                  const HelperRenames& renames = system_renames());

// `text` with every control character (a newline in a file name) replaced by
// '?', so that a message stays one line.
std::string one_line(std::string_view text);

}  // namespace murravine::self_updater
