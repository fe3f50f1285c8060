#include "platform/gtk/gtk_backend.h"

#include <glib-unix.h>

#include <csignal>
#include <utility>

#include "platform/core/diagnostics.h"
#include "platform/gtk/about_dialog.h"
#include "platform/gtk/command_line.h"
#include "platform/core/local_content.h"
#include "platform/gtk/local_content_handler.h"
#include "platform/gtk/message_dialog.h"
#include "platform/gtk/uri_opener.h"
#include "platform/gtk/make_backend.h"
#include "platform/gtk/web_context.h"

namespace murravine::platform {

std::unique_ptr<Backend> make_gtk_backend() { return std::make_unique<gtk::GtkBackend>(); }

}  // namespace murravine::platform

namespace murravine::platform::gtk {
namespace {

using Result = std::expected<void, std::string>;

std::unexpected<std::string> no_window(WindowId id) {
  return std::unexpected("no window with id " + std::to_string(id));
}

}  // namespace

GtkBackend::~GtkBackend() {
  // The host is going away with the application: nothing is reported from
  // here on, and tasks still queued are dropped.
  host_ = nullptr;
  tasks_.close();
  while (g_source_remove_by_user_data(this)) {
  }
  windows_.clear();
}

BackendHost* GtkBackend::live_host() const { return running_ ? host_ : nullptr; }

Result GtkBackend::init(BackendHost& host, const BackendSetup& setup) {
  host_ = &host;
  setup_ = setup;
  main_thread_ = std::this_thread::get_id();
  if (!g_application_id_is_valid(setup.identifier.c_str()))
    return std::unexpected("\"" + setup.identifier + "\" is not a valid application id");
  // One name everywhere: the bus name, the program name and the window
  // class all equal the identifier, which is also the desktop entry's name.
  // The desktop matches windows to the entry by it.
  g_set_prgname(setup.identifier.c_str());
  if (!setup.product_name.empty()) g_set_application_name(setup.product_name.c_str());

  app_ = GObjectPtr<GtkApplication>::adopt(
      gtk_application_new(setup.identifier.c_str(), G_APPLICATION_HANDLES_OPEN));
  g_signal_connect(app_.get(), "startup", G_CALLBACK(on_startup), this);
  g_signal_connect(app_.get(), "activate", G_CALLBACK(on_activate), this);
  g_signal_connect(app_.get(), "open", G_CALLBACK(on_open), this);
  return {};
}

Result GtkBackend::set_menu(const MenuBar& menu) {
  // Kept until windows exist; each window gets its own bar.
  menus_ = plan_menu_bar(menu, setup_.product_name);
  return {};
}

int GtkBackend::run() {
  if (quitting_) return exit_code_;  // quit before the loop ever ran
  GApplication* app = G_APPLICATION(app_.get());

  std::vector<std::string> args = process_arguments(setup_.identifier);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // Without a session bus the application runs on its own rather than not
  // at all. (GLib already does that when there is no bus; this covers a bus
  // that refuses the name.)
  GErrorOut error;
  if (!g_application_register(app, nullptr, error.out())) {
    diagnostic_line(std::string("running as a separate instance: ") + error.message());
    g_application_set_flags(app, GApplicationFlags(G_APPLICATION_HANDLES_OPEN |
                                                   G_APPLICATION_NON_UNIQUE));
  }

  // Ctrl+C in the terminal and the session's SIGTERM end the loop the same
  // way as Quit.
  for (int signal : {SIGINT, SIGTERM})
    signal_sources_.push_back(g_unix_signal_add(signal, on_quit_signal, this));

  running_ = true;
  int status = g_application_run(app, static_cast<int>(args.size()), argv.data());
  running_ = false;

  tasks_.close();
  for (guint id : std::exchange(signal_sources_, {})) g_source_remove(id);
  // A launch that handed over to the running instance never started: its
  // status is GLib's.
  return quitting_ ? exit_code_ : status;
}

void GtkBackend::quit(int code) {
  if (quitting_) return;
  quitting_ = true;
  exit_code_ = code;
  if (BackendHost* host = live_host()) host->backend_exit_requested(code);
  if (running_) g_application_quit(G_APPLICATION(app_.get()));
}

bool GtkBackend::post(std::function<void()> task) {
  switch (tasks_.push(std::move(task))) {
    case TaskQueue::Push::rejected:
      return false;
    case TaskQueue::Push::queued:
      return true;
    case TaskQueue::Push::queued_wake:
      // Attaching a source from any thread wakes the main context.
      g_idle_add_full(G_PRIORITY_DEFAULT, on_tasks, this, nullptr);
      return true;
  }
  return false;
}

bool GtkBackend::on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

gboolean GtkBackend::on_tasks(gpointer self) {
  for (auto& task : static_cast<GtkBackend*>(self)->tasks_.take_all()) task();
  return G_SOURCE_REMOVE;
}

gboolean GtkBackend::on_quit_signal(gpointer self) {
  static_cast<GtkBackend*>(self)->quit(0);
  return G_SOURCE_CONTINUE;
}

// ------------------------------------------------------------ application

void GtkBackend::on_startup(GApplication*, gpointer self) {
  static_cast<GtkBackend*>(self)->started();
}

void GtkBackend::started() {
  // Only the primary instance gets here, with the toolkit initialised.
  started_ = true;
  // The window class as well; set after the toolkit's start-up, which
  // derives its own (capitalised) one from the program name.
  gdk_set_program_class(setup_.identifier.c_str());
  // The loop runs until quit(), also between windows: the application ends
  // when its last window closes (see window_destroyed), not when the
  // toolkit counts no window.
  g_application_hold(G_APPLICATION(app_.get()));

  const Image& icon = setup_.window_icon;
  if (icon.width > 0 && icon.height > 0 &&
      icon.rgba.size() == std::size_t{icon.width} * icon.height * 4) {
    // The pixels are constant data of the program: no copy is needed.
    icon_ = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
        icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
        static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr));
    gtk_window_set_default_icon(icon_.get());
  }

  WebContext made = make_web_context(setup_.identifier, setup_.product_name);
  web_context_ = std::move(made.context);
  context_ = web_context_.get();
  // Once per start, over the window this start opens: the activation that
  // makes it runs before the loop takes posted tasks. Never waited for.
  if (made.notice)
    post([this, notice = std::move(*made.notice)] { show_message(notice, [](bool) {}); });
  if (!setup_.local_scheme.empty())
    register_local_content(context_, setup_.local_scheme, setup_.assets);
  watch_downloads(context_, *this);
}

