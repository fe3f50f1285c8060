/*
 * Checks the failure page HTML: the words chosen for each LoadFailure, escaping of the address,
 * engine text and application name, a page with no scripts or fetches, the window's background,
 * and text contrast. colour_in pulls a #rrggbb value out of one style rule. luminance and contrast
 * turn two such colours into a ratio that must reach 7:1. The last case maps engine LoadError
 * values to LoadFailure, with no failure kind for some of them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/gtk/failure_page.h"

namespace murravine::platform::gtk {
namespace {

constexpr Color kDark{9, 9, 11, 255};
const FailurePageLook kLook{"Murravine", kDark};

bool has(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

TEST(FailurePage, SaysWhatFailedNamesTheAddressAndLinksBackToIt) {
  struct Case {
    LoadFailure failure;
    const char* words;
  };
  const Case cases[] = {
      {LoadFailure::offline, "You seem to be offline"},
      {LoadFailure::refused, "refused the connection"},
      {LoadFailure::timed_out, "took too long"},
      {LoadFailure::insecure, "not secure"},
      {LoadFailure::other, "could not be loaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    std::string page =
        failure_page_html(c.failure, "https://www.murravine.app/journal", "engine words", kLook);
    EXPECT_TRUE(has(page, c.words));
    EXPECT_TRUE(has(page, "<span class=\"address\">https://www.murravine.app/journal</span>"));
    EXPECT_TRUE(has(page, "href=\"https://www.murravine.app/journal\">Try again</a>"));
    EXPECT_TRUE(has(page, "background:#09090b"));
    // The engine's own words only where ours say nothing precise.
    EXPECT_EQ(has(page, "engine words"), c.failure == LoadFailure::other);
  }
}

TEST(FailurePage, RunsNothingAndFetchesNothing) {
  std::string page = failure_page_html(LoadFailure::other, "https://a.example/", "x", kLook);
  EXPECT_FALSE(has(page, "<script"));
  EXPECT_TRUE(has(page, "content=\"default-src 'none'; style-src 'unsafe-inline'\""));
  // The policy text contains "default-src " followed by a space, so it does not match "src="; only
  // a src attribute would.
  EXPECT_FALSE(has(page, "src="));
  EXPECT_FALSE(has(page, "url("));
}

TEST(FailurePage, AddressAndEngineWordsCannotAddMarkup) {
  std::string address = "https://www.murravine.app/a?q=\"><script>alert(1)</script>&x='y'";
  std::string page = failure_page_html(LoadFailure::other, address, "<b>bold</b> & co", kLook);
  EXPECT_FALSE(has(page, "<script>alert"));
  EXPECT_FALSE(has(page, "<b>bold"));
  // The expected escapes are '"' as &quot;, '>' as &gt;, '<' as &lt;, '&' as &amp; and the single
  // quote as &#39;.
  EXPECT_TRUE(has(page, "&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;&amp;x=&#39;y&#39;"));
  EXPECT_TRUE(has(page, "&lt;b&gt;bold&lt;/b&gt; &amp; co"));
}

TEST(FailurePage, TakesTheWindowsBackground) {
  std::string page = failure_page_html(LoadFailure::offline, "https://a.example/", "",
                                       FailurePageLook{"Murravine", Color{1, 2, 254, 255}});
  // Channels 1, 2 and 254 are written in hex as 01, 02 and fe.
  EXPECT_TRUE(has(page, "background:#0102fe"));
}

TEST(FailurePage, NamesTheApplicationItIsGiven) {
  std::string page = failure_page_html(LoadFailure::offline, "https://a.example/", "",
                                       FailurePageLook{"Quarn <Notes>", kDark});
  // The name is escaped too, so '<' and '>' become &lt; and &gt;.
  EXPECT_TRUE(has(page, "Quarn &lt;Notes&gt; could not reach the server."));
  EXPECT_FALSE(has(page, "Murravine"));
  EXPECT_FALSE(has(page, "<Notes>"));
}

// The colour that the style rule `rule` (e.g. "p{") gives `property` (e.g.
// "color:"), written "#rrggbb".
std::optional<Color> colour_in(const std::string& page, std::string_view rule, std::string_view property) {
  // The rule's body runs from the rule text to its first '}'.
  auto begin = page.find(rule);
  if (begin == std::string::npos) return std::nullopt;
  std::string body = page.substr(begin, page.find('}', begin) - begin);
  // A property name preceded by '{' or ';', so that "color:" is not found
  // inside "background-color:".
  std::size_t at = std::string::npos;
  // If both forms are found, the one after ';' wins because it is tried last.
  for (char before : {'{', ';'})
    if (auto found = body.find(before + std::string(property)); found != std::string::npos) at = found + 1;
  // Seven characters must follow the property: '#' and six hex digits. For "p{color:#e4e4e7;" at
  // points at 'c' and hex reads "#e4e4e7".
  if (at == std::string::npos || body.size() < at + property.size() + 7) return std::nullopt;
  unsigned r = 0, g = 0, b = 0;
  std::string hex = body.substr(at + property.size(), 7);
  if (hex[0] != '#' || std::sscanf(hex.c_str() + 1, "%2x%2x%2x", &r, &g, &b) != 3) return std::nullopt;
  // Alpha is always 255 here, so comparing the result with the opaque backgrounds works.
  return Color{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b), 255};
}

double luminance(Color c) {
  auto channel = [](std::uint8_t value) {
    double v = value / 255.0;
    // Converts an sRGB channel to linear light, as in the WCAG relative luminance.
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

double contrast(Color a, Color b) {
  double la = luminance(a), lb = luminance(b);
  // This is the lighter luminance over the darker, each plus 0.05. Black on white gives (1 + 0.05)
  // / (0 + 0.05) = 21, the highest possible.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(FailurePage, EveryTextIsReadableOnTheWindowsBackground) {
  const Color backgrounds[] = {kDark, Color{0, 0, 0, 255}, Color{255, 255, 255, 255},
                               Color{250, 250, 250, 255}};
  for (Color background : backgrounds) {
    SCOPED_TRACE(::testing::Message() << int{background.r} << "," << int{background.g} << ","
                                      << int{background.b});
    std::string page =
        failure_page_html(LoadFailure::other, "https://a.example/", "x", FailurePageLook{"A", background});
    // The page background must be exactly the window's colour.
    ASSERT_EQ(colour_in(page, "html,body{", "background:"), background);
    auto button = colour_in(page, ".retry{", "background:");
    ASSERT_TRUE(button);
    struct Text {
      const char* rule;
      const char* property;
      Color on;
    };
    // A leading newline tells the body rule apart from "html,body{", and the p rule apart from
    // other selectors ending in "p{". Button text is measured against the button's own background
    // and every other text against the window's. For the focus outline, the colour follows
    // "outline:2px solid ".
    const Text texts[] = {
        {"\nbody{", "color:", background},     {"\np{", "color:", background},
        {".address{", "color:", background},   {".detail{", "color:", background},
        {".retry:focus{", "outline:2px solid ", background},
        {".retry{", "color:", *button},
    };
    for (const auto& t : texts) {
      SCOPED_TRACE(t.rule);
      auto colour = colour_in(page, t.rule, t.property);
      ASSERT_TRUE(colour);
      // 7:1 is the WCAG enhanced contrast level for normal text.
      EXPECT_GE(contrast(*colour, t.on), 7.0);
    }
  }
}

TEST(LoadFailure, WhatEachEngineErrorMeansToTheReader) {
  struct Case {
    LoadError error;
    std::optional<LoadFailure> failure;
  };
  // nullopt marks engine errors for which load_failure gives no failure kind, while
  // LoadError::none still maps to other.
  const Case cases[] = {
      {LoadError::none, LoadFailure::other},
      {LoadError::cancelled, std::nullopt},
      {LoadError::interrupted_by_policy, std::nullopt},
      {LoadError::handled_by_plugin, std::nullopt},
      {LoadError::name_not_resolved, LoadFailure::offline},
      {LoadError::network_unreachable, LoadFailure::offline},
      {LoadError::host_unreachable, LoadFailure::offline},
      {LoadError::host_not_found, LoadFailure::offline},
      {LoadError::connection_refused, LoadFailure::refused},
      {LoadError::timed_out, LoadFailure::timed_out},
      {LoadError::tls, LoadFailure::insecure},
      {LoadError::other, LoadFailure::other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.error));
    EXPECT_EQ(load_failure(c.error), c.failure);
  }
}

}  // namespace
}  // namespace murravine::platform::gtk
