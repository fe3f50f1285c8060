// The differences between the WebKitGTK releases that the backend builds
// against, in one place. Everything else calls these and stays free of
// version checks.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "platform/gtk/gobject_ptr.h"

namespace murravine::platform::gtk::compat {

// Runs `script` in the page's main world and forgets the result.
inline void evaluate_script(WebKitWebView* view, std::string_view script) {
#if WEBKIT_CHECK_VERSION(2, 40, 0)
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
#else
  std::string text(script);
  webkit_web_view_run_javascript(view, text.c_str(), nullptr, nullptr, nullptr);
#endif
}

// Answers a local-content request with `body` as `content_type` and the
// HTTP status `status`. Releases that cannot set a status answer a missing
// asset with an error instead, which the web view shows as a failed load.
inline void finish_scheme_request(WebKitURISchemeRequest* request, GBytes* body,
                                  const char* content_type, int status, const char* reason) {
  GObjectPtr<GInputStream> stream =
      GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body));
#if WEBKIT_CHECK_VERSION(2, 36, 0)
  auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), reason);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
#else
  if (status >= 400) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, reason));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  webkit_uri_scheme_request_finish(request, stream.get(),
                                   static_cast<gint64>(g_bytes_get_size(body)), content_type);
#endif
}

// Download destinations are file URIs in the GTK 3 API (the GTK 4 API takes
// plain paths). These two convert at the boundary.
inline std::string download_destination_path(WebKitDownload* download) {
  const char* destination = webkit_download_get_destination(download);
  if (!destination) return {};
  if (g_str_has_prefix(destination, "file:")) {
    GCharPtr path(g_filename_from_uri(destination, nullptr, nullptr));
    return path ? std::string(path.get()) : std::string();
  }
  return destination;
}

inline void set_download_destination_path(WebKitDownload* download, const std::string& path) {
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  if (uri) webkit_download_set_destination(download, uri.get());
}

}  // namespace murravine::platform::gtk::compat
