// The platform's shared worker pool. Update threads hand it network and
// file work and block until the result is back; nothing that runs here
// touches windows or the main thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace murravine::platform {

class SharedRuntime {
 public:
  explicit SharedRuntime(std::size_t workers = 2);
  SharedRuntime(const SharedRuntime&) = delete;
  SharedRuntime& operator=(const SharedRuntime&) = delete;
  // Finishes the queued work, then stops the workers.
  ~SharedRuntime();

  // Runs `task` on a worker and blocks the calling thread until it has
  // finished; returns the task's result. Never call it from a worker.
  template <class F>
  std::invoke_result_t<F> block_on(F&& task) {
    using R = std::invoke_result_t<F>;
    std::packaged_task<R()> packaged(std::forward<F>(task));
    std::future<R> result = packaged.get_future();
    submit([p = std::make_shared<std::packaged_task<R()>>(std::move(packaged))] { (*p)(); });
    return result.get();
  }

  std::size_t worker_count() const { return workers_.size(); }

 private:
  void submit(std::function<void()> job);
  void worker_loop();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace murravine::platform
