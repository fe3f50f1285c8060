// The menu bar widget of one window, made from the planned menus.
#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "platform/core/window.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/menu_plan.h"

namespace murravine::platform::gtk {

// Told when an item of a window's menu bar is activated.
class MenuActivation {
 public:
  virtual ~MenuActivation() = default;
  virtual void menu_item_activated(WindowId window, const PlannedItem& item) = 0;
};

struct MenuBarWidget {
  GObjectPtr<GtkWidget> bar;
  // The window must add this group for the bound accelerators to work.
  GObjectPtr<GtkAccelGroup> accelerators;
};

// Each window gets its own widgets: a widget has one parent, and the
// window-related items act on the window whose menu bar they are in.
MenuBarWidget build_menu_bar(const std::vector<PlannedMenu>& menus, MenuActivation& target,
                             WindowId window);

}  // namespace murravine::platform::gtk
