/*
 * Starts pthreads with an optional name and stack size, handing the body to the new thread in a
 * heap block that the thread frees once the body returns. spawn_joinable wraps the handle in a
 * JoinableThread whose destructor joins unless join already ran, while spawn_detached keeps no
 * handle. Failures are pthread error codes turned into text.
 */
#include "platform/core/thread.h"

#include <pthread.h>

#include <cstring>
#include <utility>

namespace murravine::platform {
namespace {

struct StartBlock {
  std::optional<std::string> name;
  std::function<void()> body;
};

void* thread_main(void* arg) {
  // Takes over the block that start released, so it is freed whether or not a name is set.
  std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(arg));
  if (block->name) {
    // Linux allows 15 bytes plus the terminator; the full name stays in the
    // thread's options.
    std::string short_name = block->name->substr(0, 15);
    pthread_setname_np(pthread_self(), short_name.c_str());
  }
  block->body();
  return nullptr;
}

std::string errno_text(int code) {
  // pthread functions return the error number rather than setting errno, so the code itself is
  // formatted: 11 becomes its strerror text followed by " (os error 11)".
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

std::expected<pthread_t, std::string> start(const ThreadOptions& options,
                                            std::function<void()> body, bool detached) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return std::unexpected(errno_text(rc));
  // Destroys the attributes on every return path, including the early error returns below.
  struct AttrGuard {
    pthread_attr_t* attr;
    ~AttrGuard() { pthread_attr_destroy(attr); }
  } guard{&attr};
  if (options.stack_size) {
    if (int rc = pthread_attr_setstacksize(&attr, *options.stack_size); rc != 0)
      return std::unexpected(errno_text(rc));
  }
  if (detached) pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  auto block = std::make_unique<StartBlock>(StartBlock{options.name, std::move(body)});
  pthread_t thread{};
  if (int rc = pthread_create(&thread, &attr, thread_main, block.get()); rc != 0)
    return std::unexpected(errno_text(rc));
  // Released only after pthread_create succeeded; on failure the unique_ptr still frees the block,
  // since no thread will.
  block.release();  // the thread owns it now
  return thread;
}

}  // namespace

struct JoinableThread::State {
  pthread_t thread{};
  ThreadOptions options;
  bool joined = false;
};

JoinableThread::JoinableThread(std::unique_ptr<State> state) : state_(std::move(state)) {}
JoinableThread::JoinableThread(JoinableThread&&) noexcept = default;
JoinableThread::~JoinableThread() {
  if (state_) join();
}

void JoinableThread::join() {
  // Makes a second join, such as the destructor's after an explicit one, do nothing instead of
  // joining an already joined thread.
  if (state_->joined) return;
  pthread_join(state_->thread, nullptr);
  state_->joined = true;
}

const ThreadOptions& JoinableThread::options() const { return state_->options; }

std::expected<JoinableThread, std::string> spawn_joinable(ThreadOptions options,
                                                          std::function<void()> body) {
  auto thread = start(options, std::move(body), /*detached=*/false);
  if (!thread) return std::unexpected(thread.error());
  auto state = std::make_unique<JoinableThread::State>();
  state->thread = *thread;
  state->options = std::move(options);
  return JoinableThread(std::move(state));
}

std::expected<void, std::string> spawn_detached(ThreadOptions options,
                                                std::function<void()> body) {
  auto thread = start(options, std::move(body), /*detached=*/true);
  if (!thread) return std::unexpected(thread.error());
  return {};
}

}  // namespace murravine::platform
