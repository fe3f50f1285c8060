/*
 * Builds and checks the menu model. Accelerator::parse splits text on '+': every part but the last
 * is a modifier and the last is the key, and the first bad part becomes the error message. Submenu
 * collects custom and standard items, refusing an empty custom id or one repeated within it.
 * MenuBar::append then refuses a submenu whose custom ids already appear in an earlier submenu.
 * That keeps ids unique across the bar, so find's first match is the only one.
 */
#include "platform/core/menu.h"

#include <algorithm>
#include <cctype>

namespace murravine::platform {
namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A valid key is one letter, digit or listed punctuation character, or F1 to F24 in either case
// ("f12" gives 12). Otherwise it must be one of the named keys, compared in upper case, so
// "pageup" matches.
bool valid_key(std::string_view key) {
  if (key.size() == 1) return std::isalnum(static_cast<unsigned char>(key[0])) != 0 ||
                              std::string_view("`-=[]\\;',./").find(key[0]) != std::string_view::npos;
  // Only two or three characters reach this test, so "F100" is refused before any digit is read
  // and n cannot overflow. "F0" and "F25" fail the range check.
  if (key.size() >= 2 && key.size() <= 3 && (key[0] == 'F' || key[0] == 'f')) {
    int n = 0;
    for (char c : key.substr(1)) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
      n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= 24;
  }
  static constexpr std::string_view named[] = {"SPACE", "TAB",    "ENTER", "ESCAPE", "BACKSPACE",
                                               "DELETE", "HOME",  "END",   "PAGEUP", "PAGEDOWN",
                                               "UP",    "DOWN",   "LEFT",  "RIGHT",  "PLUS"};
  std::string u = upper(key);
  return std::find(std::begin(named), std::end(named), u) != std::end(named);
}

}  // namespace

std::expected<Accelerator, std::string> Accelerator::parse(std::string_view text) {
  Accelerator acc;
  acc.text = std::string(text);
  std::string_view rest = text;
  std::vector<std::string_view> parts;
  while (true) {
    // Every '+' splits, so "Ctrl+" and "Ctrl++" both end in an empty part and fail as having no
    // key. A plus key must be written "Plus".
    std::size_t plus = rest.find('+');
    if (plus == std::string_view::npos) {
      parts.push_back(rest);
      break;
    }
    parts.push_back(rest.substr(0, plus));
    rest.remove_prefix(plus + 1);
  }
  // An empty text gives a single empty part and also fails here.
  if (parts.empty() || parts.back().empty())
    return std::unexpected("invalid accelerator \"" + acc.text + "\": no key");
  // Modifiers match case-insensitively and may repeat. All the Cmd, Ctrl and Super spellings set
  // the same primary flag, so "Ctrl+A" and "Cmd+A" get equal flags and key. They still compare
  // unequal because operator== includes text.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string m = upper(parts[i]);
    if (m == "CMDORCTRL" || m == "COMMANDORCONTROL" || m == "CMD" || m == "COMMAND" ||
        m == "CTRL" || m == "CONTROL" || m == "SUPER")
      acc.primary = true;
    else if (m == "SHIFT")
      acc.shift = true;
    else if (m == "ALT" || m == "OPTION")
      acc.alt = true;
    else
      return std::unexpected("invalid accelerator \"" + acc.text + "\": unknown modifier \"" +
                             std::string(parts[i]) + "\"");
  }
  std::string_view key = parts.back();
  if (!valid_key(key))
    return std::unexpected("invalid accelerator \"" + acc.text + "\": unknown key \"" +
                           std::string(key) + "\"");
  // A single character is upper-cased ("r" becomes "R"), but longer keys keep their spelling, so
  // "f11" and "F11" remain different keys.
  acc.key = key.size() == 1 ? upper(key) : std::string(key);
  return acc;
}

std::string_view standard_item_name(StandardItem kind) {
  switch (kind) {
    case StandardItem::separator: return "separator";
    case StandardItem::about: return "about";
    case StandardItem::services: return "services";
    case StandardItem::hide: return "hide";
    case StandardItem::hide_others: return "hide_others";
    case StandardItem::show_all: return "show_all";
    case StandardItem::quit: return "quit";
    case StandardItem::undo: return "undo";
    case StandardItem::redo: return "redo";
    case StandardItem::cut: return "cut";
    case StandardItem::copy: return "copy";
    case StandardItem::paste: return "paste";
    case StandardItem::select_all: return "select_all";
    case StandardItem::fullscreen: return "fullscreen";
    case StandardItem::minimize: return "minimize";
    case StandardItem::maximize: return "maximize";
    case StandardItem::close_window: return "close_window";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return "unknown";
}

std::expected<void, std::string> Submenu::append_custom(std::string id, std::string text,
                                                        std::optional<std::string_view> accelerator) {
  if (id.empty()) return std::unexpected("menu item \"" + text + "\" has an empty id");
  // Repeats are checked only among this submenu's custom items; standard items carry no id.
  for (const MenuItem& item : items_)
    if (auto* custom = std::get_if<CustomMenuItem>(&item); custom && custom->id == id)
      return std::unexpected("menu id \"" + id + "\" is used twice in menu \"" + title_ + "\"");
  CustomMenuItem item{std::move(id), std::move(text), std::nullopt};
  // The item is appended only after the accelerator parses, so a failure leaves the submenu
  // unchanged.
  if (accelerator) {
    auto parsed = Accelerator::parse(*accelerator);
    if (!parsed) return std::unexpected(parsed.error());
    item.accelerator = std::move(*parsed);
  }
  items_.emplace_back(std::move(item));
  return {};
}

std::expected<void, std::string> Submenu::append_standard(StandardItem kind,
                                                          std::optional<std::string> text) {
  // An about item added this way gets metadata with name, version and website all absent.
  if (kind == StandardItem::about)
    return append_about(std::move(text), AboutMetadata{});
  items_.emplace_back(StandardMenuItem{kind, std::move(text), std::nullopt});
  return {};
}

std::expected<void, std::string> Submenu::append_about(std::optional<std::string> text,
                                                       AboutMetadata metadata) {
  items_.emplace_back(StandardMenuItem{StandardItem::about, std::move(text), std::move(metadata)});
  return {};
}

std::expected<void, std::string> MenuBar::append(Submenu submenu) {
  // Checks only against submenus already in the bar; repeats inside the new submenu were already
  // refused by append_custom.
  for (const MenuItem& item : submenu.items())
    if (auto* custom = std::get_if<CustomMenuItem>(&item); custom && find(custom->id))
      return std::unexpected("menu id \"" + custom->id + "\" is used twice in the menu bar");
  submenus_.push_back(std::move(submenu));
  return {};
}

const CustomMenuItem* MenuBar::find(std::string_view id) const {
  for (const Submenu& submenu : submenus_)
    for (const MenuItem& item : submenu.items())
      if (auto* custom = std::get_if<CustomMenuItem>(&item); custom && custom->id == id)
        return custom;
  return nullptr;
}

}  // namespace murravine::platform
