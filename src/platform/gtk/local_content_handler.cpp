/*
 * Serves the application's bundled assets to the web engine under a custom URI scheme.
 * register_local_content installs answer as the scheme's handler, with the asset provider as its
 * data, and marks the scheme secure and local. answer looks each request's path up in the provider
 * and replies with the asset's bytes and type, or with a plain-text 404.
 */
#include "platform/gtk/local_content_handler.h"

#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/local_content_path.h"
#include "platform/gtk/webkit_compat.h"

namespace murravine::platform::gtk {
namespace {

constexpr char kNotFound[] = "Not Found";

void free_bytes(gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }

void answer(WebKitURISchemeRequest* request, gpointer data) {
  const auto* assets = static_cast<const AssetProvider*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (auto found = find_local_asset(assets, path ? path : "")) {
    // The bytes move into the response as they are; GLib frees them with it.
    auto* owned = new std::vector<std::uint8_t>(std::move(found->bytes));
    GBytesPtr body(g_bytes_new_with_free_func(owned->data(), owned->size(), free_bytes, owned));
    std::string type(found->content_type);
    compat::finish_scheme_request(request, body.get(), type.c_str(), 200, "OK");
    return;
  }
  // Static bytes, not copied; the size leaves out the terminating null.
  GBytesPtr body(g_bytes_new_static(kNotFound, sizeof kNotFound - 1));
  compat::finish_scheme_request(request, body.get(), "text/plain", 404, kNotFound);
}

}  // namespace

void register_local_content(WebKitWebContext* context, const std::string& scheme,
                            const AssetProvider* assets) {
  // No destroy notify is passed, so the provider must outlive the handler's use. answer only reads
  // it through a const pointer.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer,
                                         const_cast<AssetProvider*>(assets), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_local(security, scheme.c_str());
}

}  // namespace murravine::platform::gtk
