/*
 * Turns the model's menu bar into a plan for this desktop. plan_menu_bar walks each submenu:
 * custom items get their keys in the toolkit's syntax through toolkit_accelerator and key_name,
 * and standard items that shown_on_this_desktop keeps go to plan_standard. plan_standard fills in
 * the text and key from standard_item_text and standard_item_accelerator. Separators are then
 * pruned so that none leads, trails or repeats, and menus left empty are dropped.
 */
#include "platform/gtk/menu_plan.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <variant>

namespace murravine::platform::gtk {
namespace {

// Each char goes through unsigned char, since std::tolower is undefined for negative values other
// than EOF.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Key names of the model's accelerator syntax -> the toolkit's key names.
std::string key_name(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 26> named{{
      {"space", "space"},       {"tab", "Tab"},
      {"enter", "Return"},      {"escape", "Escape"},
      {"backspace", "BackSpace"}, {"delete", "Delete"},
      {"home", "Home"},         {"end", "End"},
      {"pageup", "Page_Up"},    {"pagedown", "Page_Down"},
      {"up", "Up"},             {"down", "Down"},
      {"left", "Left"},         {"right", "Right"},
      {"plus", "plus"},         {"`", "grave"},
      {"-", "minus"},           {"=", "equal"},
      {"[", "bracketleft"},     {"]", "bracketright"},
      {"\\", "backslash"},      {";", "semicolon"},
      {"'", "apostrophe"},      {",", "comma"},
      {".", "period"},          {"/", "slash"},
  }};
  // A single letter or digit passes through lowercased: "K" gives "k".
  if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0])))
    return lower(key);
  // Names match regardless of case: "PageUp" gives "Page_Up".
  std::string k = lower(key);
  for (const auto& [model, toolkit] : named)
    if (k == model) return std::string(toolkit);
  // Function keys: "F1" .. "F24".
  if (k.size() >= 2 && k[0] == 'f' &&
      std::all_of(k.begin() + 1, k.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
    // "F11" was lowered to "f11" above; the capital is put back here.
    k[0] = 'F';
    return k;
  }
  // An unknown name yields empty, which toolkit_accelerator turns into no accelerator at all
  // rather than bare modifiers.
  return {};
}

PlannedItem plan_standard(const StandardMenuItem& item, std::string_view product) {
  PlannedItem planned;
  // The default PlannedItem already has the separator kind.
  if (item.kind == StandardItem::separator) return planned;
  planned.kind = PlannedItem::Kind::standard;
  planned.standard = item.kind;
  // Text the model supplies wins over the desktop's default.
  planned.text = item.text ? *item.text : standard_item_text(item.kind, product);
  planned.accelerator = std::string(standard_item_accelerator(item.kind));
  switch (item.kind) {
    // Editing keys reach the web view directly; a page may handle them.
    case StandardItem::undo:
    case StandardItem::redo:
    case StandardItem::cut:
    case StandardItem::copy:
    case StandardItem::paste:
    case StandardItem::select_all:
      // The key still appears in the menu label, but it is not bound.
      planned.bind_accelerator = false;
      break;
    default:
      // Only kinds that have a key bind it. Quit, close window and full screen do; About and
      // Minimize have none.
      planned.bind_accelerator = !planned.accelerator.empty();
  }
  planned.about = item.about;
  return planned;
}

}  // namespace

// The default case covers separator and every kind not listed.
bool shown_on_this_desktop(StandardItem kind) {
  switch (kind) {
    case StandardItem::services:
    case StandardItem::hide:
    case StandardItem::hide_others:
    case StandardItem::show_all:
      return false;
    default:
      return true;
  }
}

std::string standard_item_text(StandardItem kind, std::string_view product) {
  std::string name(product);
  switch (kind) {
    case StandardItem::separator: return {};
    case StandardItem::about: return "About " + name;
    case StandardItem::services: return "Services";
    case StandardItem::hide: return "Hide " + name;
    case StandardItem::hide_others: return "Hide Others";
    case StandardItem::show_all: return "Show All";
    case StandardItem::quit: return "Quit " + name;
    case StandardItem::undo: return "Undo";
    case StandardItem::redo: return "Redo";
    case StandardItem::cut: return "Cut";
    case StandardItem::copy: return "Copy";
    case StandardItem::paste: return "Paste";
    case StandardItem::select_all: return "Select All";
    case StandardItem::fullscreen: return "Toggle Full Screen";
    case StandardItem::minimize: return "Minimize";
    case StandardItem::maximize: return "Maximize";
    case StandardItem::close_window: return "Close Window";
  }
  // Reached only for a value outside the listed enumerators.
  return {};
}

std::string_view standard_item_accelerator(StandardItem kind) {
  switch (kind) {
    case StandardItem::quit: return "<Primary>q";
    case StandardItem::undo: return "<Primary>z";
    case StandardItem::redo: return "<Primary><Shift>z";
    case StandardItem::cut: return "<Primary>x";
    case StandardItem::copy: return "<Primary>c";
    case StandardItem::paste: return "<Primary>v";
    case StandardItem::select_all: return "<Primary>a";
    case StandardItem::fullscreen: return "F11";
    case StandardItem::close_window: return "<Primary>w";
    default: return {};
  }
}

std::string toolkit_accelerator(const Accelerator& accelerator) {
  std::string key = key_name(accelerator.key);
  if (key.empty()) return {};
  std::string out;
  // Modifiers are emitted in a fixed order. Primary and Shift with key "H" give
  // "<Primary><Shift>h".
  if (accelerator.primary) out += "<Primary>";
  if (accelerator.shift) out += "<Shift>";
  if (accelerator.alt) out += "<Alt>";
  return out + key;
}

std::vector<PlannedMenu> plan_menu_bar(const MenuBar& bar, std::string_view product) {
  std::vector<PlannedMenu> menus;
  for (const Submenu& submenu : bar.submenus()) {
    PlannedMenu menu{submenu.title(), {}};
    for (const MenuItem& item : submenu.items()) {
      PlannedItem planned;
      if (const auto* custom = std::get_if<CustomMenuItem>(&item)) {
        planned.kind = PlannedItem::Kind::custom;
        planned.id = custom->id;
        planned.text = custom->text;
        // A key with no name here leaves the accelerator empty, so nothing is bound.
        if (custom->accelerator) planned.accelerator = toolkit_accelerator(*custom->accelerator);
        planned.bind_accelerator = !planned.accelerator.empty();
      } else {
        const auto& standard = std::get<StandardMenuItem>(item);
        // Hidden items are skipped before the separator checks. In [hide, separator, quit], the
        // separator ends up leading and is dropped.
        if (!shown_on_this_desktop(standard.kind)) continue;
        planned = plan_standard(standard, product);
      }
      bool separator = planned.kind == PlannedItem::Kind::separator;
      // A separator is dropped when it would come first or follow another one.
      if (separator && (menu.items.empty() ||
                        menu.items.back().kind == PlannedItem::Kind::separator))
        continue;
      menu.items.push_back(std::move(planned));
    }
    // Trailing separators are removed only after the whole submenu has been seen.
    while (!menu.items.empty() && menu.items.back().kind == PlannedItem::Kind::separator)
      menu.items.pop_back();
    // A menu made only of macOS-only items ends up empty and is left out of the bar.
    if (!menu.items.empty()) menus.push_back(std::move(menu));
  }
  return menus;
}

}  // namespace murravine::platform::gtk
