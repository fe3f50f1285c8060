/*
 * Checks the CSS text produced for a window colour. css_color writes opaque colours as #rrggbb and
 * any other colour as rgba, with the alpha over 255 to three decimals. window_css scopes every
 * rule to one window class and adds title-bar rules only when asked. The helpers count and
 * selectors read the generated text back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gtk/css_color.h"

namespace murravine::platform::gtk {
namespace {

TEST(CssColor, OpaqueAsHexOtherwiseRgba) {
  // Alpha 128 gives 128/255 = 0.50196, written 0.502, and 254 gives 0.996, so only 255 takes the
  // hex form.
  const std::vector<std::pair<Color, std::string>> cases = {
      {{9, 9, 11, 255}, "#09090b"},
      {{255, 255, 255, 255}, "#ffffff"},
      {{0, 0, 0, 255}, "#000000"},
      {{0, 0, 0, 0}, "rgba(0,0,0,0)"},
      {{9, 9, 11, 128}, "rgba(9,9,11,0.502)"},
      {{200, 100, 50, 254}, "rgba(200,100,50,0.996)"},
  };
  for (const auto& [color, css] : cases)
    EXPECT_EQ(css_color(color), css) << int(color.r) << "," << int(color.a);
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  // Each search restarts one byte after the last hit, so overlapping matches are counted too.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(WindowCss, PaintsOnlyTheNamedWindowAndItsTitleBarWhenAsked) {
  std::string plain = window_css({9, 9, 11, 255}, false, "murravine-window-3");
  EXPECT_EQ(count(plain, "window.murravine-window-3"), 2u);  // normal and backdrop
  EXPECT_EQ(count(plain, "#09090b"), 1u);
  EXPECT_EQ(plain.find("headerbar"), std::string::npos);

  std::string painted = window_css({9, 9, 11, 255}, true, "murravine-window-3");
  EXPECT_EQ(count(painted, "#09090b"), 2u);  // the window and its title bar
  EXPECT_NE(painted.find("window.murravine-window-3 headerbar:backdrop"), std::string::npos);
  EXPECT_NE(painted.find("box-shadow: none"), std::string::npos);
}

// The selectors of every rule in `css`.
std::vector<std::string> selectors(const std::string& css) {
  std::vector<std::string> out;
  std::size_t at = 0;
  // Each selector list is the text from just after the previous '}' (or the start) up to the next
  // '{', then split at commas.
  for (std::size_t open = css.find('{', at); open != std::string::npos; open = css.find('{', at)) {
    std::string list = css.substr(at, open - at);
    std::size_t start = 0;
    for (std::size_t comma = list.find(','); ; comma = list.find(',', start)) {
      std::string one = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      // Trims spaces and newlines at both ends; an all-blank piece ends up empty because npos + 1
      // wraps to 0.
      one.erase(0, one.find_first_not_of(" \n"));
      one.erase(one.find_last_not_of(" \n") + 1);
      out.push_back(one);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    at = css.find('}', open) + 1;
  }
  return out;
}

TEST(WindowCss, EverySelectorIsScopedToTheWindowsOwnClass) {
  // Other windows (and the message boxes) keep the theme's colours.
  for (bool title_bar : {false, true}) {
    auto all = selectors(window_css({1, 2, 3, 255}, title_bar, "murravine-window-12"));
    ASSERT_EQ(all.size(), title_bar ? 5u : 2u);
    for (const auto& selector : all)
      EXPECT_EQ(selector.rfind("window.murravine-window-12", 0), 0u) << selector;
  }
}

}  // namespace
}  // namespace murravine::platform::gtk
