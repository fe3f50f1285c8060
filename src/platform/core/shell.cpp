/*
 * Runs an application around a backend's event loop. ShellBuilder fills a shared AppCore with
 * components and hooks. build initializes the backend, sets the menu and initializes each
 * component, then wraps the core in a ShellApp. The backend reports events through AppCore's
 * backend_* methods. These run window or menu hooks before dispatching to components and the
 * application hook, and consult each window's own navigation, pop-up and download hooks.
 * ShellHandle shares the core and does its window bookkeeping through on_main. run ends in execv
 * when a restart was requested, and otherwise in _Exit.
 */
#include "platform/core/shell.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <system_error>

#include "platform/core/app_core.h"
#include "platform/core/fatal.h"
#include "platform/core/inherited_children.h"
#include "platform/core/local_content.h"

namespace murravine::platform {
namespace {

// Worker threads of the shared runtime: update checks and installs are the
// only users, and only one check runs at a time.
constexpr std::size_t kRuntimeWorkers = 2;

// On failure the path is left empty, which later stops run from attempting a restart through
// execv.
std::filesystem::path current_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};

}  // namespace

// ---------------------------------------------------------------- AppCore

AppCore::AppCore() : executable_path(current_executable()) {}

// Null for an id with no entry, such as a window already destroyed, so each backend_* caller
// returns early for it.
const AppCore::WindowEntry* AppCore::window(WindowId id) const {
  auto it = windows.find(id);
  return it == windows.end() ? nullptr : &it->second;
}

// Components see each event in registration order, and the application hook sees it last. That
// hook is unset until run_return stores it.
void AppCore::dispatch(const ShellEvent& event) {
  ShellHandle app = handle();
  for (auto& component : components) component->on_event(app, event);
  if (app_hook) app_hook(app, event);
}

void AppCore::backend_ready(std::vector<std::string> urls) {
  launch_urls = std::move(urls);
  // The setup hook runs only on the first ready event; later ones only replace the launch URLs and
  // dispatch again. A failed setup ends the process.
  if (!setup_done) {
    setup_done = true;
    if (setup_hook) {
      auto result = setup_hook(*app);
      if (!result) fatal("Failed to setup app: " + result.error());
    }
  }
  dispatch(ReadyEvent{});
}

void AppCore::backend_reopen(bool has_visible_windows) {
  dispatch(ReopenEvent{has_visible_windows});
}

void AppCore::backend_opened(std::vector<std::string> urls) { dispatch(OpenedEvent{std::move(urls)}); }

void AppCore::backend_exit_requested(int code) { dispatch(ExitRequestedEvent{code}); }

// The builder's window hooks run first, each given a HostWindow for this window, and only then
// does the general dispatch follow.
void AppCore::backend_window_focus(WindowId id, bool focused) {
  const WindowEntry* entry = window(id);
  if (!entry) return;
  WindowEvent event{entry->label, WindowFocused{focused}};
  HostWindow host(shared_from_this(), id, entry->label);
  for (auto& hook : window_hooks) hook(host, event);
  dispatch(event);
}

void AppCore::backend_window_close_requested(WindowId id) {
  const WindowEntry* entry = window(id);
  if (!entry) return;
  WindowEvent event{entry->label, WindowCloseRequested{}};
  HostWindow host(shared_from_this(), id, entry->label);
  for (auto& hook : window_hooks) hook(host, event);
  dispatch(event);
}

void AppCore::backend_window_destroyed(WindowId id) {
  auto it = windows.find(id);
  if (it == windows.end()) return;
  // The entry goes first so that hooks already see the window as gone; the
  // window's own hooks are released with it.
  WindowEntry entry = std::move(it->second);
  windows.erase(it);
  WindowEvent event{entry.label, WindowDestroyed{}};
  HostWindow host(shared_from_this(), id, entry.label);
  for (auto& hook : window_hooks) hook(host, event);
  dispatch(event);
}

