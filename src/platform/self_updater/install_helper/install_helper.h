// The administrator side of an update: the program murravine-install-update,
// run as root through pkexec when the installed bundle belongs to root.
//
//   murravine-install-update PACKAGE SIGNATURE VERSION
//
// PACKAGE is a file holding the downloaded package, SIGNATURE a file holding
// its signature exactly as the update offer carried it (Base64 of a minisign
// signature file), VERSION the version the offer announced. Nothing the user
// hands over is trusted: root reads both files once, without following a
// link, verifies the package with the release key compiled into the helper,
// checks that the signature was made for VERSION and that VERSION is newer
// than the installed bundle, and installs exactly the bytes it verified,
// with the install that the user's side runs (install.h), owned by root.
// The bundle it replaces is compiled in too; the user names no path of
// root's.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/self_updater/install.h"

namespace murravine::self_updater {

// What root reads of the user's files at most: far above any real package.
inline constexpr std::size_t kMaxPackageBytes = std::size_t{1} << 30;
inline constexpr std::size_t kMaxSignatureBytes = 64 * 1024;

// What the program is built with.
struct HelperSettings {
  // The release key: Base64 of its minisign public-key file, the same
  // setting the application reads.
  std::string_view trusted_key;
  // The system-wide bundle, the only one this helper replaces.
  std::filesystem::path bundle;
  // The package must bring Contents/MacOS/<executable>.
  std::string executable;
};

struct HelperOutcome {
  int status = kHelperNotInstalled;
  // Why the bundle was not installed (status 1 and 2). One line.
  std::string message;
  // Status 2: where the old bundle lies.
  std::filesystem::path kept_at;
};

// Runs an install for the program's arguments (without the program's name).
// Must run as root.
HelperOutcome run_install_helper(std::span<const std::string> args,
                                 const HelperSettings& settings,
                                 const InstallHooks& hooks = {});

// What the program does first, before it reads anything: descriptors 0 to
// 2 open, umask 022, resource limits of its own instead of the caller's
// (pkexec passes them on, and a CPU or file-size limit would end root's
// helper between two renames), and every signal that could stop it
// blocked (those of the terminal it may have been started from included).
// Returns why it could not, or nothing.
std::string prepare_helper_process();

// `text` with every control character (a newline in a file name) replaced by
// '?', so that a message stays one line.
std::string one_line(std::string_view text);

}  // namespace murravine::self_updater
