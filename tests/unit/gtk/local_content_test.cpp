/*
 * Checks how a local path becomes asset keys, which content type is chosen for the key that
 * answered, and the lookup that ties the two together. FakeAssets implements AssetProvider over a
 * fixed map and logs every key it is asked for. That log lets the order and stopping point of
 * find_local_asset's lookups be checked.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/gtk/local_content_path.h"

namespace murravine::platform::gtk {
namespace {

using Keys = std::vector<std::string>;

TEST(LocalContentCandidates, TrimsOneSlashEachSideThenTriesFourKeys) {
  struct Case {
    std::string path;
    Keys keys;
  };
  // The candidates are the key, the key plus ".html", the key plus "/index.html", then
  // "/index.html"; an empty remainder makes the key "/index.html" itself. For "//x//", taking one
  // slash off each end leaves "/x/", so the key is "//x/".
  const std::vector<Case> cases = {
      {"", {"/index.html", "/index.html.html", "/index.html/index.html", "/index.html"}},
      {"/", {"/index.html", "/index.html.html", "/index.html/index.html", "/index.html"}},
      {"/about", {"/about", "/about.html", "/about/index.html", "/index.html"}},
      {"/about/", {"/about", "/about.html", "/about/index.html", "/index.html"}},
      {"about", {"/about", "/about.html", "/about/index.html", "/index.html"}},
      {"/docs/app.js", {"/docs/app.js", "/docs/app.js.html", "/docs/app.js/index.html", "/index.html"}},
      // Only one slash goes at each end: the rest stays part of the key.
      {"//x//", {"//x/", "//x/.html", "//x//index.html", "/index.html"}},
      // A lone slash is the trailing one; what is left is empty.
      {"//", {"/index.html", "/index.html.html", "/index.html/index.html", "/index.html"}},
  };
  for (const auto& c : cases) EXPECT_EQ(local_content_candidates(c.path), c.keys) << c.path;
}

TEST(LocalContentType, ByExtensionOfTheKeyThatAnswered) {
  // Extensions match regardless of case, so ".HTM" and ".PNG" still map.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/index.html", "text/html"},       {"/a/b.HTM", "text/html"},
      {"/app.js", "text/javascript"},     {"/style.css", "text/css"},
      {"/data.json", "application/json"}, {"/logo.svg", "image/svg+xml"},
      {"/icon.PNG", "image/png"},         {"/font.woff2", "font/woff2"},
      // Keys without an extension are pages, and so are unknown ones: an
      // unknown type would turn the page into a download.
      {"/about", "text/html"},            {"/v1.2/readme", "text/html"},
      {"/.hidden", "text/html"},          {"/page.unknownext", "text/html"},
  };
  for (const auto& [key, type] : cases) EXPECT_EQ(local_content_type(key), type) << key;
}

// Assets by key; records every lookup in order.
class FakeAssets final : public AssetProvider {
 public:
  explicit FakeAssets(std::map<std::string, std::string> files) : files_(std::move(files)) {}
  void prepare() override {}
  std::optional<std::vector<std::uint8_t>> get(std::string_view path) const override {
    // asked is mutable so that this const lookup can log the key before knowing whether it exists.
    asked.emplace_back(path);
    auto it = files_.find(std::string(path));
    if (it == files_.end()) return std::nullopt;
    return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
  }
  std::vector<AssetEntry> entries() const override { return {}; }
  std::vector<std::string> page_hashes(std::string_view) const override { return {}; }
  // Holds every key passed to get, in call order.
  mutable Keys asked;

 private:
  std::map<std::string, std::string> files_;
};

// Copies the bytes back into a string for comparison.
std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(FindLocalAsset, TheFirstCandidateThatExistsAnswers) {
  FakeAssets assets({{"/index.html", "placeholder"},
                     {"/about.html", "about page"},
                     {"/guide/index.html", "guide"},
                     {"/app.js", "script"}});
  struct Case {
    std::string path, key, body, type;
  };
  // "/" trims to empty, so its first candidate is already "/index.html". "/guide/" loses its
  // trailing slash and is answered by the third candidate, "/guide/index.html".
  const std::vector<Case> cases = {
      {"/", "/index.html", "placeholder", "text/html"},
      {"/about", "/about.html", "about page", "text/html"},
      {"/guide/", "/guide/index.html", "guide", "text/html"},
      {"/app.js", "/app.js", "script", "text/javascript"},
      // Every other local path ends on the placeholder page.
      {"/no/such/page", "/index.html", "placeholder", "text/html"},
  };
  for (const auto& c : cases) {
    // found carries the key that answered, its bytes and the content type.
    auto found = find_local_asset(&assets, c.path);
    ASSERT_TRUE(found) << c.path;
    EXPECT_EQ(found->key, c.key) << c.path;
    EXPECT_EQ(text(found->bytes), c.body) << c.path;
    EXPECT_EQ(found->content_type, c.type) << c.path;
  }
}

TEST(FindLocalAsset, StopsAtTheFirstHit) {
  // "/about/index.html" exists too, but it is never asked for.
  FakeAssets assets({{"/about.html", "about"}, {"/about/index.html", "other"}, {"/index.html", "x"}});
  ASSERT_TRUE(find_local_asset(&assets, "/about"));
  // "/about" is missing and "/about.html" answers, so only two keys are asked.
  EXPECT_EQ(assets.asked, (Keys{"/about", "/about.html"}));
}

TEST(FindLocalAsset, NothingWithoutThePlaceholderOrWithoutAssets) {
  FakeAssets assets(std::map<std::string, std::string>{{"/about.html", "about"}});
  EXPECT_FALSE(find_local_asset(&assets, "/missing"));
  // All four candidates are tried, the last being the missing "/index.html".
  EXPECT_EQ(assets.asked,
            (Keys{"/missing", "/missing.html", "/missing/index.html", "/index.html"}));
  // A null provider gives nothing.
  EXPECT_FALSE(find_local_asset(nullptr, "/"));
}

}  // namespace
}  // namespace murravine::platform::gtk