void AppCore::backend_menu(std::string_view id) {
  MenuEvent event{std::string(id)};
  ShellHandle app = handle();
  for (auto& hook : menu_hooks) hook(app, event);
  dispatch(event);
}

bool AppCore::backend_navigation(WindowId id, std::string_view uri) {
  const WindowEntry* entry = window(id);
  // With no entry or no navigation hook, the navigation is allowed; otherwise the window's hook
  // decides.
  if (!entry || !entry->on_navigation) return true;
  // A URI our parser rejects cannot be judged by the policy, so it does not
  // load.
  auto url = url::Url::parse(uri);
  if (!url) return false;
  NavigationHook hook = entry->on_navigation;  // the hook may close the window
  return hook(*url);
}

PopupDecision AppCore::backend_new_window(WindowId id, std::string_view uri,
                                          const WindowFeatures& features) {
  const WindowEntry* entry = window(id);
  if (!entry || !entry->on_new_window) return PopupDecision::allow;
  auto url = url::Url::parse(uri);
  // An unparseable URI is refused, as in backend_navigation, and the hook is copied before the
  // call for the same reason.
  if (!url) return PopupDecision::deny;
  NewWindowHook hook = entry->on_new_window;
  return hook(*url, features);
}

bool AppCore::backend_download_requested(WindowId id, std::string_view uri,
                                          std::string& destination) {
  const WindowEntry* entry = window(id);
  if (!entry || !entry->on_download) return true;
  auto url = url::Url::parse(uri);
  if (!url) return false;
  // The destination travels inside the event so the hook can change it. Whatever path it leaves is
  // written back to the caller's string, whether or not the download is allowed.
  DownloadEvent event = DownloadRequested{std::move(*url), destination};
  DownloadHook hook = entry->on_download;
  bool allowed = hook(event);
  destination = std::get<DownloadRequested>(event).destination.string();
  return allowed;
}

void AppCore::backend_download_finished(WindowId id, std::string_view uri,
                                        std::optional<std::string> path, bool success) {
  const WindowEntry* entry = window(id);
  if (!entry || !entry->on_download) return;
  auto url = url::Url::parse(uri);
  if (!url) return;
  // The backend's optional path string becomes an optional filesystem path; absent stays absent.
  std::optional<std::filesystem::path> final_path;
  if (path) final_path = *path;
  DownloadEvent event = DownloadFinished{std::move(*url), std::move(final_path), success};
  DownloadHook hook = entry->on_download;
  hook(event);
}

// ---------------------------------------------------------------- ShellHandle

WeakShellHandle ShellHandle::weak() const { return WeakShellHandle(core_); }

// Empty once the AppCore has been freed, so a weak handle never keeps the application alive.
std::optional<ShellHandle> WeakShellHandle::lock() const {
  if (auto core = core_.lock()) return ShellHandle(std::move(core));
  return std::nullopt;
}

const AppInfo& ShellHandle::info() const { return *core_->info; }
const platform::AppContext& ShellHandle::record() const { return *core_->record; }
StateRegistry& ShellHandle::states() const { return core_->states; }
SharedRuntime& ShellHandle::runtime() const { return *core_->runtime; }
Backend& ShellHandle::backend() const { return *core_->backend; }
const std::filesystem::path& ShellHandle::executable_path() const { return core_->executable_path; }
// The URLs are read and copied inside an on_main task. If that result holds an error, the caller
// gets an empty list rather than the error.
std::vector<std::string> ShellHandle::launch_urls() const {
  auto core = core_;
  auto urls = core->on_main<std::vector<std::string>>(
      [core]() -> std::expected<std::vector<std::string>, std::string> { return core->launch_urls; });
  return urls ? std::move(*urls) : std::vector<std::string>{};
}
Instant ShellHandle::now() const { return core_->time.now(); }
void ShellHandle::sleep_for(std::chrono::nanoseconds duration) const { core_->time.sleep(duration); }
bool ShellHandle::on_main_thread() const { return core_->backend && core_->backend->on_main_thread(); }

