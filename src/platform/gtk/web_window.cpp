#include "platform/gtk/web_window.h"

#include <cmath>
#include <string>

#include "platform/core/diagnostics.h"
#include "platform/gtk/css_color.h"
#include "platform/gtk/failure_page.h"
#include "platform/gtk/popup_window.h"
#include "platform/gtk/view_redraw.h"
#include "platform/gtk/webkit_compat.h"

namespace murravine::platform::gtk {
namespace {

GdkRGBA to_rgba(const Color& color) {
  return GdkRGBA{color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a / 255.0};
}

int points(double value) { return static_cast<int>(std::lround(value)); }

void set_prefer_dark(Appearance appearance) {
  // The toolkit keeps this preference for the whole application, not per
  // window; the last window that asks sets it.
  if (appearance == Appearance::system) return;
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  g_object_set(settings, "gtk-application-prefer-dark-theme",
               appearance == Appearance::dark ? TRUE : FALSE, nullptr);
}

// The window's web view, in the application's web context and with
// settings of its own.
GObjectPtr<GtkWidget> new_view(WebKitWebContext* context, const WindowConfig& config) {
  auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  if (config.user_agent) webkit_settings_set_user_agent(settings.get(), config.user_agent->c_str());
  auto view = GObjectPtr<GtkWidget>::adopt(GTK_WIDGET(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings.get(), nullptr)));
  if (config.webview_background) {
    // Painted by the view itself until the page's first frame: no white
    // flash while the first answer is on its way.
    GdkRGBA rgba = to_rgba(*config.webview_background);
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view.get()), &rgba);
  }
  redraw_view_whole(view.get());
  return view;
}

// The title bar is the window's own header bar: the window buttons at the
// ends, the menu bar (when there is one) at the start, no title text when
// hidden. The content (the view alone) starts below it.
GtkWidget* new_header_bar(const WindowConfig& config, GtkWidget* menu_bar) {
  GtkWidget* titlebar = gtk_header_bar_new();
  GtkHeaderBar* bar = GTK_HEADER_BAR(titlebar);
  gtk_header_bar_set_show_close_button(bar, TRUE);
  if (config.hidden_title)
    gtk_header_bar_set_custom_title(bar, gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  else
    gtk_header_bar_set_title(bar, config.title.c_str());
  if (menu_bar) gtk_header_bar_pack_start(bar, menu_bar);
  return titlebar;
}

// Puts the title bar (when there is one) and the view into the window, the
// menu bar above the view when the title bar does not hold it. Returns the
// height of what sits above the view inside the window's content.
int place_content(GtkWindow* win, GtkWidget* view, GtkWidget* titlebar, GtkWidget* menu_bar) {
  if (titlebar) {
    gtk_window_set_titlebar(win, titlebar);
    gtk_container_add(GTK_CONTAINER(win), view);
    return 0;
  }
  if (!menu_bar) {
    gtk_container_add(GTK_CONTAINER(win), view);
    return 0;
  }
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), menu_bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), view, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(win), box);
  int above_view = 0;
  gtk_widget_get_preferred_height(menu_bar, nullptr, &above_view);
  return above_view;
}

// Sizes are the view's: the toolkit counts a window's size without its
// client-side title bar, and the menu bar (when it is in the content) is
// added on top. The minimum is a size request on the view itself, so the
// window can never be made smaller, whatever the window manager does.
void set_size(GtkWindow* win, GtkWidget* view, const WindowConfig& config, int above_view) {
  int width = points(config.inner_size.width);
  int height = points(config.inner_size.height);
  if (config.resizable) {
    if (config.min_inner_size)
      gtk_widget_set_size_request(view, points(config.min_inner_size->width),
                                  points(config.min_inner_size->height));
    gtk_window_set_default_size(win, width, height + above_view);
  } else {
    gtk_widget_set_size_request(view, width, height);
    gtk_window_set_resizable(win, FALSE);
  }
}

// Where and how the window first appears.
void set_initial_state(GtkWindow* win, const WindowConfig& config) {
  if (config.centered) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  if (!config.decorations) gtk_window_set_decorated(win, FALSE);
  if (!config.focused) gtk_window_set_focus_on_map(win, FALSE);
  if (config.always_on_top) gtk_window_set_keep_above(win, TRUE);
  if (config.maximized) gtk_window_maximize(win);
  if (config.fullscreen) gtk_window_fullscreen(win);
}

}  // namespace