void GtkBackend::on_activate(GApplication*, gpointer self) {
  static_cast<GtkBackend*>(self)->activated({}, false);
}

void GtkBackend::on_open(GApplication*, GFile** files, gint count, gchar*, gpointer self) {
  std::vector<std::string> urls;
  for (gint i = 0; i < count; ++i) {
    GCharPtr uri(g_file_get_uri(files[i]));
    if (uri) urls.emplace_back(uri.get());
  }
  static_cast<GtkBackend*>(self)->activated(std::move(urls), true);
}

void GtkBackend::activated(std::vector<std::string> urls, bool opened) {
  BackendHost* host = live_host();
  if (!host) return;
  if (!ready_sent_) {
    ready_sent_ = true;
    host->backend_ready(std::move(urls));
  } else if (opened) {
    host->backend_opened(std::move(urls));
  } else {
    // Launching a running application asks for it as a click on its icon
    // does: its windows come to the front, also when they are on screen but
    // covered. Windows that are minimised or hidden are the application's
    // to bring back, so the flag is taken before anything moves.
    bool visible = any_window_visible();
    bring_visible_windows_forward();
    host->backend_reopen(visible);
  }
}

void GtkBackend::bring_visible_windows_forward() {
  for (const auto& [id, window] : windows_)
    if (window->visible_to_user()) window->focus();
}

bool GtkBackend::any_window_visible() const {
  for (const auto& [id, window] : windows_)
    if (window->visible_to_user()) return true;
  return false;
}

// ------------------------------------------------------------ windows

WebWindow* GtkBackend::find(WindowId id) const {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : it->second.get();
}

std::expected<WindowId, std::string> GtkBackend::create_window(const WindowConfig& config) {
  if (!started_ || !running_)
    return std::unexpected(std::string("the event loop is not running"));
  WindowId id = next_id_++;
  WebWindowSetup setup;
  setup.application = app_.get();
  setup.context = context_;
  setup.id = id;
  setup.menus = &menus_;
  setup.local_start_uri = setup_.local_scheme + "://" + std::string(LOCAL_CONTENT_HOST) + "/";
  setup.product_name = setup_.product_name;
  windows_.emplace(id, WebWindow::create(setup, config, *this, *this));
  return id;
}

Result GtkBackend::load_url(WindowId id, const url::Url& url) {
  WebWindow* window = find(id);
  if (!window) return no_window(id);
  window->load(url.href());
  return {};
}

Result GtkBackend::eval_script(WindowId id, std::string_view script) {
  WebWindow* window = find(id);
  if (!window) return no_window(id);
  window->eval(script);
  return {};
}

