// The menu bar as installed at build time, and the four menu commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "app_fixture.h"
#include "shell/app_menu.h"
#include "shell/main_window.h"

namespace murravine::shell {
namespace {

using testing::AppFixture;
using testing::MemoryBackend;

// One line per item: "custom <id>|<text>|<accelerator>" or the standard
// kind, with " text=<text>" when the item carries a text of its own.
std::string describe(const platform::MenuItem& item) {
  // A custom item becomes three '|'-separated fields: id, text, accelerator text. The last field
  // is left empty when there is no accelerator, so the reload item reads "custom
  // reload|Reload|CmdOrCtrl+R" and the help item ends in a bare '|'.
  if (const auto* custom = std::get_if<platform::CustomMenuItem>(&item))
    return "custom " + custom->id + "|" + custom->text + "|" + (custom->accelerator ? custom->accelerator->text : "");
  // Any item that is not custom is read as a standard one. Its line is the kind's name, plus "
  // text=..." only when the item carries a text of its own, as the About item does.
  const auto& standard = std::get<platform::StandardMenuItem>(item);
  std::string line(platform::standard_item_name(standard.kind));
  if (standard.text) line += " text=" + *standard.text;
  return line;
}

// A submenu flattened to its title and its described items. The defaulted == lets a single
// EXPECT_EQ compare the whole bar, titles and order included.
struct Menu {
  std::string title;
  std::vector<std::string> items;
  friend bool operator==(const Menu&, const Menu&) = default;
};

// gtest finds this overload by argument-dependent lookup and prints a mismatched Menu readably
// instead of as raw bytes.
void PrintTo(const Menu& m, std::ostream* os) {
  *os << m.title << ": [";
  for (const auto& i : m.items) *os << i << "; ";
  *os << "]";
}

TEST(AppMenu, TheMenuBarIsInstalledWithEveryItemInOrder) {
  AppFixture f;
  f.build();
  // ASSERT, not EXPECT, because the loop below dereferences the optional menu.
  ASSERT_TRUE(f.backend->menu.has_value());
  std::vector<Menu> actual;
  for (const auto& submenu : f.backend->menu->submenus()) {
    Menu m{submenu.title(), {}};
    for (const auto& item : submenu.items()) m.items.push_back(describe(item));
    actual.push_back(std::move(m));
  }
  // Five submenus in bar order. The About item is the only standard item with its own text. Items
  // with no accelerator, check_updates and help, end in an empty third field.
  const std::vector<Menu> expected = {
      {"Murravine",
       {"about text=About Murravine", "custom check_updates|Check for Updates\u2026|", "separator", "services",
        "separator", "hide", "hide_others", "show_all", "separator", "quit"}},
      {"Edit", {"undo", "redo", "separator", "cut", "copy", "paste", "select_all"}},
      {"View",
       {"custom reload|Reload|CmdOrCtrl+R", "custom home|Journal|CmdOrCtrl+Shift+H", "separator", "fullscreen"}},
      {"Window", {"minimize", "maximize", "separator", "close_window"}},
      {"Help", {"custom help|Murravine Support|"}},
  };
  // One comparison covers titles, item order and every item description; on failure both vectors
  // are printed through PrintTo.
  EXPECT_EQ(actual, expected);
  // The ellipsis is the one character U+2026, not three full stops.
  EXPECT_EQ(f.backend->menu->find("check_updates")->text, "Check for Updates\xE2\x80\xA6");
}

TEST(AppMenu, AcceleratorsAndAboutMetadata) {
  AppFixture f;
  f.build();
  const auto& bar = *f.backend->menu;
  const auto* reload = bar.find("reload");
  const auto* home = bar.find("home");
  // All four must exist before the dereferences below; a missing item or accelerator stops the
  // test here instead of crashing it.
  ASSERT_TRUE(reload && reload->accelerator && home && home->accelerator);
  // primary stands for the CmdOrCtrl part: reload uses it alone, home adds shift, and neither uses
  // alt.
  EXPECT_TRUE(reload->accelerator->primary);
  EXPECT_FALSE(reload->accelerator->shift || reload->accelerator->alt);
  EXPECT_EQ(reload->accelerator->key, "R");
  EXPECT_TRUE(home->accelerator->primary && home->accelerator->shift);
  EXPECT_FALSE(home->accelerator->alt);
  EXPECT_EQ(home->accelerator->key, "H");

  // The About item is taken as the first item of the first submenu, matching the layout checked in
  // the test above.
  const auto& about = std::get<platform::StandardMenuItem>(bar.submenus().front().items().front());
  EXPECT_EQ(about.kind, platform::StandardItem::about);
  ASSERT_TRUE(about.about.has_value());
  // Compared as one value, so every field of the metadata must match.
  EXPECT_EQ(*about.about, (platform::AboutMetadata{"Murravine", "0.1.2", "https://www.murravine.app"}));
}

// A menu id to fire and the page loads, scripts and externally opened URIs expected in return; all
// three empty means the id must do nothing.
struct CommandCase {
  const char* id;
  std::vector<std::string> loads;
  std::vector<std::string> scripts;
  std::vector<std::string> opened;
};

TEST(MenuCommands, RunTheirActionsOnWholeIdsOnly) {
  // Only exact ids act. A different case, a trailing space, the item's visible text "journal" or
  // an empty id all do nothing and write nothing.
  const std::vector<CommandCase> cases = {
      {"home", {"https://www.murravine.app/journal"}, {}, {}},
      {"reload", {}, {"window.location.reload()"}, {}},
      {"help", {}, {}, {"https://www.murravine.app/support"}},
      {"Home", {}, {}, {}},
      {"HELP", {}, {}, {}},
      {"reload ", {}, {}, {}},
      {"journal", {}, {}, {}},
      {"", {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // A fresh application for each case, so loads, scripts and opened URIs from earlier cases
    // cannot pile up.
    AppFixture f;
    f.build();
    f.run([&](MemoryBackend& backend) {
      ::testing::internal::CaptureStderr();
      backend.fire_menu(c.id);
      backend.drain();
      // An unknown id is ignored silently: nothing reaches standard error.
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
      EXPECT_EQ(f.main().loads, c.loads);
      EXPECT_EQ(f.main().scripts, c.scripts);
      EXPECT_EQ(backend.opened, c.opened);
      // No command here shows a message box.
      EXPECT_TRUE(backend.boxes.empty());
    });
  }
}

TEST(MenuCommands, WithoutWindowMainOnlyHelpActs) {
  AppFixture f;
  f.build();
  f.run([&](MemoryBackend& backend) {
    // With window "main" destroyed first, home and reload have no window to act on, while help
    // opens its URI externally and needs no window.
    backend.fire_destroyed(f.main_id());
    backend.fire_menu("home");
    backend.fire_menu("reload");
    backend.fire_menu("help");
    for (const auto& line : backend.log) {
      // rfind(prefix, 0) returns 0 only when the line starts with the prefix, so these assert that
      // no load and no eval was logged.
      EXPECT_NE(line.rfind("load ", 0), 0u) << line;
      EXPECT_NE(line.rfind("eval ", 0), 0u) << line;
    }
    EXPECT_EQ(backend.opened, (std::vector<std::string>{"https://www.murravine.app/support"}));
  });
}

TEST(MenuCommands, AFailedLoadOrReloadIsSilentAndAFailedOpenWritesTheOpenerLine) {
  AppFixture f;
  f.build();
  f.run([&](MemoryBackend& backend) {
    // All three backend operations fail. Only the failed external open is reported, so the
    // captured text is exactly one line.
    backend.fail_load = "busy";
    backend.fail_eval = "busy";
    backend.fail_open_uri = "no browser";
    ::testing::internal::CaptureStderr();
    backend.fire_menu("home");
    backend.fire_menu("reload");
    backend.fire_menu("help");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[desktop] failed to open https://www.murravine.app/support externally: no browser\n");
  });
}

TEST(MenuCommands, CheckForUpdatesRunsAManualCheckOnItsOwnThread) {
  // The real self-updater, pointed at a closed loopback port: its check
  // fails at once and offline (in a unit test the executable lies in no
  // application bundle either), and a check started from the menu then
  // tells the user.
  AppFixture f;
  // Runs before the build and replaces the updater's endpoint list with one URL. at() throws if
  // the record has no "updater" entry.
  f.adjust_record = [](platform::AppContext& record) {
    record.configuration.plugin_settings.at("updater")["endpoints"] =
        nlohmann::json::array({"https://127.0.0.1:9/desktop/latest.json"});
  };
  f.build();
  f.run([&](MemoryBackend& backend) {
    ::testing::internal::CaptureStderr();
    backend.fire_menu("check_updates");
    // The check runs on another thread, so the main thread pumps events until a message box
    // appears. If pump_until gives up, the ASSERT ends the test.
    ASSERT_TRUE(backend.pump_until([&] { return !backend.boxes.empty(); }));
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(backend.boxes.size(), 1u);
    EXPECT_EQ(backend.boxes[0].request.title, "Could not check for updates");
    EXPECT_EQ(backend.boxes[0].request.kind, platform::MessageKind::warning);
    // The error output must start with the update-check prefix and hold exactly one newline, so
    // one line is written.
    EXPECT_EQ(err.rfind("[desktop] update check failed: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  });
}

}  // namespace
}  // namespace murravine::shell
