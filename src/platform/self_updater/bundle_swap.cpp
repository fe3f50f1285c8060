/*
 * Replaces the installed bundle. It tries an atomic exchange first, then two renames, and hands
 * over to the privileged helper on permission errors. Exchange, rename and the helper run all go
 * through SwapOperations, so each step can be replaced. Success names where the old bundle now
 * lies; failure says whether the old bundle was left outside its path.
 */
#include "platform/self_updater/bundle_swap.h"

#include <sys/stat.h>

#include "platform/self_updater/fs_ops.h"
#include "platform/self_updater/privileged_runner.h"

namespace murravine::self_updater {
namespace {

// Uses lstat, so a dangling link at the path still counts as present.
bool path_exists(const fs::path& p) {
  struct stat st {};
  return lstat(p.c_str(), &st) == 0;
}

std::expected<SwapResult, SwapError> swap_as_admin(const fs::path& new_bundle,
                                                     const fs::path& bundle,
                                                     const fs::path& aside,
                                                     const SwapOperations& ops) {
  const int status =
      ops.run_privileged({ops.admin_helper.string(), new_bundle.string(), bundle.string()});
  if (status == 0) return SwapResult{};
  // If the helper fails and leaves nothing at the bundle path while the old bundle lies at aside,
  // this is reported as an old bundle that was not restored.
  if (!path_exists(bundle) && path_exists(aside)) {
    return std::unexpected(SwapError{restore_failed_text(aside), true});
  }
  return std::unexpected(SwapError{std::string(kAdminMoveFailed)});
}

}  // namespace

SwapOperations default_swap_operations(fs::path admin_helper) {
  return SwapOperations{
      exchange_paths, move_path,
      [](const std::vector<std::string>& argv) { return run_with_pkexec(argv).status; },
      std::move(admin_helper)};
}

std::string restore_failed_text(const fs::path& left_at) {
  return "failed to install the update and to restore the previous app, which was left at " +
         left_at.string();
}

std::expected<SwapResult, SwapError> swap_bundle(const fs::path& new_bundle,
                                                   const fs::path& bundle,
                                                   const fs::path& previous_dir,
                                                   const SwapOperations& ops) {
  const fs::path aside = previous_dir / bundle.filename();

  const std::error_code exchanged = ops.exchange(new_bundle, bundle);
  // After the exchange the old bundle sits where new_bundle was, so that path is returned for
  // removal.
  if (!exchanged) return SwapResult{new_bundle};
  if (is_permission_error(exchanged)) return swap_as_admin(new_bundle, bundle, aside, ops);

  // No exchange on this file system (or another refusal): two renames.
  if (const std::error_code ec = ops.move(bundle, aside); ec) {
    if (is_permission_error(ec)) return swap_as_admin(new_bundle, bundle, aside, ops);
    return std::unexpected(SwapError{"cannot move " + bundle.string() + " to " +
                                     aside.string() + ": " + ec.message()});
  }
  const std::error_code moved_in = ops.move(new_bundle, bundle);
  if (!moved_in) return SwapResult{aside};
  // The old bundle goes back before the error is judged, so a helper run after a permission
  // refusal starts with the old bundle in place; only a failed return leaves it aside.
  if (const std::error_code back = ops.move(aside, bundle); back) {
    return std::unexpected(SwapError{restore_failed_text(aside), true});
  }
  if (is_permission_error(moved_in)) return swap_as_admin(new_bundle, bundle, aside, ops);
  return std::unexpected(SwapError{"cannot move " + new_bundle.string() + " to " +
                                   bundle.string() + ": " + moved_in.message()});
}

}  // namespace murravine::self_updater
