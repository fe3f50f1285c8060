// The application builder, the handle every hook and thread holds, and the
// built application that owns the event loop.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <typeinfo>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/record/app_context.h"
#include "platform/core/app_info.h"
#include "platform/core/backend.h"
#include "platform/core/events.h"
#include "platform/core/menu.h"
#include "platform/core/shared_runtime.h"
#include "platform/core/state_registry.h"
#include "platform/core/window.h"

namespace murravine::platform {

class ShellHandle;
class ShellApp;

// A component of the platform (opener, link receiver, message boxes,
// self-updater). Components are initialised in registration order during
// the build and see every application event before the application does.
class Component {
 public:
  virtual ~Component() = default;
  // The component's key in the record's component settings.
  virtual std::string_view name() const = 0;
  // `settings` is the component's entry, or null when it has none.
  virtual std::expected<void, std::string> initialize(const ShellHandle& app,
                                                      const nlohmann::json* settings) = 0;
  virtual void on_event(const ShellHandle& /*app*/, const ShellEvent& /*event*/) {}
};

using MenuHook = std::function<std::expected<MenuBar, std::string>(const ShellHandle&)>;
using WindowEventHook = std::function<void(const HostWindow&, const WindowEvent&)>;
using MenuEventHook = std::function<void(const ShellHandle&, const MenuEvent&)>;
using SetupHook = std::function<std::expected<void, std::string>(ShellApp&)>;
using AppEventHook = std::function<void(const ShellHandle&, const ShellEvent&)>;

// Time as the application sees it. Instants come from a monotonic clock that
// does not advance while the computer sleeps; tests replace both functions.
using Instant = std::chrono::steady_clock::time_point;
struct TimeSource {
  std::function<Instant()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<void(std::chrono::nanoseconds)> sleep = [](std::chrono::nanoseconds d) {
    std::this_thread::sleep_for(d);
  };
};

class WeakShellHandle;

// A cheap, copyable handle to the running application. Every hook and every
// thread owns its own copy.
class ShellHandle {
 public:
  // A handle that does not keep the application alive: for the platform's
  // own parts, which the application owns.
  WeakShellHandle weak() const;

  const AppInfo& info() const;
  const platform::AppContext& record() const;
  StateRegistry& states() const;
  template <class T>
  T& state() const {
    return states().get<T>();
  }
  template <class T>
  T* try_state() const {
    return states().try_get<T>();
  }

  // The registered component of type C. Asking for one that was never
  // registered is a programming error that ends the process.
  template <class C>
  C& component() const {
    if (auto* c = dynamic_cast<C*>(find_component(typeid(C)))) return *c;
    missing_component(typeid(C));
  }

  std::expected<HostWindow, std::string> create_window(WindowConfig config) const;
  std::optional<WebView> get_webview(std::string_view label) const;

  // Runs `task` on the main thread: at once when called there, queued
  // otherwise. Fails once the event loop has ended.
  std::expected<void, std::string> run_on_main_thread(std::function<void()> task) const;
  bool on_main_thread() const;

  // Ends the event loop with `code`; the process then exits.
  void exit(int code) const;
  // Ends the event loop and starts the application bundle's executable anew.
  // Called from another thread, that thread never continues.
  void restart() const;

  SharedRuntime& runtime() const;
  Backend& backend() const;
  // The monotonic clock, and a sleep of the calling thread.
  Instant now() const;
  void sleep_for(std::chrono::nanoseconds duration) const;
  // The URLs the application was launched with (known once the loop runs).
  std::vector<std::string> launch_urls() const;
  // The running executable, as it was when the process started.
  const std::filesystem::path& executable_path() const;

 private:
  friend class AppCore;
  friend class ShellApp;
  friend class WeakShellHandle;
  explicit ShellHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
  Component* find_component(const std::type_info& type) const;
  [[noreturn]] static void missing_component(const std::type_info& type);
  std::shared_ptr<AppCore> core_;
};

class WeakShellHandle {
 public:
  WeakShellHandle() = default;
  // The application, or nothing once it is gone.
  std::optional<ShellHandle> lock() const;

 private:
  friend class ShellHandle;
  explicit WeakShellHandle(std::weak_ptr<AppCore> core) : core_(std::move(core)) {}
  std::weak_ptr<AppCore> core_;
};

// The built application.
class ShellApp {
 public:
  ShellApp(ShellApp&&) noexcept;
  ~ShellApp();
  ShellHandle handle() const;

  // Runs the event loop on the calling thread and ends the process with the
  // loop's exit code (or starts the bundle anew after restart()).
  [[noreturn]] void run(AppEventHook on_event);
  // As run(), but returns the exit code instead of ending the process.
  int run_return(AppEventHook on_event);

 private:
  friend class ShellBuilder;
  explicit ShellApp(std::shared_ptr<AppCore> core);
  std::shared_ptr<AppCore> core_;
};

class ShellBuilder {
 public:
  ShellBuilder();
  ShellBuilder(ShellBuilder&&) noexcept;
  ~ShellBuilder();

  // Components are initialised in the order they are registered.
  ShellBuilder& component(std::unique_ptr<Component> component);
  // Registering a type twice is a programming error that ends the process.
  template <class T>
  ShellBuilder& manage(T value) {
    states().manage<T>(std::move(value));
    return *this;
  }
  ShellBuilder& menu(MenuHook hook);             // single slot
  ShellBuilder& on_window_event(WindowEventHook hook);  // list
  ShellBuilder& on_menu_event(MenuEventHook hook);      // list
  ShellBuilder& setup(SetupHook hook);           // single slot
  // Replaces the real clock and sleep (tests).
  ShellBuilder& time_source(TimeSource time);

  // Sets up the core, calls the menu hook once and installs its menu bar,
  // then initialises the components in order. No window exists yet.
  std::expected<ShellApp, std::string> build(platform::AppContext context,
                                             std::unique_ptr<Backend> backend) &&;

 private:
  StateRegistry& states();
  std::shared_ptr<AppCore> core_;
};

}  // namespace murravine::platform
