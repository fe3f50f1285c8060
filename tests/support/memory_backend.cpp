/*
 * Implements the scripted backend: each call from the application is appended to `log` and stored
 * in a public field, and a call whose failure field is set returns that string as its error. run()
 * plays one main-loop lifetime in order: it tells the host the backend is ready, drains posted
 * tasks, runs the test script once unless quit() came first, drains again, reports the exit code
 * and then refuses further posts. The task queue and the running and ended flags are guarded by
 * `mutex_`, so post() may come from other threads while only the test thread runs tasks.
 */
#include "memory_backend.h"

#include <chrono>

namespace murravine::testing {

using Result = std::expected<void, std::string>;

// Stores the host that run() and the fire_* helpers call into, so init must come before either;
// the calling thread becomes the one on_main_thread() reports.
std::expected<void, std::string> MemoryBackend::init(platform::BackendHost& host,
                                                     const platform::BackendSetup& s) {
  host_ = &host;
  setup = s;
  main_thread_ = std::this_thread::get_id();
  log.push_back("init");
  return {};
}

std::expected<void, std::string> MemoryBackend::set_menu(const platform::MenuBar& bar) {
  log.push_back("menu");
  // The call is logged even when it fails, and on failure `menu` keeps its earlier value.
  if (fail_set_menu) return std::unexpected(*fail_set_menu);
  menu = bar;
  return {};
}

int MemoryBackend::run() {
  {
    std::lock_guard lock(mutex_);
    running_ = true;
  }
  log.push_back("run");
  host_->backend_ready(launch_urls_);
  // Tasks posted during backend_ready run before the script sees the state.
  drain();
  // A quit during startup skips the script.
  if (script_ && !quit_code_) script_(*this);
  drain();
  // Without a quit() call the run ends with code 0.
  if (!quit_code_) quit_code_ = 0;
  host_->backend_exit_requested(*quit_code_);
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    running_ = false;
    tasks_.clear();  // dropped unrun, as a real loop does after it ends
  }
  exit_code = *quit_code_;
  return *quit_code_;
}

void MemoryBackend::quit(int code) {
  log.push_back("quit " + std::to_string(code));
  // Only the first code counts: quit(2) then quit(0) still exits with 2, though both calls are
  // logged.
  if (!quit_code_) quit_code_ = code;
}

bool MemoryBackend::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    // After run() has ended the task is not queued, and the false return tells the caller so.
    if (ended_) return false;
    tasks_.push_back(std::move(task));
  }
  posted_.notify_all();
  return true;
}

void MemoryBackend::drain() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return;
      // Each task is taken out under the lock and run without it, so a task may post more work,
      // which this loop picks up before returning.
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

bool MemoryBackend::pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    drain();
    if (done()) return true;
    std::unique_lock lock(mutex_);
    // Wakes when post() queues a task; on timeout a last drain runs anything that arrived
    // meanwhile, and the result is whatever done() then says.
    if (!posted_.wait_until(lock, deadline, [this] { return !tasks_.empty(); })) {
      lock.unlock();
      drain();
      return done();
    }
  }
}

void MemoryBackend::fire_destroyed(platform::WindowId id) {
  // The window is erased before the host is told, so the host's handler can no longer find it by
  // label.
  windows.erase(id);
  host_->backend_window_destroyed(id);
}

MemoryBackend::Window* MemoryBackend::find(std::string_view label) {
  // With duplicate labels the window with the lowest id is returned, since std::map iterates in
  // key order.
  for (auto& [id, window] : windows)
    if (window.config.label == label) return &window;
  return nullptr;
}

std::optional<platform::WindowId> MemoryBackend::id_of(std::string_view label) const {
  for (const auto& [id, window] : windows)
    if (window.config.label == label) return id;
  return std::nullopt;
}

std::expected<platform::WindowId, std::string> MemoryBackend::create_window(
    const platform::WindowConfig& config) {
  log.push_back("window " + config.label);
  if (fail_create_window) return std::unexpected(*fail_create_window);
  // Ids start at 1 and are never reused; a failed create takes no id.
  platform::WindowId id = next_id_++;
  windows[id] = Window{config};
  return id;
}

Result MemoryBackend::load_url(platform::WindowId id, const url::Url& url) {
  log.push_back("load " + url.href());
  // The load is logged even when it fails, but only a successful one is recorded in the window.
  if (fail_load) return std::unexpected(*fail_load);
  auto it = windows.find(id);
  if (it == windows.end()) return std::unexpected(std::string("no such window"));
  it->second.loads.push_back(url.href());
  return {};
}

Result MemoryBackend::eval_script(platform::WindowId id, std::string_view script) {
  log.push_back("eval " + std::string(script));
  if (fail_eval) return std::unexpected(*fail_eval);
  auto it = windows.find(id);
  if (it == windows.end()) return std::unexpected(std::string("no such window"));
  it->second.scripts.emplace_back(script);
  return {};
}

namespace {
// Shared by the restore steps: an attempt on a known window is recorded in `calls` even when
// fail_restore_steps makes it fail, so tests can check the order of attempts, while the state
// change runs only on success.
Result step(std::map<platform::WindowId, MemoryBackend::Window>& windows, platform::WindowId id,
            const char* name, bool fail, const std::function<void(MemoryBackend::Window&)>& apply) {
  auto it = windows.find(id);
  if (it == windows.end()) return std::unexpected(std::string("no such window"));
  it->second.calls.emplace_back(name);
  if (fail) return std::unexpected(std::string(name) + " failed");
  apply(it->second);
  return {};
}
}  // namespace

Result MemoryBackend::unminimize(platform::WindowId id) {
  return step(windows, id, "unminimize", fail_restore_steps, [](Window& w) { w.minimized = false; });
}
Result MemoryBackend::show(platform::WindowId id) {
  return step(windows, id, "show", fail_restore_steps, [](Window& w) { w.visible = true; });
}
Result MemoryBackend::focus(platform::WindowId id) {
  return step(windows, id, "focus", fail_restore_steps, [](Window& w) { w.focused = true; });
}

Result MemoryBackend::open_uri(std::string_view uri) {
  log.push_back("open " + std::string(uri));
  // The URI is recorded in `opened` before the failure check, so a failed open still appears
  // there.
  opened.emplace_back(uri);
  if (fail_open_uri) return std::unexpected(*fail_open_uri);
  return {};
}

void MemoryBackend::show_message(const platform::MessageRequest& request, std::function<void(bool)> answer) {
  log.push_back("box " + request.title);
  // The answer callback is kept, not called; a test answers a box by invoking it.
  boxes.push_back(Box{request, std::move(answer)});
}

}  // namespace murravine::testing
