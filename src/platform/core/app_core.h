// The state behind every ShellHandle: registrations, the record, the
// backend and the table of open windows. Internal to the platform.
#pragma once

#include <atomic>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/shell.h"

namespace murravine::platform {

class AppCore final : public BackendHost, public std::enable_shared_from_this<AppCore> {
 public:
  AppCore();

  ShellHandle handle() { return ShellHandle(shared_from_this()); }

  // Runs `op` on the main thread and returns its result; from another
  // thread the call is posted and waited for.
  template <class R>
  std::expected<R, std::string> on_main(std::function<std::expected<R, std::string>()> op);

  // BackendHost
  void backend_ready(std::vector<std::string> launch_urls) override;
  void backend_reopen(bool has_visible_windows) override;
  void backend_opened(std::vector<std::string> urls) override;
  void backend_exit_requested(int code) override;
  void backend_window_focus(WindowId window, bool focused) override;
  void backend_window_close_requested(WindowId window) override;
  void backend_window_destroyed(WindowId window) override;
  void backend_menu(std::string_view id) override;
  bool backend_navigation(WindowId window, std::string_view uri) override;
  PopupDecision backend_new_window(WindowId window, std::string_view uri,
                                   const WindowFeatures& features) override;
  bool backend_download_requested(WindowId window, std::string_view uri,
                                  std::string& destination) override;
  void backend_download_finished(WindowId window, std::string_view uri,
                                 std::optional<std::string> path, bool success) override;

  void dispatch(const ShellEvent& event);

  struct WindowEntry {
    std::string label;
    std::vector<std::string> webview_labels;
    NavigationHook on_navigation;
    NewWindowHook on_new_window;
    DownloadHook on_download;
  };
  const WindowEntry* window(WindowId id) const;

  // Registrations.
  StateRegistry states;
  std::vector<std::unique_ptr<Component>> components;
  MenuHook menu_hook;
  std::vector<WindowEventHook> window_hooks;
  std::vector<MenuEventHook> menu_hooks;
  SetupHook setup_hook;
  AppEventHook app_hook;
  TimeSource time;

  // Set by the build.
  std::unique_ptr<Backend> backend;
  std::optional<platform::AppContext> record;
  std::optional<AppInfo> info;
  std::unique_ptr<SharedRuntime> runtime;
  ShellApp* app = nullptr;  // valid while the loop runs

  std::map<WindowId, WindowEntry> windows;  // main thread only
  std::vector<std::string> launch_urls;     // main thread only
  bool setup_done = false;

  std::thread::id main_thread;
  std::atomic<bool> loop_ended{false};
  std::atomic<bool> restart_requested{false};
  // Read when the process starts: after an update has swapped the bundle,
  // /proc/self/exe no longer names the bundle's executable.
  std::filesystem::path executable_path;
};

template <class R>
std::expected<R, std::string> AppCore::on_main(
    std::function<std::expected<R, std::string>()> op) {
  if (!backend) return std::unexpected(std::string("the application is not built"));
  if (backend->on_main_thread()) return op();
  // Only the posted task owns the promise: if the loop drops the task
  // unrun, the promise breaks and the wait below ends with an error.
  auto promise = std::make_shared<std::promise<std::expected<R, std::string>>>();
  auto future = promise->get_future();
  if (!backend->post([promise = std::move(promise), op = std::move(op)] {
        promise->set_value(op());
      }))
    return std::unexpected(std::string("the event loop is not running"));
  try {
    return future.get();
  } catch (const std::future_error&) {
    return std::unexpected(std::string("the event loop ended before the operation ran"));
  }
}

}  // namespace murravine::platform
