#include "platform/gtk/uri_opener.h"

#include <gdk/gdk.h>
#include <gio/gio.h>

#include "platform/gtk/gobject_ptr.h"

namespace murravine::platform::gtk {

std::expected<void, std::string> open_with_default_handler(std::string_view uri) {
  std::string text(uri);
  // With a display, the launch carries startup notification, so the
  // handler's window may take the focus.
  GObjectPtr<GAppLaunchContext> context;
  if (GdkDisplay* display = gdk_display_get_default())
    context = GObjectPtr<GAppLaunchContext>::adopt(
        G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
  GErrorOut error;
  if (!g_app_info_launch_default_for_uri(text.c_str(), context.get(), error.out()))
    return std::unexpected(std::string(error ? error.message() : "no handler for this URI"));
  return {};
}

}  // namespace murravine::platform::gtk