// Matches the exact dynamic type, so a component of a derived class is not found by its base type.
// The first match in registration order wins.
Component* ShellHandle::find_component(const std::type_info& type) const {
  for (auto& component : core_->components)
    if (typeid(*component) == type) return component.get();
  return nullptr;
}

// Demangles the type name for the message when that call succeeds and otherwise uses the raw name.
// The buffer is freed before fatal aborts.
void ShellHandle::missing_component(const std::type_info& type) {
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string text = status == 0 && name ? name : type.name();
  std::free(name);
  fatal("component '" + text + "' is not registered");
}

std::expected<HostWindow, std::string> ShellHandle::create_window(WindowConfig config) const {
  auto core = core_;
  return core->on_main<HostWindow>([core, config = std::move(config)]()
                                       -> std::expected<HostWindow, std::string> {
    // Labels are unique across windows. The new window's one web view takes the same label, which
    // get_webview then searches for.
    for (const auto& [id, entry] : core->windows)
      if (entry.label == config.label)
        return std::unexpected("a window with the label \"" + config.label + "\" already exists");
    auto id = core->backend->create_window(config);
    if (!id) return std::unexpected(id.error());
    core->windows[*id] = AppCore::WindowEntry{config.label, {config.label}, config.on_navigation,
                                              config.on_new_window, config.on_download};
    return HostWindow(core, *id, config.label);
  });
}

std::optional<WebView> ShellHandle::get_webview(std::string_view label) const {
  auto core = core_;
  std::string wanted(label);
  auto found = core->on_main<WebView>([core, wanted]() -> std::expected<WebView, std::string> {
    for (const auto& [id, entry] : core->windows)
      for (const auto& webview : entry.webview_labels)
        if (webview == wanted) return WebView(core, id, webview);
    return std::unexpected(std::string("no web view"));
  });
  if (!found) return std::nullopt;
  return std::move(*found);
}

std::expected<void, std::string> ShellHandle::run_on_main_thread(std::function<void()> task) const {
  // Fails before a backend exists or once the loop has ended. On the main thread the task runs at
  // once, inline, instead of being posted.
  if (!core_->backend || core_->loop_ended.load())
    return std::unexpected(std::string("the event loop is not running"));
  if (core_->backend->on_main_thread()) {
    task();
    return {};
  }
  if (!core_->backend->post(std::move(task)))
    return std::unexpected(std::string("the event loop is not running"));
  return {};
}

// quit is called on the main thread. A failure to reach the loop, for example after it has ended,
// is ignored.
void ShellHandle::exit(int code) const {
  auto core = core_;
  (void)run_on_main_thread([core, code] { core->backend->quit(code); });
}

// The flag is set before quitting so that run, once the loop returns, replaces the process image
// instead of exiting.
void ShellHandle::restart() const {
  core_->restart_requested.store(true);
  bool here = on_main_thread();
  exit(0);
  if (here) return;  // the loop ends once this hook returns
  // Another thread: it must not go on running the old version's code while
  // the process is being replaced.
  for (;;) pause();
}

// ---------------------------------------------------------------- ShellApp

