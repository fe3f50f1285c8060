#include "platform/self_updater/bundle_swap.h"

#include <sys/stat.h>

#include "platform/self_updater/fs_ops.h"
#include "platform/self_updater/privileged_runner.h"

namespace murravine::self_updater {
namespace {

bool path_exists(const fs::path& p) {
  struct stat st {};
  return lstat(p.c_str(), &st) == 0;
}

// The helper's own exit statuses: 0 installed, 2 the old bundle could not
// be put back and its place is the one line of the helper's output. Any
// other status (1, or pkexec's 126 and 127 for a dismissed or refused
// password prompt) left the installed bundle as it was.
constexpr int kHelperInstalled = 0;
constexpr int kHelperLeftAside = 2;

std::expected<SwapResult, SwapError> swap_as_admin(const fs::path& new_bundle,
                                                     const fs::path& bundle,
                                                     const SwapOperations& ops) {
  const PrivilegedRun run =
      ops.run_privileged({ops.admin_helper.string(), new_bundle.string(), bundle.string()});
  if (run.status == kHelperInstalled) return SwapResult{};
  std::string left_at = run.output;
  while (!left_at.empty() && (left_at.back() == '\n' || left_at.back() == '\r')) {
    left_at.pop_back();
  }
  if (run.status == kHelperLeftAside && !left_at.empty() && !path_exists(bundle)) {
    return std::unexpected(SwapError{restore_failed_text(left_at)});
  }
  return std::unexpected(SwapError{std::string(kAdminMoveFailed)});
}

}  // namespace

SwapOperations default_swap_operations(fs::path admin_helper) {
  return SwapOperations{exchange_paths, move_path, run_with_pkexec, std::move(admin_helper)};
}

std::string restore_failed_text(const fs::path& left_at) {
  return "failed to install the update and to restore the previous app, which was left at " +
         left_at.string();
}

std::expected<SwapResult, SwapError> swap_bundle(const fs::path& new_bundle,
                                                   const fs::path& bundle,
                                                   const fs::path& previous_dir,
                                                   bool same_mount, const SwapOperations& ops) {
  if (!same_mount) return swap_as_admin(new_bundle, bundle, ops);
  const fs::path aside = previous_dir / bundle.filename();

  const std::error_code exchanged = ops.exchange(new_bundle, bundle);
  if (!exchanged) return SwapResult{new_bundle};
  if (is_permission_error(exchanged)) return swap_as_admin(new_bundle, bundle, ops);

  // No exchange on this file system (or another refusal): two renames.
  if (const std::error_code ec = ops.move(bundle, aside); ec) {
    if (is_permission_error(ec)) return swap_as_admin(new_bundle, bundle, ops);
    return std::unexpected(SwapError{"cannot move " + bundle.string() + " to " +
                                     aside.string() + ": " + ec.message()});
  }
  const std::error_code moved_in = ops.move(new_bundle, bundle);
  if (!moved_in) return SwapResult{aside};
  if (const std::error_code back = ops.move(aside, bundle); back) {
    return std::unexpected(SwapError{restore_failed_text(aside), true});
  }
  if (is_permission_error(moved_in)) return swap_as_admin(new_bundle, bundle, ops);
  return std::unexpected(SwapError{"cannot move " + new_bundle.string() + " to " +
                                   bundle.string() + ": " + moved_in.message()});
}

}  // namespace murravine::self_updater
