// The About item's window.
#pragma once

#include <gtk/gtk.h>

#include <string_view>

#include "platform/core/menu.h"

namespace murravine::platform::gtk {

// Shows the application's name, version and website from `about` (the
// product name when it has no name), with `logo` when there is one.
void show_about_dialog(GtkWindow* parent, const AboutMetadata& about, std::string_view product,
                       GdkPixbuf* logo);

}  // namespace murravine::platform::gtk
