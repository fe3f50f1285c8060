#include "platform/self_updater/staging.h"

#include "platform/self_updater/fs_ops.h"

namespace murravine::self_updater {

std::expected<fs::path, std::string> choose_staging_root(const fs::path& temp_root,
                                                         const fs::path& bundle) {
  auto tmp_ok = same_mount(temp_root, bundle);
  if (tmp_ok && *tmp_ok) return temp_root;
  const fs::path parent = bundle.parent_path();
  auto parent_ok = same_mount(parent, bundle);
  if (!parent_ok) return std::unexpected(parent_ok.error());
  if (*parent_ok) return parent;
  return std::unexpected(std::string(kNotSameMount));
}

std::expected<StagingArea, std::string> StagingArea::create(const fs::path& root) {
  auto fresh = make_temp_dir(root, "murravine-update-");
  if (!fresh) return std::unexpected(fresh.error());
  auto previous = make_temp_dir(root, "murravine-previous-");
  if (!previous) {
    remove_tree(*fresh);
    return std::unexpected(previous.error());
  }
  return StagingArea(std::move(*fresh), std::move(*previous));
}

StagingArea::StagingArea(StagingArea&& other) noexcept
    : new_bundle_(std::move(other.new_bundle_)),
      previous_dir_(std::move(other.previous_dir_)),
      keep_previous_(other.keep_previous_) {
  other.new_bundle_.clear();
  other.previous_dir_.clear();
}

StagingArea::~StagingArea() {
  // After a swap new_bundle() names the old bundle: removing it is the
  // clean-up of a successful install.
  if (!new_bundle_.empty()) remove_tree(new_bundle_);
  if (!previous_dir_.empty() && !keep_previous_) remove_tree(previous_dir_);
}

}  // namespace murravine::self_updater
