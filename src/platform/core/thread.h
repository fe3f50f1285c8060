// Starting threads with a chosen name and stack size.
//
// std::thread cannot set a stack size, and the application record is
// assembled by one long routine that needs a larger stack than the default,
// so threads are started through pthreads here.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace murravine::platform {

struct ThreadOptions {
  // The thread's full name; the kernel keeps only its first 15 bytes.
  std::optional<std::string> name;
  // Stack size in bytes; the system's default when absent.
  std::optional<std::size_t> stack_size;
};

// A started thread that must be joined.
class JoinableThread {
 public:
  JoinableThread(JoinableThread&&) noexcept;
  JoinableThread& operator=(JoinableThread&&) = delete;
  ~JoinableThread();  // joins if not joined yet

  // Waits until the thread's function has returned.
  void join();
  const ThreadOptions& options() const;

 private:
  struct State;
  explicit JoinableThread(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  friend std::expected<JoinableThread, std::string> spawn_joinable(
      ThreadOptions, std::function<void()>);
};

// Starts `body` on a new thread. The error is the system's description of
// why the thread could not be created.
std::expected<JoinableThread, std::string> spawn_joinable(ThreadOptions options,
                                                          std::function<void()> body);

// Starts `body` on a new detached thread.
std::expected<void, std::string> spawn_detached(ThreadOptions options,
                                                std::function<void()> body);

// Runs `work` on a new joinable thread, waits for it and hands back its
// result by value.
template <class T>
std::expected<T, std::string> run_on_thread(ThreadOptions options,
                                            std::function<T()> work) {
  std::optional<T> result;
  auto thread = spawn_joinable(std::move(options),
                               [&result, &work] { result.emplace(work()); });
  if (!thread) return std::unexpected(thread.error());
  thread->join();
  return std::move(*result);
}

}  // namespace murravine::platform
