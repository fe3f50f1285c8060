// Web-view windows: how one is described, and the handles through which
// the application reaches it once the platform has created it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/url/url.h"

namespace murravine::platform {

class AppCore;
class ShellHandle;
using WindowId = std::uint64_t;

struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Color&, const Color&) = default;
};

// Sizes in logical points; the backend scales them for the display.
struct LogicalSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

enum class Appearance { system, light, dark };

enum class TitleBarStyle {
  visible,      // the desktop's own title bar
  transparent,  // drawn in the window's background colour, content below it
};

// The answer to a page's request for a new window.
enum class PopupDecision { allow, create, deny };

struct WindowFeatures {
  std::optional<LogicalSize> size;
  std::optional<double> x;
  std::optional<double> y;
};

struct DownloadRequested {
  url::Url url;
  std::filesystem::path destination;  // the hook may change it
};
struct DownloadFinished {
  url::Url url;
  std::optional<std::filesystem::path> path;
  bool success = false;
};
using DownloadEvent = std::variant<DownloadRequested, DownloadFinished>;

using NavigationHook = std::function<bool(const url::Url&)>;
using NewWindowHook = std::function<PopupDecision(const url::Url&, const WindowFeatures&)>;
using DownloadHook = std::function<bool(DownloadEvent&)>;

struct WindowConfig {
  std::string label;
  // The page to open: an external URL, or the application's own local
  // content when absent.
  std::optional<url::Url> external_url;
  std::string title;
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  bool resizable = true;
  bool centered = false;
  Appearance appearance = Appearance::system;
  TitleBarStyle title_bar_style = TitleBarStyle::visible;
  bool hidden_title = false;
  std::optional<Color> window_background;
  std::optional<Color> webview_background;
  // Replaces the engine's own user agent entirely when set.
  std::optional<std::string> user_agent;

  // Left at the platform's defaults by this application.
  bool visible = true;
  bool decorations = true;
  bool focused = true;
  bool maximized = false;
  bool fullscreen = false;
  bool always_on_top = false;

  // Unset hooks keep the engine's default answer.
  NavigationHook on_navigation;
  NewWindowHook on_new_window;
  DownloadHook on_download;
};

class HostWindow;

// A web view, found by its label.
class WebView {
 public:
  const std::string& label() const { return label_; }
  // The window that holds this web view.
  HostWindow window() const;
  std::expected<void, std::string> load_url(const url::Url& url) const;
  std::expected<void, std::string> eval(std::string_view script) const;

 private:
  friend class AppCore;
  friend class ShellHandle;
  friend class HostWindow;
  WebView(std::shared_ptr<AppCore> core, WindowId window, std::string label)
      : core_(std::move(core)), window_(window), label_(std::move(label)) {}
  std::shared_ptr<AppCore> core_;
  WindowId window_;
  std::string label_;
};

// A window together with its web view. Every operation runs on the main
// thread; called from another thread it is posted there and waited for.
class HostWindow {
 public:
  const std::string& label() const { return label_; }
  WindowId id() const { return id_; }
  // The application this window belongs to.
  ShellHandle app() const;
  // Labels of the web views this window holds.
  std::vector<std::string> webview_labels() const;
  // The web view whose label equals the window's, if the window holds it.
  std::optional<WebView> webview() const;

  std::expected<void, std::string> unminimize() const;
  std::expected<void, std::string> show() const;
  std::expected<void, std::string> set_focus() const;
  std::expected<void, std::string> load_url(const url::Url& url) const;
  std::expected<void, std::string> eval(std::string_view script) const;

 private:
  friend class AppCore;
  friend class ShellHandle;
  friend class WebView;
  HostWindow(std::shared_ptr<AppCore> core, WindowId id, std::string label)
      : core_(std::move(core)), id_(id), label_(std::move(label)) {}
  std::shared_ptr<AppCore> core_;
  WindowId id_;
  std::string label_;
};

}  // namespace murravine::platform