std::unique_ptr<WebWindow> WebWindow::create(const WebWindowSetup& setup,
                                             const WindowConfig& config, WindowDelegate& delegate,
                                             MenuActivation& menu_target) {
  std::unique_ptr<WebWindow> window(new WebWindow(setup.id, delegate));
  window->build(setup, config, menu_target);
  return window;
}

void WebWindow::build(const WebWindowSetup& setup, const WindowConfig& config,
                      MenuActivation& menu_target) {
  set_prefer_dark(config.appearance);

  // The toolkit owns a toplevel once it exists; this reference keeps the
  // object valid for as long as this WebWindow talks to it.
  window_ = GObjectPtr<GtkWidget>::ref(gtk_application_window_new(setup.application));
  GtkWindow* win = window();
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(win), FALSE);
  gtk_window_set_title(win, config.title.c_str());

  view_ = new_view(setup.context, config);
  failure_look_.product_name = setup.product_name;
  if (config.webview_background)
    failure_look_.background = *config.webview_background;
  else if (config.window_background)
    failure_look_.background = *config.window_background;

  bool has_menu = setup.menus && !setup.menus->empty();
  if (has_menu) menu_ = build_menu_bar(*setup.menus, menu_target, id_);
  GtkWidget* menu_bar = has_menu ? menu_.bar.get() : nullptr;
  bool header = config.decorations &&
                (config.title_bar_style == TitleBarStyle::transparent || config.hidden_title);
  GtkWidget* titlebar = header ? new_header_bar(config, menu_bar) : nullptr;
  int above_view = place_content(win, view_.get(), titlebar, menu_bar);
  if (has_menu) gtk_window_add_accel_group(win, menu_.accelerators.get());

  set_size(win, view_.get(), config, above_view);
  set_initial_state(win, config);
  apply_style(config, header && config.title_bar_style == TitleBarStyle::transparent);
  connect_signals();

  if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(win))) gtk_widget_show_all(child);
  if (titlebar) gtk_widget_show_all(titlebar);
  gtk_widget_grab_focus(view_.get());
  load(config.external_url ? config.external_url->href() : setup.local_start_uri);
  if (config.visible) gtk_widget_show(GTK_WIDGET(win));
}

void WebWindow::apply_style(const WindowConfig& config, bool title_bar_painted) {
  if (!config.window_background) return;
  std::string window_class = "murravine-window-" + std::to_string(id_);
  gtk_style_context_add_class(gtk_widget_get_style_context(window_.get()), window_class.c_str());
  std::string css = window_css(*config.window_background, title_bar_painted, window_class);
  css_ = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
  GErrorOut error;
  if (!gtk_css_provider_load_from_data(css_.get(), css.c_str(), static_cast<gssize>(css.size()),
                                       error.out())) {
    diagnostic_line(std::string("window style not applied: ") + error.message());
    css_.reset();
    return;
  }
  gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(window_.get()),
                                            GTK_STYLE_PROVIDER(css_.get()),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void WebWindow::connect_signals() {
  signals_.connect(window_.get(), "delete-event", G_CALLBACK(on_delete), this);
  signals_.connect(window_.get(), "destroy", G_CALLBACK(on_destroy), this);
  signals_.connect(window_.get(), "notify::is-active", G_CALLBACK(on_active), this);
  signals_.connect(window_.get(), "window-state-event", G_CALLBACK(on_state), this);
  signals_.connect(view_.get(), "decide-policy", G_CALLBACK(on_decide_policy), this);
  signals_.connect(view_.get(), "create", G_CALLBACK(on_create), this);
  signals_.connect(view_.get(), "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                   this);
  signals_.connect(view_.get(), "load-failed", G_CALLBACK(on_load_failed), this);
  signals_.connect(view_.get(), "load-failed-with-tls-errors", G_CALLBACK(on_load_failed_tls),
                   this);
}

WebWindow::~WebWindow() {
  signals_.disconnect_all();
  if (css_)
    gtk_style_context_remove_provider_for_screen(gtk_widget_get_screen(window_.get()),
                                                 GTK_STYLE_PROVIDER(css_.get()));
  // Harmless when the window is already being destroyed.
  if (window_) gtk_widget_destroy(window_.get());
}

void WebWindow::load(const std::string& uri) { webkit_web_view_load_uri(view(), uri.c_str()); }

void WebWindow::eval(std::string_view script) { compat::evaluate_script(view(), script); }

void WebWindow::unminimize() { gtk_window_deiconify(window()); }

void WebWindow::show() {
  gtk_widget_show(window_.get());
  gtk_window_present(window());
}

void WebWindow::focus() { gtk_window_present_with_time(window(), gtk_get_current_event_time()); }

bool WebWindow::visible_to_user() const {
  if (!gtk_widget_get_visible(window_.get())) return false;
  GdkWindow* native = gtk_widget_get_window(window_.get());
  if (!native) return false;
  return (gdk_window_get_state(native) &
          (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) == 0;
}

void WebWindow::minimize() { gtk_window_iconify(window()); }

void WebWindow::toggle_maximized() {
  if (gtk_window_is_maximized(window()))
    gtk_window_unmaximize(window());
  else
    gtk_window_maximize(window());
}

void WebWindow::toggle_fullscreen() {
  if (state_ & GDK_WINDOW_STATE_FULLSCREEN)
    gtk_window_unfullscreen(window());
  else
    gtk_window_fullscreen(window());
}

void WebWindow::close() { gtk_window_close(window()); }

void WebWindow::editing_command(const char* command) {
  webkit_web_view_execute_editing_command(view(), command);
}

// ------------------------------------------------------------ signal handlers

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  w->delegate_.window_close_requested(w->id_);
  return FALSE;  // the window closes; a close request cannot be refused
}

void WebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  // The delegate may delete `w`: nothing of it is touched afterwards.
  w->delegate_.window_destroyed(w->id_);
}

void WebWindow::on_active(GObject*, GParamSpec*, gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  bool active = gtk_window_is_active(w->window());
  if (active == w->active_) return;
  w->active_ = active;
  w->delegate_.window_focus(w->id_, active);
}

gboolean WebWindow::on_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  static_cast<WebWindow*>(self)->state_ = event->new_window_state;
  return FALSE;
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self) {
  // A page's request for a new window is judged once, where the new view
  // would be made ("create"); asking here as well would ask twice.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* w = static_cast<WebWindow*>(self);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (w->delegate_.window_navigation(w->id_, uri ? uri : "")) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* WebWindow::on_create(WebKitWebView* view, WebKitNavigationAction* action,
                                gpointer self) {
  auto* w = static_cast<WebWindow*>(self);
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (w->delegate_.window_new_window(w->id_, uri ? uri : "") == PopupDecision::deny)
    return nullptr;  // no view: the engine makes no window
  return open_popup_view(view);
}

