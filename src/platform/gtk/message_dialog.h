// Message boxes: presented at once, answered later through a callback, so
// the main loop keeps running while a box is open.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "platform/core/backend.h"

namespace murravine::platform::gtk {

// Shows `request` over `parent` (may be null). `answer` is called exactly
// once: true for the first custom button (or OK), false for anything else,
// including closing the box or the box going away with its parent (at the
// moment it is destroyed, whoever still holds a reference to it).
void show_message_dialog(GtkWindow* parent, const MessageRequest& request,
                         std::function<void(bool)> answer);

}  // namespace murravine::platform::gtk
