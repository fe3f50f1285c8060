// A page's new window, when nothing denied it: a plain window of the
// backend's own that the application's windows do not include.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace murravine::platform::gtk {

// Makes the view that the engine asked for on behalf of `opener` (sharing
// its process, settings and user agent, so the page keeps its opener), in a
// window of its own that appears when the page is ready and goes when the
// page closes it.
GtkWidget* open_popup_view(WebKitWebView* opener);

}  // namespace murravine::platform::gtk
