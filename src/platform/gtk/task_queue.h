// The queue behind Backend::post: tasks from any thread, run on the main
// thread. No toolkit here; the backend wakes its loop when told to.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace murravine::platform::gtk {

class TaskQueue {
 public:
  enum class Push {
    rejected,     // the queue is closed: the task was dropped
    queued,       // a wake-up is already on its way
    queued_wake,  // the caller must wake the main loop once
  };

  // Any thread.
  Push push(std::function<void()> task);
  // Main thread: every queued task, in order. The next push asks for a new
  // wake-up.
  std::deque<std::function<void()>> take_all();
  // Rejects every later push and drops the tasks still queued. The dropped
  // tasks are destroyed outside the lock: destroying one may wake a thread
  // that waits for it.
  void close();
  bool closed() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool wake_pending_ = false;
  bool closed_ = false;
};

}  // namespace murravine::platform::gtk
