#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/gtk/failure_page.h"

namespace murravine::platform::gtk {
namespace {

constexpr Color kDark{9, 9, 11, 255};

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
        failure_page_html(c.failure, "https://www.murravine.app/journal", "engine words", kDark);
    EXPECT_TRUE(has(page, c.words));
    EXPECT_TRUE(has(page, "<span class=\"address\">https://www.murravine.app/journal</span>"));
    EXPECT_TRUE(has(page, "href=\"https://www.murravine.app/journal\">Try again</a>"));
    EXPECT_TRUE(has(page, "background:#09090b"));
    // The engine's own words only where ours say nothing precise.
    EXPECT_EQ(has(page, "engine words"), c.failure == LoadFailure::other);
  }
}

TEST(FailurePage, RunsNothingAndFetchesNothing) {
  std::string page = failure_page_html(LoadFailure::other, "https://a.example/", "x", kDark);
  EXPECT_FALSE(has(page, "<script"));
  EXPECT_TRUE(has(page, "content=\"default-src 'none'; style-src 'unsafe-inline'\""));
  EXPECT_FALSE(has(page, "src="));
  EXPECT_FALSE(has(page, "url("));
}

TEST(FailurePage, AddressAndEngineWordsCannotAddMarkup) {
  std::string address = "https://www.murravine.app/a?q=\"><script>alert(1)</script>&x='y'";
  std::string page = failure_page_html(LoadFailure::other, address, "<b>bold</b> & co", kDark);
  EXPECT_FALSE(has(page, "<script>alert"));
  EXPECT_FALSE(has(page, "<b>bold"));
  EXPECT_TRUE(has(page, "&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;&amp;x=&#39;y&#39;"));
  EXPECT_TRUE(has(page, "&lt;b&gt;bold&lt;/b&gt; &amp; co"));
}

TEST(FailurePage, TakesTheWindowsBackground) {
  std::string page = failure_page_html(LoadFailure::offline, "https://a.example/", "", Color{1, 2, 254, 255});
  EXPECT_TRUE(has(page, "background:#0102fe"));
}

TEST(LoadFailure, WhatEachEngineErrorMeansToTheReader) {
  struct Case {
    LoadError error;
    std::optional<LoadFailure> failure;
  };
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
