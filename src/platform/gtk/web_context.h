// The web engine's context for every window of the application: website
// data kept across launches the way a browser profile keeps it.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "platform/gtk/gobject_ptr.h"

namespace murravine::platform::gtk {

// A context whose website data lives in the user's data and cache
// directories under `identifier` (see website_data_dirs.h), with cookies in
// a database there: a sign-in outlives the process, session cookies do not.
// When the directories cannot be made, the context keeps its data in memory
// for this run and a diagnostic line says why.
GObjectPtr<WebKitWebContext> make_web_context(const std::string& identifier);

}  // namespace murravine::platform::gtk
