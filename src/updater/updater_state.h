// The update flow's state: the version the user deferred with "Later" and
// the flag that admits one check at a time.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

namespace murravine::updater {

class UpdaterState {
 public:
  UpdaterState() = default;
  UpdaterState(UpdaterState&& other) noexcept
      : pending_version_(other.pending_version()), check_in_progress_(other.check_in_progress_.load()) {}

  // The version text of the last offer deferred with "Later".
  std::optional<std::string> pending_version() const {
    std::lock_guard lock(mutex_);
    return pending_version_;
  }
  bool pending_version_is(const std::string& version) const {
    std::lock_guard lock(mutex_);
    return pending_version_ && *pending_version_ == version;
  }
  void set_pending_version(std::string version) {
    std::lock_guard lock(mutex_);
    pending_version_ = std::move(version);
  }

  // Sets the flag; true when it was clear, i.e. this caller may run a check.
  bool try_begin_check() { return !check_in_progress_.exchange(true, std::memory_order_seq_cst); }
  void end_check() { check_in_progress_.exchange(false, std::memory_order_seq_cst); }
  bool check_in_progress() const { return check_in_progress_.load(std::memory_order_seq_cst); }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> pending_version_;
  std::atomic<bool> check_in_progress_{false};
};

}  // namespace murravine::updater
