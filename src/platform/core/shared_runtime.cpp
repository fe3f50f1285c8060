/*
 * A fixed pool of threads takes jobs from one mutex-guarded queue. submit adds a job and wakes one
 * worker. The destructor sets stopping_, wakes every worker and joins them, and each worker exits
 * only once the queue is empty.
 */
#include "platform/core/shared_runtime.h"

#include "platform/core/fatal.h"

namespace murravine::platform {

SharedRuntime::SharedRuntime(std::size_t workers) {
  // A request for zero workers still gets one, so queued jobs can run.
  if (workers == 0) workers = 1;
  workers_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { worker_loop(); });
}

SharedRuntime::~SharedRuntime() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void SharedRuntime::submit(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) fatal("the shared runtime has shut down and cannot run the operation");
    queue_.push_back(std::move(job));
  }
  ready_.notify_one();
}

void SharedRuntime::worker_loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping and drained
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    job();
  }
}

}  // namespace murravine::platform
