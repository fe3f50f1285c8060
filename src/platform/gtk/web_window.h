// One native window with its web view, made from a WindowConfig.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/window.h"
#include "platform/gtk/failure_page.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/menu_bar_widget.h"
#include "platform/gtk/menu_plan.h"

namespace murravine::platform::gtk {

// What a window tells its owner. Every call arrives on the main thread.
class WindowDelegate {
 public:
  virtual ~WindowDelegate() = default;
  virtual void window_focus(WindowId window, bool focused) = 0;
  virtual void window_close_requested(WindowId window) = 0;
  // The window is going away. The owner may drop the WebWindow here; the
  // window touches nothing of its own after this call.
  virtual void window_destroyed(WindowId window) = 0;
  virtual bool window_navigation(WindowId window, std::string_view uri) = 0;
  virtual PopupDecision window_new_window(WindowId window, std::string_view uri) = 0;
};

struct WebWindowSetup {
  GtkApplication* application = nullptr;
  WebKitWebContext* context = nullptr;
  WindowId id = 0;
  const std::vector<PlannedMenu>* menus = nullptr;  // may be empty
  std::string local_start_uri;  // loaded when the config has no external URL
  std::string product_name;     // the application's name, which the failure page says
};

class WebWindow {
 public:
  static std::unique_ptr<WebWindow> create(const WebWindowSetup& setup, const WindowConfig& config,
                                           WindowDelegate& delegate, MenuActivation& menu_target);
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  WindowId id() const { return id_; }
  GtkWindow* window() const { return GTK_WINDOW(window_.get()); }
  WebKitWebView* view() const { return WEBKIT_WEB_VIEW(view_.get()); }

  void load(const std::string& uri);
  void eval(std::string_view script);
  void unminimize();
  void show();
  void focus();
  // On screen for the user: shown, and neither minimised nor withdrawn.
  bool visible_to_user() const;

  void minimize();
  void toggle_maximized();
  void toggle_fullscreen();
  // As the window manager's close button: asks, then destroys.
  void close();
  void editing_command(const char* command);

 private:
  WebWindow(WindowId id, WindowDelegate& delegate) : id_(id), delegate_(delegate) {}
  void build(const WebWindowSetup& setup, const WindowConfig& config, MenuActivation& menu_target);
  void apply_style(const WindowConfig& config, bool title_bar_painted);
  void connect_signals();

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_active(GObject*, GParamSpec*, gpointer self);
  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static gboolean on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                            gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 gpointer self);
  static gboolean on_load_failed_tls(WebKitWebView*, gchar* uri, GTlsCertificate*,
                                     GTlsCertificateFlags, gpointer self);
  void show_failure(const char* uri, const GError* error);

  WindowId id_;
  WindowDelegate& delegate_;
  GObjectPtr<GtkWidget> window_;
  GObjectPtr<GtkWidget> view_;
  GObjectPtr<GtkCssProvider> css_;
  MenuBarWidget menu_;
  SignalConnections signals_;
  // The failure page's name and background: the view's colour, else the
  // window's, else the engine's own white page.
  FailurePageLook failure_look_{{}, Color{255, 255, 255}};
  bool active_ = false;
  GdkWindowState state_ = GdkWindowState(0);
};

}  // namespace murravine::platform::gtk
