// Builds the real application (every registration of run_app) on the
// in-memory backend with a fake clock, so a test can run start-up, fire
// events and see what the application asked for.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "context/record.h"
#include "memory_backend.h"
#include "platform/core/shell.h"
#include "shell/main_window.h"
#include "shell/run_app.h"

namespace murravine::testing {

// A clock the test moves by hand. Sleeping records the duration and, by
// default, parks the sleeping thread for good, so the background update
// thread that start-up launches never reaches the network in a unit test.
// Built with `park` false, a sleep returns at once after being recorded:
// the update tests drive the background loop that way, without running
// start-up.
class FakeTime {
 public:
  explicit FakeTime(bool park = true) : park_(park) {}

  platform::Instant now() {
    std::lock_guard lock(mutex_);
    return now_;
  }
  void advance(std::chrono::nanoseconds d) {
    std::lock_guard lock(mutex_);
    now_ += d;
  }
  std::vector<std::chrono::nanoseconds> sleeps() {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }
  void sleep(std::chrono::nanoseconds d) {
    std::unique_lock lock(mutex_);
    sleeps_.push_back(d);
    slept_.notify_all();
    if (park_) parked_.wait(lock, [] { return false; });
  }
  bool wait_for_sleeps(std::size_t count) {
    std::unique_lock lock(mutex_);
    return slept_.wait_for(lock, std::chrono::seconds(10), [&] { return sleeps_.size() >= count; });
  }

 private:
  const bool park_;
  std::mutex mutex_;
  std::condition_variable slept_;
  std::condition_variable parked_;
  platform::Instant now_ = platform::Instant(std::chrono::hours(1000));
  std::vector<std::chrono::nanoseconds> sleeps_;
};

// A URL the test writes out; one that does not parse is a mistake in the test.
inline url::Url parsed(std::string_view text) {
  auto url = url::Url::parse(text);
  if (!url) throw std::runtime_error("test URL does not parse: " + std::string(text));
  return std::move(*url);
}

struct AppFixture {
  // Shared with the parked background thread, which may outlive the test.
  std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
  MemoryBackend* backend = nullptr;
  std::optional<platform::ShellApp> app;
  // Applied to the compiled-in record before the build (tests that must
  // point the self-updater somewhere harmless).
  std::function<void(platform::AppContext&)> adjust_record;

  // Builds with every registration of the application.
  void build(std::vector<std::string> launch_urls = {}) {
    platform::ShellBuilder builder = shell::make_app_builder();
    auto t = time;
    builder.time_source(platform::TimeSource{[t] { return t->now(); },
                                             [t](std::chrono::nanoseconds d) { t->sleep(d); }});
    auto owned = std::make_unique<MemoryBackend>();
    backend = owned.get();
    backend->set_launch_urls(std::move(launch_urls));
    platform::AppContext record = context::build_app_context(context::built_in_assets());
    if (adjust_record) adjust_record(record);
    auto built = std::move(builder).build(std::move(record), std::move(owned));
    if (!built) throw std::runtime_error(built.error());
    app.emplace(std::move(*built));
  }

  platform::ShellHandle handle() const { return app->handle(); }

  // Runs the event loop: setup, then `script` on the main thread, then exit.
  int run(MemoryBackend::Script script = {},
          platform::AppEventHook on_event = shell::handle_app_event) {
    backend->set_script(std::move(script));
    return app->run_return(std::move(on_event));
  }

  MemoryBackend::Window& main() {
    auto* window = backend->find("main");
    if (!window) throw std::runtime_error("no window \"main\"");
    return *window;
  }
  platform::WindowId main_id() const { return *backend->id_of("main"); }
};

}  // namespace murravine::testing
