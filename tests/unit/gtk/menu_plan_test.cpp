/*
 * Checks how a model menu bar is planned for this GTK desktop. Accelerators are rewritten into
 * GTK's "<Primary>key" syntax, and standard items get their desktop text and key. Items this
 * desktop does not show are dropped, separators are tidied and empty menus are removed. split and
 * gdk_keyval_from_name confirm that every produced key name is one GDK knows. Shown reduces each
 * planned item to the fields compared, and application_menu_bar builds the application's full bar
 * as input.
 */
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gtk/menu_plan.h"

namespace murravine::platform::gtk {
namespace {

using Kind = PlannedItem::Kind;

TEST(ToolkitAccelerator, ModelSyntaxToToolkitSyntax) {
  // CmdOrCtrl and Ctrl both become <Primary>. Letters are lowercased, and named keys take GDK's
  // spelling, such as PageDown as Page_Down, Enter as Return and '-' as minus.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"CmdOrCtrl+R", "<Primary>r"},
      {"CmdOrCtrl+Shift+H", "<Primary><Shift>h"},
      {"Ctrl+Alt+Delete", "<Primary><Alt>Delete"},
      {"Alt+F4", "<Alt>F4"},
      {"F11", "F11"},
      {"Shift+PageDown", "<Shift>Page_Down"},
      {"CmdOrCtrl+Plus", "<Primary>plus"},
      {"CmdOrCtrl+-", "<Primary>minus"},
      {"CmdOrCtrl+/", "<Primary>slash"},
      {"CmdOrCtrl+,", "<Primary>comma"},
      {"CmdOrCtrl+1", "<Primary>1"},
      {"Escape", "Escape"},
      {"Shift+Enter", "<Shift>Return"},
      {"CmdOrCtrl+Space", "<Primary>space"},
  };
  for (const auto& [model, toolkit] : cases) {
    auto parsed = Accelerator::parse(model);
    // parse returns either a value or an error text, and the error text is printed on failure.
    ASSERT_TRUE(parsed) << model << ": " << parsed.error();
    EXPECT_EQ(toolkit_accelerator(*parsed), toolkit) << model;
  }
}

// A toolkit accelerator text split into its modifiers and the key's name.
struct ToolkitKey {
  // Each flag is set when its matching "<Name>" prefix appears.
  bool primary = false, shift = false, alt = false;
  // Holds what follows the last '>', for example 'h' in "<Primary><Shift>h".
  std::string name;
};

ToolkitKey split(const std::string& text) {
  ToolkitKey out;
  std::size_t at = 0;
  // Each pass consumes one "<Name>" and moves past its '>'; the loop stops at the first character
  // that is not '<'.
  while (at < text.size() && text[at] == '<') {
    std::size_t close = text.find('>', at);
    std::string mod = text.substr(at + 1, close - at - 1);
    out.primary |= mod == "Primary";
    out.shift |= mod == "Shift";
    out.alt |= mod == "Alt";
    // Any modifier other than these three fails here, since the flags alone would not record it.
    EXPECT_TRUE(mod == "Primary" || mod == "Shift" || mod == "Alt") << text;
    at = close + 1;
  }
  out.name = text.substr(at);
  return out;
}

// Every text the plan produces names a real key for the toolkit, with the
// modifiers it was written with: a wrong key name would leave the item
// without its key, silently. (Key names are looked up without a display.)
TEST(ToolkitAccelerator, TheToolkitKnowsEveryKeyName) {
  const char* models[] = {"CmdOrCtrl+R", "CmdOrCtrl+Shift+H", "Alt+F4", "F24", "Shift+PageUp",
                          "Ctrl+Backspace", "Ctrl+Tab", "Ctrl+Home", "Ctrl+End", "Ctrl+Up",
                          "Ctrl+Down", "Ctrl+Left", "Ctrl+Right", "Ctrl+`", "Ctrl+=", "Ctrl+[",
                          "Ctrl+]", "Ctrl+\\", "Ctrl+;", "Ctrl+'", "Ctrl+.", "Ctrl+Escape",
                          "Ctrl+Delete", "Ctrl+PageDown", "Ctrl+Enter", "Ctrl+Plus", "Ctrl+Z",
                          "Ctrl+0"};
  for (const char* model : models) {
    auto parsed = Accelerator::parse(model);
    ASSERT_TRUE(parsed) << model;
    std::string text = toolkit_accelerator(*parsed);
    ToolkitKey key = split(text);
    // GDK answers an unknown name with GDK_KEY_VoidSymbol, so either that value or 0 means the key
    // name is wrong.
    guint keyval = gdk_keyval_from_name(key.name.c_str());
    EXPECT_TRUE(keyval != 0 && keyval != GDK_KEY_VoidSymbol) << model << " -> " << text;
    // The modifiers must survive the round trip, with "<Primary>" present exactly when the parsed
    // primary flag is set, and so on.
    EXPECT_EQ(key.primary, parsed->primary) << model;
    EXPECT_EQ(key.shift, parsed->shift) << model;
    EXPECT_EQ(key.alt, parsed->alt) << model;
  }
  // Standard items carry built-in accelerator texts, which need the same key-name check.
  for (StandardItem kind : {StandardItem::quit, StandardItem::undo, StandardItem::redo,
                            StandardItem::cut, StandardItem::copy, StandardItem::paste,
                            StandardItem::select_all, StandardItem::fullscreen,
                            StandardItem::close_window}) {
    ToolkitKey key = split(std::string(standard_item_accelerator(kind)));
    guint keyval = gdk_keyval_from_name(key.name.c_str());
    EXPECT_TRUE(keyval != 0 && keyval != GDK_KEY_VoidSymbol) << standard_item_name(kind);
  }
}

// Projects a planned item onto the fields these comparisons check; the defaulted == compares them
// member by member.
struct Shown {
  Kind kind;
  std::string text;
  std::string accelerator;
  bool bound;
  friend bool operator==(const Shown&, const Shown&) = default;
};

// Lets gtest print a Shown in a failed comparison instead of raw bytes.
void PrintTo(const Shown& s, std::ostream* os) {
  *os << "{" << int(s.kind) << ", \"" << s.text << "\", \"" << s.accelerator << "\", " << s.bound
      << "}";
}

std::vector<Shown> shown(const PlannedMenu& menu) {
  // Keeps the planned order, so comparisons check position as well as content.
  std::vector<Shown> out;
  for (const auto& item : menu.items)
    out.push_back({item.kind, item.text, item.accelerator, item.bind_accelerator});
  return out;
}

// A planned separator has no text, no key and nothing bound.
const Shown kSep{Kind::separator, "", "", false};

// The application's own menu bar, item for item.
MenuBar application_menu_bar() {
  MenuBar bar;
  Submenu app("Murravine");
  // Holds the name, version and address; the version is later checked on the planned item.
  AboutMetadata about{"Murravine", "0.1.2", "https://www.murravine.app"};
  EXPECT_TRUE(app.append_about("About Murravine", about));
  // std::nullopt leaves the item without an accelerator.
  EXPECT_TRUE(app.append_custom("check_updates", "Check for Updates\u2026", std::nullopt));
  for (StandardItem kind :
       {StandardItem::separator, StandardItem::services, StandardItem::separator, StandardItem::hide,
        StandardItem::hide_others, StandardItem::show_all, StandardItem::separator,
        StandardItem::quit})
    EXPECT_TRUE(app.append_standard(kind));
  Submenu edit("Edit");
  for (StandardItem kind : {StandardItem::undo, StandardItem::redo, StandardItem::separator,
                            StandardItem::cut, StandardItem::copy, StandardItem::paste,
                            StandardItem::select_all})
    EXPECT_TRUE(edit.append_standard(kind));
  Submenu view("View");
  // The accelerator is given in model syntax here; the plan turns it into "<Primary>r".
  EXPECT_TRUE(view.append_custom("reload", "Reload", "CmdOrCtrl+R"));
  EXPECT_TRUE(view.append_custom("home", "Journal", "CmdOrCtrl+Shift+H"));
  EXPECT_TRUE(view.append_standard(StandardItem::separator));
  EXPECT_TRUE(view.append_standard(StandardItem::fullscreen));
  Submenu window("Window");
  for (StandardItem kind : {StandardItem::minimize, StandardItem::maximize,
                            StandardItem::separator, StandardItem::close_window})
    EXPECT_TRUE(window.append_standard(kind));
  Submenu help("Help");
  EXPECT_TRUE(help.append_custom("help", "Murravine Support", std::nullopt));
  // Each submenu is moved into the bar and not used afterwards; append reports success for each
  // one.
  for (auto* menu : {&app, &edit, &view, &window, &help}) EXPECT_TRUE(bar.append(std::move(*menu)));
  return bar;
}

TEST(PlanMenuBar, TheApplicationsBarOnThisDesktop) {
  auto menus = plan_menu_bar(application_menu_bar(), "Murravine");
  // Five submenus go in and five menus come out, because none ends up empty here.
  ASSERT_EQ(menus.size(), 5u);
  EXPECT_EQ(menus[0].title, "Murravine");
  // Services, Hide, Hide Others and Show All are left out, and the
  // separators around them collapse into one.
  EXPECT_EQ(shown(menus[0]), (std::vector<Shown>{
                                 {Kind::standard, "About Murravine", "", false},
                                 {Kind::custom, "Check for Updates\u2026", "", false},
                                 kSep,
                                 {Kind::standard, "Quit Murravine", "<Primary>q", true},
                             }));
  // Editing keys are shown but left to the web view.
  EXPECT_EQ(shown(menus[1]), (std::vector<Shown>{
                                 {Kind::standard, "Undo", "<Primary>z", false},
                                 {Kind::standard, "Redo", "<Primary><Shift>z", false},
                                 kSep,
                                 {Kind::standard, "Cut", "<Primary>x", false},
                                 {Kind::standard, "Copy", "<Primary>c", false},
                                 {Kind::standard, "Paste", "<Primary>v", false},
                                 {Kind::standard, "Select All", "<Primary>a", false},
                             }));
  // Reload and Journal keep their custom keys and bind them, and Full Screen takes F11.
  EXPECT_EQ(shown(menus[2]), (std::vector<Shown>{
                                 {Kind::custom, "Reload", "<Primary>r", true},
                                 {Kind::custom, "Journal", "<Primary><Shift>h", true},
                                 kSep,
                                 {Kind::standard, "Toggle Full Screen", "F11", true},
                             }));
  // Minimize and Maximize are planned with no key; only Close Window binds <Primary>w.
  EXPECT_EQ(shown(menus[3]), (std::vector<Shown>{
                                 {Kind::standard, "Minimize", "", false},
                                 {Kind::standard, "Maximize", "", false},
                                 kSep,
                                 {Kind::standard, "Close Window", "<Primary>w", true},
                             }));
  EXPECT_EQ(shown(menus[4]), (std::vector<Shown>{{Kind::custom, "Murravine Support", "", false}}));

  // What activation needs travels with the items.
  EXPECT_EQ(menus[0].items[1].id, "check_updates");
  EXPECT_EQ(menus[2].items[0].id, "reload");
  EXPECT_EQ(menus[2].items[1].id, "home");
  EXPECT_EQ(menus[4].items[0].id, "help");
  // The about item keeps its StandardItem kind and the metadata given to append_about.
  EXPECT_EQ(menus[0].items[0].standard, StandardItem::about);
  ASSERT_TRUE(menus[0].items[0].about);
  EXPECT_EQ(menus[0].items[0].about->version, "0.1.2");
  // Index 3 is Quit: the hidden items and their separators are gone, leaving About, Check for
  // Updates, one separator and Quit.
  EXPECT_EQ(menus[0].items[3].standard, StandardItem::quit);
}

TEST(PlanMenuBar, SeparatorsNeverLeadTrailOrRepeatAndEmptyMenusGo) {
  MenuBar bar;
  Submenu a("A");
  for (StandardItem kind : {StandardItem::separator, StandardItem::hide, StandardItem::separator,
                            StandardItem::copy, StandardItem::separator, StandardItem::services,
                            StandardItem::separator, StandardItem::paste, StandardItem::separator,
                            StandardItem::show_all})
    ASSERT_TRUE(a.append_standard(kind));
  // Every item in this menu is hidden on this desktop.
  Submenu hidden_only("B");
  for (StandardItem kind : {StandardItem::services, StandardItem::separator, StandardItem::hide})
    ASSERT_TRUE(hidden_only.append_standard(kind));
  Submenu c("C");
  // The second argument gives the item its own text.
  ASSERT_TRUE(c.append_standard(StandardItem::minimize, "Shrink"));
  ASSERT_TRUE(bar.append(std::move(a)));
  ASSERT_TRUE(bar.append(std::move(hidden_only)));
  ASSERT_TRUE(bar.append(std::move(c)));

  // For A, dropping hide, services and show_all leaves sep, sep, copy, sep, sep, paste, sep.
  // Repeats then collapse and the ends are trimmed, giving copy, sep, paste. B keeps nothing and
  // is removed, so C becomes the second menu.
  auto menus = plan_menu_bar(bar, "App");
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(menus[0].title, "A");
  EXPECT_EQ(shown(menus[0]), (std::vector<Shown>{
                                 {Kind::standard, "Copy", "<Primary>c", false},
                                 kSep,
                                 {Kind::standard, "Paste", "<Primary>v", false},
                             }));
  // A text of the item's own wins over the desktop's default.
  EXPECT_EQ(menus[1].title, "C");
  EXPECT_EQ(shown(menus[1]), (std::vector<Shown>{{Kind::standard, "Shrink", "", false}}));
}

TEST(StandardItemText, NamesTheProductWhereTheItemNamesTheApplication) {
  // Items that name the application get the product name appended, while others, like Select All,
  // keep a fixed text.
  EXPECT_EQ(standard_item_text(StandardItem::about, "Murravine"), "About Murravine");
  EXPECT_EQ(standard_item_text(StandardItem::quit, "Murravine"), "Quit Murravine");
  EXPECT_EQ(standard_item_text(StandardItem::hide, "Murravine"), "Hide Murravine");
  EXPECT_EQ(standard_item_text(StandardItem::select_all, "Murravine"), "Select All");
  // These four are not shown on this desktop, which matches their absence from the planned
  // Murravine menu.
  for (StandardItem kind : {StandardItem::services, StandardItem::hide, StandardItem::hide_others,
                            StandardItem::show_all})
    EXPECT_FALSE(shown_on_this_desktop(kind)) << standard_item_name(kind);
  for (StandardItem kind : {StandardItem::about, StandardItem::quit, StandardItem::undo,
                            StandardItem::fullscreen, StandardItem::minimize,
                            StandardItem::maximize, StandardItem::close_window})
    EXPECT_TRUE(shown_on_this_desktop(kind)) << standard_item_name(kind);
}

}  // namespace
}  // namespace murravine::platform::gtk
