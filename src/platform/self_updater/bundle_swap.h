// Puts a new bundle in the place of the installed one.
//
// First one atomic exchange of the two directories: a crash leaves the old
// or the new bundle at its path. Where the file system cannot exchange, the
// old bundle is moved aside and the new one moved in; that is not atomic, a
// crash between the two renames leaves no bundle at its path (the old one
// lies whole in `previous_dir`), and a failed second move puts the old bundle
// back. A permission failure, or a new bundle on another file system than
// the installed one, hands the replacement to the administrator helper
// (murravine-install-update, installed outside every bundle): it copies the
// new bundle into a directory of its own beside the installed one, owned by
// root and writable by no one else, and exchanges the two.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/self_updater/privileged_runner.h"

namespace murravine::self_updater {

inline constexpr std::string_view kAdminMoveFailed = "Failed to move the new app into place";

// The steps a swap takes, replaceable so that tests can make one of them fail.
struct SwapOperations {
  // Atomic exchange of two directories (defaults to exchange_paths).
  std::function<std::error_code(const std::filesystem::path&, const std::filesystem::path&)>
      exchange;
  // Rename (defaults to move_path).
  std::function<std::error_code(const std::filesystem::path&, const std::filesystem::path&)>
      move;
  // Runs the administrator helper with these arguments (the helper's path
  // first); defaults to run_with_pkexec.
  std::function<PrivilegedRun(const std::vector<std::string>&)> run_privileged;
  // The administrator helper.
  std::filesystem::path admin_helper;
};

SwapOperations default_swap_operations(std::filesystem::path admin_helper);

struct SwapError {
  std::string message;
  // True when the old bundle could not be put back and lies in `previous_dir`.
  bool previous_left_aside = false;
};

struct SwapResult {
  // Where the old bundle lies afterwards, to be removed; empty when the
  // administrator helper removed it itself.
  std::filesystem::path old_bundle;
};

// Replaces `bundle` by `new_bundle`. `previous_dir` is an empty directory
// beside `new_bundle` that may receive the old bundle. With `same_mount`
// false, `new_bundle` lies on another file system and only the
// administrator helper can bring it in. Errors: a file-system message,
// kAdminMoveFailed, or "failed to install the update and to restore the
// previous app, which was left at {path}".
std::expected<SwapResult, SwapError> swap_bundle(const std::filesystem::path& new_bundle,
                                                   const std::filesystem::path& bundle,
                                                   const std::filesystem::path& previous_dir,
                                                   bool same_mount, const SwapOperations& ops);

// The text for an old bundle that could not be put back.
std::string restore_failed_text(const std::filesystem::path& left_at);

}  // namespace murravine::self_updater
