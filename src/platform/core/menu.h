// The menu bar model: submenus of custom and standard items. The backend
// shows it with the desktop's own widgets.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace murravine::platform {

// A parsed accelerator such as "CmdOrCtrl+Shift+H". "CmdOrCtrl" means the
// Command key on macOS and Control elsewhere.
struct Accelerator {
  bool primary = false;  // CmdOrCtrl, Cmd, Ctrl, Control, Super
  bool shift = false;
  bool alt = false;
  std::string key;  // "R", "H", "F11", ... in upper case for letters
  std::string text;  // as written

  static std::expected<Accelerator, std::string> parse(std::string_view text);
  friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

struct AboutMetadata {
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::optional<std::string> website;
  friend bool operator==(const AboutMetadata&, const AboutMetadata&) = default;
};

enum class StandardItem {
  separator,
  about,
  services,
  hide,
  hide_others,
  show_all,
  quit,
  undo,
  redo,
  cut,
  copy,
  paste,
  select_all,
  fullscreen,
  minimize,
  maximize,
  close_window,
};

std::string_view standard_item_name(StandardItem kind);

struct CustomMenuItem {
  std::string id;
  std::string text;
  std::optional<Accelerator> accelerator;
  friend bool operator==(const CustomMenuItem&, const CustomMenuItem&) = default;
};

struct StandardMenuItem {
  StandardItem kind;
  // The item's text; the platform's default for its kind when absent.
  std::optional<std::string> text;
  std::optional<AboutMetadata> about;  // only for `about`
  friend bool operator==(const StandardMenuItem&, const StandardMenuItem&) = default;
};

using MenuItem = std::variant<CustomMenuItem, StandardMenuItem>;

class Submenu {
 public:
  explicit Submenu(std::string title) : title_(std::move(title)) {}

  // A custom item; fails on an empty or repeated id or a bad accelerator.
  std::expected<void, std::string> append_custom(std::string id, std::string text,
                                                 std::optional<std::string_view> accelerator);
  std::expected<void, std::string> append_standard(StandardItem kind,
                                                   std::optional<std::string> text = std::nullopt);
  std::expected<void, std::string> append_about(std::optional<std::string> text,
                                                AboutMetadata metadata);

  const std::string& title() const { return title_; }
  const std::vector<MenuItem>& items() const { return items_; }

 private:
  std::string title_;
  std::vector<MenuItem> items_;
};

class MenuBar {
 public:
  std::expected<void, std::string> append(Submenu submenu);
  const std::vector<Submenu>& submenus() const { return submenus_; }
  // The custom item with `id`, if any.
  const CustomMenuItem* find(std::string_view id) const;

 private:
  std::vector<Submenu> submenus_;
};

}  // namespace murravine::platform