gboolean WebWindow::on_web_process_terminated(WebKitWebView*,
                                              WebKitWebProcessTerminationReason reason,
                                              gpointer) {
  diagnostic_line(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                      ? "the web view's content process ended: it exceeded its memory limit"
                      : "the web view's content process ended");
  return FALSE;
}

// ------------------------------------------------------------ failed loads

namespace {

// The engine's error by its name; what it means is decided by load_failure.
LoadError load_error_of(const GError* error) {
  if (!error) return LoadError::none;
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
    return LoadError::cancelled;
  if (g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    return LoadError::interrupted_by_policy;
  if (g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD))
    return LoadError::handled_by_plugin;
  if (error->domain == G_RESOLVER_ERROR) return LoadError::name_not_resolved;
  if (error->domain == G_TLS_ERROR) return LoadError::tls;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_NETWORK_UNREACHABLE: return LoadError::network_unreachable;
      case G_IO_ERROR_HOST_UNREACHABLE: return LoadError::host_unreachable;
      case G_IO_ERROR_HOST_NOT_FOUND: return LoadError::host_not_found;
      case G_IO_ERROR_CONNECTION_REFUSED: return LoadError::connection_refused;
      case G_IO_ERROR_TIMED_OUT: return LoadError::timed_out;
      default: break;
    }
  }
  return LoadError::other;
}

}  // namespace

void WebWindow::show_failure(const char* uri, const GError* error) {
  auto failure = load_failure(load_error_of(error));
  if (!failure || !uri) return;
  std::string html = failure_page_html(*failure, uri, error ? error->message : "", failure_look_);
  // Shown in place of the failed page: the view's address stays the failed
  // one, and a reload asks for it again. The engine's own page (dark text
  // on the dark window) is not shown.
  webkit_web_view_load_alternate_html(view(), html.c_str(), uri, uri);
}

gboolean WebWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                   gpointer self) {
  static_cast<WebWindow*>(self)->show_failure(uri, error);
  return TRUE;
}

gboolean WebWindow::on_load_failed_tls(WebKitWebView*, gchar* uri, GTlsCertificate*,
                                       GTlsCertificateFlags, gpointer self) {
  GErrorPtr error(g_error_new_literal(G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE,
                                      "the certificate could not be verified"));
  static_cast<WebWindow*>(self)->show_failure(uri, error.get());
  return TRUE;
}

}  // namespace murravine::platform::gtk
