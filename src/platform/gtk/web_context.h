// The web engine's context for every window of the application: website
// data kept across launches the way a browser profile keeps it.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "platform/core/backend.h"
#include "platform/gtk/gobject_ptr.h"

namespace murravine::platform::gtk {

struct WebContext {
  GObjectPtr<WebKitWebContext> context;
  // What the user must be told once the application's window is up: their
  // website data is not kept, why, and how to fix it.
  std::optional<MessageRequest> notice;
};

// A context whose website data lives in the user's data and cache
// directories under `identifier` (see website_data_dirs.h), with cookies in
// a database there: a sign-in outlives the process, session cookies do not.
// When the data directory cannot be used, the context keeps its data in
// memory for this run; when the cache directory cannot be used, the HTTP
// cache is off. Either way a diagnostic line says why.
WebContext make_web_context(const std::string& identifier, const std::string& product_name);

}  // namespace murravine::platform::gtk
