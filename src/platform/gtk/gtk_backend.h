// The platform's backend on the Linux desktop: GTK 3 and WebKitGTK.
//
// A GtkApplication carries the event loop and makes the application a
// single instance on the session bus: a second launch hands its links (or a
// bare "activate") to the running one and ends.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "platform/core/backend.h"
#include "platform/gtk/downloads.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/menu_bar_widget.h"
#include "platform/gtk/menu_plan.h"
#include "platform/gtk/task_queue.h"
#include "platform/gtk/web_window.h"

namespace murravine::platform::gtk {

class GtkBackend final : public Backend,
                         private WindowDelegate,
                         private MenuActivation,
                         private DownloadDelegate {
 public:
  GtkBackend() = default;
  ~GtkBackend() override;
  GtkBackend(const GtkBackend&) = delete;
  GtkBackend& operator=(const GtkBackend&) = delete;

  std::expected<void, std::string> init(BackendHost& host, const BackendSetup& setup) override;
  std::expected<void, std::string> set_menu(const MenuBar& menu) override;
  int run() override;
  void quit(int code) override;
  bool post(std::function<void()> task) override;
  bool on_main_thread() const override;

  std::expected<WindowId, std::string> create_window(const WindowConfig& config) override;
  std::expected<void, std::string> load_url(WindowId window, const url::Url& url) override;
  std::expected<void, std::string> eval_script(WindowId window, std::string_view script) override;
  std::expected<void, std::string> unminimize(WindowId window) override;
  std::expected<void, std::string> show(WindowId window) override;
  std::expected<void, std::string> focus(WindowId window) override;

  std::expected<void, std::string> open_uri(std::string_view uri) override;
  void show_message(const MessageRequest& request, std::function<void(bool)> answer) override;

 private:
  // WindowDelegate
  void window_focus(WindowId window, bool focused) override;
  void window_close_requested(WindowId window) override;
  void window_destroyed(WindowId window) override;
  bool window_navigation(WindowId window, std::string_view uri) override;
  PopupDecision window_new_window(WindowId window, std::string_view uri) override;
  // MenuActivation
  void menu_item_activated(WindowId window, const PlannedItem& item) override;
  // DownloadDelegate
  WindowId download_window(WebKitWebView* view) override;
  bool download_requested(WindowId window, std::string_view uri, std::string& destination) override;
  void download_finished(WindowId window, std::string_view uri, std::optional<std::string> path,
                         bool success) override;

  static void on_startup(GApplication*, gpointer self);
  static void on_activate(GApplication*, gpointer self);
  static void on_open(GApplication*, GFile** files, gint count, gchar* hint, gpointer self);
  static gboolean on_quit_signal(gpointer self);
  static gboolean on_tasks(gpointer self);

  void started();
  // The first activation of this instance is the launch; later ones come
  // from launches that found it running.
  void activated(std::vector<std::string> urls, bool opened);
  bool any_window_visible() const;
  void bring_visible_windows_forward();
  WebWindow* find(WindowId id) const;
  // The host while the loop runs; null before, after and while tearing down.
  BackendHost* live_host() const;

  BackendHost* host_ = nullptr;
  BackendSetup setup_;
  std::thread::id main_thread_;
  GObjectPtr<GtkApplication> app_;
  // The engine's context with the application's website data; outlives
  // every window (they are closed in the destructor's body).
  GObjectPtr<WebKitWebContext> web_context_;
  WebKitWebContext* context_ = nullptr;  // web_context_, once the toolkit is up
  GObjectPtr<GdkPixbuf> icon_;
  std::vector<PlannedMenu> menus_;
  std::map<WindowId, std::unique_ptr<WebWindow>> windows_;
  WindowId next_id_ = 1;
  TaskQueue tasks_;
  std::vector<guint> signal_sources_;
  bool started_ = false;  // this is the primary instance and the toolkit is up
  bool running_ = false;
  bool ready_sent_ = false;
  bool quitting_ = false;
  int exit_code_ = 0;
};

}  // namespace murravine::platform::gtk
