// What the menu bar looks like on this desktop: the model's items less
// those that mean nothing here, with the desktop's texts and accelerators.
// No toolkit here; the widgets are made from the plan elsewhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/menu.h"

namespace murravine::platform::gtk {

struct PlannedItem {
  enum class Kind { custom, standard, separator };
  Kind kind = Kind::separator;
  std::string id;                                  // custom items
  StandardItem standard = StandardItem::separator;  // standard items
  std::string text;
  // In the toolkit's accelerator syntax ("<Primary><Shift>h"); empty: none.
  std::string accelerator;
  // False when the key is only shown: the web view handles it itself, and
  // binding it would take the key away from the page.
  bool bind_accelerator = false;
  std::optional<AboutMetadata> about;
};

struct PlannedMenu {
  std::string title;
  std::vector<PlannedItem> items;
};

// Whether a standard item does anything on this desktop. Services, Hide,
// Hide Others and Show All belong to the macOS application menu.
bool shown_on_this_desktop(StandardItem kind);

// The desktop's default text of a standard item, naming `product` where the
// item names the application ("Quit " and the product).
std::string standard_item_text(StandardItem kind, std::string_view product);

// The accelerator in the toolkit's syntax: "CmdOrCtrl+Shift+H" becomes
// "<Primary><Shift>h". Empty when the key has no name here.
std::string toolkit_accelerator(const Accelerator& accelerator);

// The conventional key of a standard item on this desktop ("<Primary>q" for
// Quit), empty when it has none.
std::string_view standard_item_accelerator(StandardItem kind);

// The whole bar. Items that are not shown are left out, and separators that
// would then lead, trail or follow one another are dropped; a menu left
// without items is dropped too.
std::vector<PlannedMenu> plan_menu_bar(const MenuBar& bar, std::string_view product);

}  // namespace murravine::platform::gtk
