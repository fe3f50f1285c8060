/*
 * Tests Accelerator::parse against a table of shortcut strings, and the id rules that Submenu and
 * MenuBar enforce. Each row gives the expected modifier flags and key, or ok false for text that
 * must be refused.
 */
#include "platform/core/menu.h"

#include <gtest/gtest.h>

#include "spelled_test_name.h"

namespace murravine::platform {
namespace {

// For rows with ok false, the flags and key stay zero and are never checked.
struct AcceleratorCase {
  const char* text;
  bool ok;
  bool primary, shift, alt;
  const char* key;
};

class AcceleratorTest : public ::testing::TestWithParam<AcceleratorCase> {};

TEST_P(AcceleratorTest, Parses) {
  const auto& c = GetParam();
  auto acc = Accelerator::parse(c.text);
  ASSERT_EQ(acc.has_value(), c.ok) << c.text;
  if (!c.ok) return;
  EXPECT_EQ(acc->primary, c.primary);
  EXPECT_EQ(acc->shift, c.shift);
  EXPECT_EQ(acc->alt, c.alt);
  EXPECT_EQ(acc->key, c.key);
  // The parsed value keeps the text exactly as given, lowercase included, while key comes back
  // upper-cased: "cmdorctrl+shift+h" gives key "H".
  EXPECT_EQ(acc->text, c.text);
}

// Modifiers match regardless of case. A trailing plus, an unknown modifier, the key F99 and empty
// text are all refused.
INSTANTIATE_TEST_SUITE_P(
    Table, AcceleratorTest,
    ::testing::Values(AcceleratorCase{"CmdOrCtrl+R", true, true, false, false, "R"},
                      AcceleratorCase{"CmdOrCtrl+Shift+H", true, true, true, false, "H"},
                      AcceleratorCase{"cmdorctrl+shift+h", true, true, true, false, "H"},
                      AcceleratorCase{"Alt+F4", true, false, false, true, "F4"},
                      AcceleratorCase{"CmdOrCtrl+", false},
                      AcceleratorCase{"Hyper+R", false},
                      AcceleratorCase{"CmdOrCtrl+F99", false},
                      AcceleratorCase{"", false}),
    [](const ::testing::TestParamInfo<AcceleratorCase>& info) {
      // Test names may hold only letters, digits and underscores, so each row is named by spelling
      // out its text rather than using it raw.
      return ::murravine::test::spelled_test_name(info.param.text);
    });

TEST(Menu, RepeatedIdsAreRefusedWithinAndAcrossSubmenus) {
  Submenu view("View");
  ASSERT_TRUE(view.append_custom("reload", "Reload", "CmdOrCtrl+R").has_value());
  EXPECT_FALSE(view.append_custom("reload", "Again", std::nullopt).has_value());
  // An empty id is refused, as is a repeated one.
  EXPECT_FALSE(view.append_custom("", "No id", std::nullopt).has_value());
  EXPECT_FALSE(view.append_custom("bad", "Bad", "Ctrl+").has_value());

  MenuBar bar;
  ASSERT_TRUE(bar.append(view).has_value());
  Submenu other("Other");
  ASSERT_TRUE(other.append_custom("reload", "Reload", std::nullopt).has_value());
  // The bar already holds "reload" from the View menu, so it refuses the whole Other submenu.
  EXPECT_FALSE(bar.append(other).has_value());
  ASSERT_NE(bar.find("reload"), nullptr);
  EXPECT_EQ(bar.find("Reload"), nullptr);  // ids are compared byte for byte
}

}  // namespace
}  // namespace murravine::platform
