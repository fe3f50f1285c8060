// The seam between the platform core and a desktop toolkit.
//
// A backend owns the event loop, the native windows with their web views,
// the menu bar, message boxes and the system opener. The core holds every
// rule that does not depend on the toolkit; a backend only translates. The
// application links exactly one backend: the GTK one, or the in-memory one
// that unit tests drive.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/menu.h"
#include "platform/core/window.h"
#include "platform/resources/asset_provider.h"
#include "platform/resources/image.h"

namespace murravine::platform {

enum class MessageKind { info, warning, error };

struct MessageRequest {
  std::string title;
  std::string text;
  MessageKind kind = MessageKind::info;
  // Two custom buttons (first, second); a single OK button when absent.
  std::optional<std::pair<std::string, std::string>> buttons;
};

// What a backend tells the core. Every call arrives on the main thread.
class BackendHost {
 public:
  virtual ~BackendHost() = default;
  // The loop runs. `launch_urls` are the URLs the application was started with.
  virtual void backend_ready(std::vector<std::string> launch_urls) = 0;
  virtual void backend_reopen(bool has_visible_windows) = 0;
  virtual void backend_opened(std::vector<std::string> urls) = 0;
  virtual void backend_exit_requested(int code) = 0;
  virtual void backend_window_focus(WindowId window, bool focused) = 0;
  virtual void backend_window_close_requested(WindowId window) = 0;
  virtual void backend_window_destroyed(WindowId window) = 0;
  virtual void backend_menu(std::string_view id) = 0;
  // Policy questions of a window's web view; URIs as the engine reports them.
  virtual bool backend_navigation(WindowId window, std::string_view uri) = 0;
  virtual PopupDecision backend_new_window(WindowId window, std::string_view uri,
                                           const WindowFeatures& features) = 0;
  // Returns whether the download may proceed; may change `destination`.
  virtual bool backend_download_requested(WindowId window, std::string_view uri,
                                          std::string& destination) = 0;
  virtual void backend_download_finished(WindowId window, std::string_view uri,
                                         std::optional<std::string> path, bool success) = 0;
};

// What the backend needs to know about the application before the loop runs.
struct BackendSetup {
  std::string identifier;    // reverse-domain id: the desktop's application id
  std::string product_name;  // shown by the desktop as the application's name
  Image window_icon;
  const AssetProvider* assets = nullptr;  // local content, may be null
  std::string local_scheme;               // scheme of the local content origin
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Called once, before anything else, on the main thread.
  virtual std::expected<void, std::string> init(BackendHost& host, const BackendSetup& setup) = 0;
  // Installs the application's menu bar; called during the build.
  virtual std::expected<void, std::string> set_menu(const MenuBar& menu) = 0;
  // Runs the event loop on the calling (main) thread until quit(); returns
  // the exit code.
  virtual int run() = 0;
  // Ends the loop with `code`. Main thread.
  virtual void quit(int code) = 0;
  // Queues `task` to run on the main thread. Any thread. False once the loop
  // has ended and nothing more will run.
  virtual bool post(std::function<void()> task) = 0;
  virtual bool on_main_thread() const = 0;

  // Windows. Main thread.
  virtual std::expected<WindowId, std::string> create_window(const WindowConfig& config) = 0;
  virtual std::expected<void, std::string> load_url(WindowId window, const url::Url& url) = 0;
  virtual std::expected<void, std::string> eval_script(WindowId window, std::string_view script) = 0;
  virtual std::expected<void, std::string> unminimize(WindowId window) = 0;
  virtual std::expected<void, std::string> show(WindowId window) = 0;
  virtual std::expected<void, std::string> focus(WindowId window) = 0;

  // Hands `uri` to the desktop's default handler for its scheme. Main thread.
  virtual std::expected<void, std::string> open_uri(std::string_view uri) = 0;
  // Presents a message box; `answer` gets true when the first custom button
  // (or OK) was chosen. Main thread; does not block.
  virtual void show_message(const MessageRequest& request, std::function<void(bool)> answer) = 0;
};

// Makes the backend a program runs on. The program's entry chooses it (the
// desktop's toolkit, or the in-memory one of the tests) and hands it down
// to ShellBuilder::build; nothing in the platform names a backend.
using BackendFactory = std::unique_ptr<Backend> (*)();

}  // namespace murravine::platform
