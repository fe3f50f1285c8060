/*
 * Guards posted tasks with one mutex: push appends and asks for a wake-up only when none is
 * pending, take_all hands over everything and re-arms that request, and close rejects later
 * pushes.
 */
#include "platform/gtk/task_queue.h"

#include <utility>

namespace murravine::platform::gtk {

TaskQueue::Push TaskQueue::push(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (closed_) return Push::rejected;
  tasks_.push_back(std::move(task));
  // The pending wake-up leads to a take_all, which collects this task as well.
  if (wake_pending_) return Push::queued;
  wake_pending_ = true;
  return Push::queued_wake;
}

std::deque<std::function<void()>> TaskQueue::take_all() {
  std::lock_guard lock(mutex_);
  wake_pending_ = false;
  return std::exchange(tasks_, {});
}

void TaskQueue::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(tasks_);
  }
}

bool TaskQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace murravine::platform::gtk
