/*
 * Hooks the context's download-started signal and, for each download, attaches a DownloadState to
 * the download object. It then connects that download's destination, failure and finish signals to
 * the delegate. GObject frees the state along with the download object, so the raw pointer handed
 * to the three handlers stays valid while they can fire.
 */
#include "platform/gtk/downloads.h"

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/webkit_compat.h"

namespace murravine::platform::gtk {
namespace {

// One download's bookkeeping; it lives as long as the download object.
struct DownloadState {
  DownloadDelegate* delegate;
  WindowId window;
  bool failed = false;
};

constexpr char kStateKey[] = "murravine-download-state";

std::string request_uri(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer data) {
  auto* state = static_cast<DownloadState*>(data);
  std::string proposed = proposed_download_path(suggested ? suggested : "");
  std::string destination = proposed;
  // Returning TRUE after cancelling tells WebKit the decision is handled, so it picks no
  // destination of its own.
  if (!state->delegate->download_requested(state->window, request_uri(download), destination)) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // Unchanged: the engine's own choice, which is the same place.
  if (destination == proposed) return FALSE;
  // A changed path is set on the download, and TRUE stops the engine from choosing another.
  compat::set_download_destination_path(download, destination);
  return TRUE;
}

void on_failed(WebKitDownload*, GError*, gpointer data) {
  static_cast<DownloadState*>(data)->failed = true;
}

void on_finished(WebKitDownload* download, gpointer data) {
  auto* state = static_cast<DownloadState*>(data);
  std::optional<std::string> path;
  // The flag set by on_failed decides the reported success and whether any path is reported; an
  // empty destination also leaves the path unset.
  if (!state->failed) {
    std::string destination = compat::download_destination_path(download);
    if (!destination.empty()) path = std::move(destination);
  }
  state->delegate->download_finished(state->window, request_uri(download), std::move(path),
                                     !state->failed);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* delegate = static_cast<DownloadDelegate*>(data);
  // The window is looked up once, when the download starts; a view that is none of ours gives
  // window 0, which reaches the delegate unchanged.
  auto* state = new DownloadState{delegate, delegate->download_window(
                                                webkit_download_get_web_view(download))};
  g_object_set_data_full(G_OBJECT(download), kStateKey, state,
                         [](gpointer p) { delete static_cast<DownloadState*>(p); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), state);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), state);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), state);
}

}  // namespace

void watch_downloads(WebKitWebContext* context, DownloadDelegate& delegate) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &delegate);
}

std::string proposed_download_path(std::string_view suggested_filename) {
  const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (!dir) dir = g_get_home_dir();
  std::string suggested(suggested_filename);
  // Only the last part of the server's name is kept, so "a/b/report.pdf" becomes report.pdf inside
  // the download directory; an empty name becomes download.
  GCharPtr base(g_path_get_basename(suggested.empty() ? "download" : suggested.c_str()));
  std::string name = base ? base.get() : "download";
  // "/" and "." are what g_path_get_basename makes of names it cannot use.
  if (name == "/" || name == "." || name == "..") name = "download";
  GCharPtr path(g_build_filename(dir, name.c_str(), nullptr));
  return path.get();
}

}  // namespace murravine::platform::gtk
