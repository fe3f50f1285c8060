// A scripted backend for unit tests: no display, no event loop of its own.
// It records what the application asked for (windows, loads, scripts,
// opened URLs, message boxes, the menu bar) and lets a test fire events.
//
// The test thread plays the main thread. run() drains posted tasks and then
// runs the test's script on the "main thread" until quit() is called.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/backend.h"

namespace murravine::testing {

class MemoryBackend final : public platform::Backend {
 public:
  struct Window {
    platform::WindowConfig config;
    std::vector<std::string> loads;    // URLs loaded after creation
    std::vector<std::string> scripts;  // scripts evaluated
    bool minimized = false;
    bool visible = true;
    bool focused = false;
    std::vector<std::string> calls;  // "unminimize", "show", "focus" in order
  };
  struct Box {
    platform::MessageRequest request;
    std::function<void(bool)> answer;
  };

  // A step of the scripted run, executed on the main thread once the loop
  // is ready. The script may post more work and fire events.
  using Script = std::function<void(MemoryBackend&)>;
  void set_script(Script script) { script_ = std::move(script); }
  void set_launch_urls(std::vector<std::string> urls) { launch_urls_ = std::move(urls); }

  // Failure injection.
  std::optional<std::string> fail_create_window;
  std::optional<std::string> fail_open_uri;
  std::optional<std::string> fail_eval;
  std::optional<std::string> fail_load;
  std::optional<std::string> fail_set_menu;
  bool fail_restore_steps = false;

  // What the application asked for.
  std::vector<std::string> log;  // every call, in order ("menu", "window main", ...)
  std::optional<platform::MenuBar> menu;
  std::map<platform::WindowId, Window> windows;
  std::vector<std::string> opened;
  std::vector<Box> boxes;
  int exit_code = -1;

  // Events, fired from the test's main thread.
  void fire_reopen(bool has_visible_windows) { host_->backend_reopen(has_visible_windows); }
  void fire_opened(std::vector<std::string> urls) { host_->backend_opened(std::move(urls)); }
  void fire_focus(platform::WindowId id, bool focused) { host_->backend_window_focus(id, focused); }
  void fire_menu(std::string_view id) { host_->backend_menu(id); }
  void fire_destroyed(platform::WindowId id);
  bool fire_navigation(platform::WindowId id, std::string_view uri) {
    return host_->backend_navigation(id, uri);
  }
  platform::PopupDecision fire_new_window(platform::WindowId id, std::string_view uri) {
    return host_->backend_new_window(id, uri, {});
  }
  bool fire_download(platform::WindowId id, std::string_view uri, std::string& destination) {
    return host_->backend_download_requested(id, uri, destination);
  }
  // The window with `label`, or nullptr.
  Window* find(std::string_view label);
  std::optional<platform::WindowId> id_of(std::string_view label) const;

  // Runs queued main-thread tasks until none is left.
  void drain();
  // Runs queued tasks, waiting up to `timeout` for more to arrive, until
  // `done` holds.
  bool pump_until(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

  // platform::Backend
  std::expected<void, std::string> init(platform::BackendHost& host,
                                        const platform::BackendSetup& setup) override;
  std::expected<void, std::string> set_menu(const platform::MenuBar& menu) override;
  int run() override;
  void quit(int code) override;
  bool post(std::function<void()> task) override;
  bool on_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
  std::expected<platform::WindowId, std::string> create_window(const platform::WindowConfig& config) override;
  std::expected<void, std::string> load_url(platform::WindowId window, const url::Url& url) override;
  std::expected<void, std::string> eval_script(platform::WindowId window, std::string_view script) override;
  std::expected<void, std::string> unminimize(platform::WindowId window) override;
  std::expected<void, std::string> show(platform::WindowId window) override;
  std::expected<void, std::string> focus(platform::WindowId window) override;
  std::expected<void, std::string> open_uri(std::string_view uri) override;
  void show_message(const platform::MessageRequest& request, std::function<void(bool)> answer) override;

  platform::BackendSetup setup;

 private:
  platform::BackendHost* host_ = nullptr;
  std::thread::id main_thread_ = std::this_thread::get_id();
  std::vector<std::string> launch_urls_;
  Script script_;
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
  bool running_ = false;
  bool ended_ = false;
  std::optional<int> quit_code_;
  platform::WindowId next_id_ = 1;
};

}  // namespace murravine::testing