ShellApp::ShellApp(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
ShellApp::ShellApp(ShellApp&&) noexcept = default;
ShellApp::~ShellApp() = default;
ShellHandle ShellApp::handle() const { return core_->handle(); }

// Stores the application pointer the setup hook receives, then blocks in the backend's loop.
// loop_ended is set before the final ExitEvent, so run_on_main_thread refuses work from then on.
int ShellApp::run_return(AppEventHook on_event) {
  core_->app_hook = std::move(on_event);
  core_->app = this;
  int code = core_->backend->run();
  core_->loop_ended.store(true);
  core_->dispatch(ExitEvent{code});
  core_->app = nullptr;
  // The windows' hooks own handles to the application; with the loop over
  // they are released, so the application does not keep itself alive.
  core_->windows.clear();
  return code;
}

void ShellApp::run(AppEventHook on_event) {
  // After a restart the old image's web engine processes are still our
  // children; this image has started none yet, so every child now is one of
  // those, and they are collected as they end.
  reap_when_ended(current_children());
  int code = run_return(std::move(on_event));
  // Flushes C stdio buffers, since neither execv nor _Exit writes them out.
  std::fflush(nullptr);
  if (core_->restart_requested.load() && !core_->executable_path.empty()) {
    std::string exe = core_->executable_path.string();
    // The new image is started with only its own path as its argument list.
    char* argv[] = {exe.data(), nullptr};
    ::execv(exe.c_str(), argv);
    // Reached only if execv returns, which means it failed; errno holds the reason.
    fatal("failed to restart the application", std::strerror(errno));
  }
  // Detached update threads may still be running: end the process without
  // running destructors under their feet.
  std::_Exit(code);
}

// ---------------------------------------------------------------- ShellBuilder

ShellBuilder::ShellBuilder() : core_(std::make_shared<AppCore>()) {}
ShellBuilder::ShellBuilder(ShellBuilder&&) noexcept = default;
ShellBuilder::~ShellBuilder() = default;

StateRegistry& ShellBuilder::states() { return core_->states; }

ShellBuilder& ShellBuilder::component(std::unique_ptr<Component> component) {
  core_->components.push_back(std::move(component));
  return *this;
}
ShellBuilder& ShellBuilder::menu(MenuHook hook) {
  core_->menu_hook = std::move(hook);
  return *this;
}
ShellBuilder& ShellBuilder::on_window_event(WindowEventHook hook) {
  core_->window_hooks.push_back(std::move(hook));
  return *this;
}
ShellBuilder& ShellBuilder::on_menu_event(MenuEventHook hook) {
  core_->menu_hooks.push_back(std::move(hook));
  return *this;
}
ShellBuilder& ShellBuilder::time_source(TimeSource time) {
  core_->time = std::move(time);
  return *this;
}
ShellBuilder& ShellBuilder::setup(SetupHook hook) {
  core_->setup_hook = std::move(hook);
  return *this;
}

std::expected<ShellApp, std::string> ShellBuilder::build(platform::AppContext context,
                                                         std::unique_ptr<Backend> backend) && {
  auto core = core_;
  if (!backend) return std::unexpected(std::string("no backend"));
  // The thread that calls build is recorded as the main thread.
  core->main_thread = std::this_thread::get_id();
  core->info = AppInfo{context.package.name, context.package.version};
  core->record.emplace(std::move(context));
  core->backend = std::move(backend);
  // The pool exists before the backend, the menu hook or any component can reach it through the
  // handle.
  core->runtime = std::make_unique<SharedRuntime>(kRuntimeWorkers);

  const platform::AppContext& record = *core->record;
  BackendSetup setup;
  setup.identifier = record.configuration.identifier;
  setup.product_name = record.configuration.product_name;
  setup.window_icon = record.window_icon;
  setup.assets = record.built_in_assets.get();
  setup.local_scheme = std::string(LOCAL_CONTENT_SCHEME);
  if (auto ok = core->backend->init(*core, setup); !ok) return std::unexpected(ok.error());

  ShellHandle app = core->handle();
  // The menu is built and handed to the backend only when a menu hook was given; an error from
  // either step ends build.
  if (core->menu_hook) {
    auto menu = core->menu_hook(app);
    if (!menu) return std::unexpected(menu.error());
    if (auto ok = core->backend->set_menu(*menu); !ok) return std::unexpected(ok.error());
  }
  const auto& settings = record.configuration.plugin_settings;
  for (auto& component : core->components) {
    // Each component looks up its settings by its own name and gets a null pointer when there is
    // no entry. The first component that fails stops build with its name prefixed to the error,
    // and later components are not initialized.
    auto it = settings.find(std::string(component->name()));
    const nlohmann::json* own = it == settings.end() ? nullptr : &it->second;
    if (auto ok = component->initialize(app, own); !ok)
      return std::unexpected(std::string(component->name()) + ": " + ok.error());
  }
  return ShellApp(std::move(core));
}

}  // namespace murravine::platform