Result GtkBackend::unminimize(WindowId id) {
  WebWindow* window = find(id);
  if (!window) return no_window(id);
  window->unminimize();
  return {};
}

Result GtkBackend::show(WindowId id) {
  WebWindow* window = find(id);
  if (!window) return no_window(id);
  window->show();
  return {};
}

Result GtkBackend::focus(WindowId id) {
  WebWindow* window = find(id);
  if (!window) return no_window(id);
  window->focus();
  return {};
}

void GtkBackend::window_focus(WindowId id, bool focused) {
  if (BackendHost* host = live_host()) host->backend_window_focus(id, focused);
}

void GtkBackend::window_close_requested(WindowId id) {
  if (BackendHost* host = live_host()) host->backend_window_close_requested(id);
}

void GtkBackend::window_destroyed(WindowId id) {
  auto it = windows_.find(id);
  if (it == windows_.end()) return;
  // Out of the table before anyone hears of it: a hook that asks for the
  // window already finds it gone. Freed when this returns.
  std::unique_ptr<WebWindow> gone = std::move(it->second);
  windows_.erase(it);
  if (BackendHost* host = live_host()) host->backend_window_destroyed(id);
  // A desktop application on Linux ends with its last window.
  if (windows_.empty()) quit(0);
}

bool GtkBackend::window_navigation(WindowId id, std::string_view uri) {
  BackendHost* host = live_host();
  return host ? host->backend_navigation(id, uri) : true;
}

PopupDecision GtkBackend::window_new_window(WindowId id, std::string_view uri) {
  BackendHost* host = live_host();
  // The engine reports no features before it has made the new view; the
  // request is judged by its URL.
  return host ? host->backend_new_window(id, uri, WindowFeatures{}) : PopupDecision::deny;
}

// ------------------------------------------------------------ menus

void GtkBackend::menu_item_activated(WindowId id, const PlannedItem& item) {
  if (item.kind == PlannedItem::Kind::custom) {
    if (BackendHost* host = live_host()) host->backend_menu(item.id);
    return;
  }
  WebWindow* window = find(id);
  switch (item.standard) {
    case StandardItem::about:
      show_about_dialog(window ? window->window() : nullptr, item.about.value_or(AboutMetadata{}),
                        setup_.product_name, icon_.get());
      return;
    case StandardItem::quit:
      quit(0);
      return;
    default:
      break;
  }
  if (!window) return;
  switch (item.standard) {
    case StandardItem::undo: window->editing_command(WEBKIT_EDITING_COMMAND_UNDO); break;
    case StandardItem::redo: window->editing_command(WEBKIT_EDITING_COMMAND_REDO); break;
    case StandardItem::cut: window->editing_command(WEBKIT_EDITING_COMMAND_CUT); break;
    case StandardItem::copy: window->editing_command(WEBKIT_EDITING_COMMAND_COPY); break;
    case StandardItem::paste: window->editing_command(WEBKIT_EDITING_COMMAND_PASTE); break;
    case StandardItem::select_all: window->editing_command(WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
    case StandardItem::fullscreen: window->toggle_fullscreen(); break;
    case StandardItem::minimize: window->minimize(); break;
    case StandardItem::maximize: window->toggle_maximized(); break;
    case StandardItem::close_window: window->close(); break;
    default: break;  // not shown on this desktop
  }
}

// ------------------------------------------------------------ downloads

WindowId GtkBackend::download_window(WebKitWebView* view) {
  for (const auto& [id, window] : windows_)
    if (window->view() == view) return id;
  return 0;
}

bool GtkBackend::download_requested(WindowId id, std::string_view uri, std::string& destination) {
  BackendHost* host = live_host();
  return host ? host->backend_download_requested(id, uri, destination) : true;
}

void GtkBackend::download_finished(WindowId id, std::string_view uri,
                                   std::optional<std::string> path, bool success) {
  if (BackendHost* host = live_host())
    host->backend_download_finished(id, uri, std::move(path), success);
}

// ------------------------------------------------------------ desktop

Result GtkBackend::open_uri(std::string_view uri) { return open_with_default_handler(uri); }

void GtkBackend::show_message(const MessageRequest& request, std::function<void(bool)> answer) {
  if (!started_) {
    // Asked for before the toolkit is up (during the build): shown once the
    // loop runs, or answered "no" when it never does.
    post([this, request, answer = std::move(answer)]() mutable {
      if (started_) show_message(request, std::move(answer));
    });
    return;
  }
  GtkWindow* parent = gtk_application_get_active_window(app_.get());
  show_message_dialog(parent, request, std::move(answer));
}

}  // namespace murravine::platform::gtk
