/*
 * Checks how the web engine's data, cache and cookie places are named from an identifier and two
 * home directories, and how plan_website_data falls back when one of them cannot be used. Path
 * naming is tested as pure path work with no files touched. The plan cases build real directories
 * under a fresh temporary root per test and put a regular file where the data or cache directory
 * should go. They then compare the plan, the lines from website_data_lines and the notice from
 * website_data_notice against what each broken place should cause.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gtk/website_data_dirs.h"

namespace murravine::platform::gtk {
namespace {

namespace fs = std::filesystem;

// Permission bits, set-id and sticky bits included, of the path itself without following a link; 0
// when lstat fails, so a missing path never passes a check for 0700.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

class TemporaryHomes : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place and makes the directory, so each test gets a root of
    // its own; a failed call stops the test before root_ is set.
    std::string pattern = (fs::temp_directory_path() / "website-data-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    // The error_code form keeps a failed removal from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path root_;
};

TEST(WebsiteDataDirs, NamedByTheIdentifierUnderTheDataAndCacheHomes) {
  auto dirs = website_data_dirs("app.murravine.desktop", "/home/u/.local/share", "/home/u/.cache");
  ASSERT_TRUE(dirs) << dirs.error();
  EXPECT_EQ(dirs->data, fs::path("/home/u/.local/share/app.murravine.desktop"));
  EXPECT_EQ(dirs->cache, fs::path("/home/u/.cache/app.murravine.desktop"));
  EXPECT_EQ(dirs->cookies, fs::path("/home/u/.local/share/app.murravine.desktop/cookies.sqlite"));
}

TEST(WebsiteDataDirs, RefusesNamesThatLeaveTheirDirectoryAndRelativeHomes) {
  // Each of these is empty, a dot name, holds a slash or is absolute, so none could stay a single
  // entry directly under its home.
  for (std::string_view bad : {"", ".", "..", "../app", "a/b", "/abs"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(website_data_dirs(bad, "/d", "/c"));
  }
  // Both homes must be absolute: a relative one is refused even with a good identifier.
  EXPECT_FALSE(website_data_dirs("app.murravine.desktop", "share", "/c"));
  EXPECT_FALSE(website_data_dirs("app.murravine.desktop", "/d", ".cache"));
}

// What a run keeps where, for the directory shapes that decide it. The
// shapes themselves are judged in private_directory_test.cpp; here a file
// in the place of a directory stands for any refusal.
struct PlanCase {
  const char* name;
  // True puts a regular file named app where the data directory would be; cache_broken does the
  // same under the cache home.
  bool data_broken;
  bool cache_broken;
};

class WebsiteDataPlanTest : public TemporaryHomes,
                            public ::testing::WithParamInterface<PlanCase> {};

TEST_P(WebsiteDataPlanTest, KeepsWhatCanBeKeptAndSaysWhatCannot) {
  const PlanCase& c = GetParam();
  fs::path data_home = root_ / "share";
  fs::path cache_home = root_ / "cache";
  fs::create_directories(data_home);
  fs::create_directories(cache_home);
  if (c.data_broken) std::ofstream(data_home / "app") << "x";
  if (c.cache_broken) std::ofstream(cache_home / "app") << "x";

  WebsiteDataPlan plan = plan_website_data("app", data_home, cache_home);
  std::vector<std::string> lines = website_data_lines(plan);
  auto notice = website_data_notice(plan, "Murravine");
  // One line per refused place: two in BothBroken, one in either single case, none in BothUsable.
  std::size_t expected_lines = (c.data_broken ? 1 : 0) + (c.cache_broken ? 1 : 0);
  ASSERT_EQ(lines.size(), expected_lines);

  const std::string data_text =
      (data_home / "app").string() + " is a file, not a directory: move it away or remove it";
  if (c.data_broken) {
    // Session only: nothing for the engine on disk, and the user is told.
    EXPECT_FALSE(plan.data);
    EXPECT_FALSE(plan.cookies);
    EXPECT_FALSE(plan.cache);
    EXPECT_EQ(lines[0], "website data is kept for this session only: " + data_text);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->title, "Website data cannot be kept");
    EXPECT_EQ(notice->kind, MessageKind::warning);
    EXPECT_FALSE(notice->buttons);
    EXPECT_EQ(notice->text, data_text +
                                ".\n\nUntil that is fixed, sign-ins and other website data "
                                "last only until Murravine quits.");
  } else {
    ASSERT_TRUE(plan.data && plan.cookies && plan.cache);
    EXPECT_EQ(*plan.data, data_home / "app");
    EXPECT_EQ(*plan.cookies, data_home / "app" / "cookies.sqlite");
    EXPECT_TRUE(fs::is_directory(*plan.data));
    EXPECT_EQ(mode_of(*plan.data), 0700u);
    EXPECT_FALSE(notice) << notice->text;
    // A broken cache alone raises no notice (checked just above); it shows only in the lines.
    if (c.cache_broken) {
      // The sign-in stays; the cache goes into the data directory, with the
      // HTTP cache off, and the refused place is left as it was.
      EXPECT_FALSE(plan.http_cache);
      EXPECT_EQ(*plan.cache, data_home / "app" / "cache");
      EXPECT_TRUE(fs::is_regular_file(cache_home / "app"));
      EXPECT_EQ(lines[0], "the web engine's disk cache is off: " + (cache_home / "app").string() +
                              " is a file, not a directory: move it away or remove it");
    } else {
      EXPECT_TRUE(plan.http_cache);
      EXPECT_EQ(*plan.cache, cache_home / "app");
      EXPECT_TRUE(fs::is_directory(*plan.cache));
    }
  }
  // With both broken, the data line comes first and the cache line second.
  if (c.data_broken && c.cache_broken) {
    EXPECT_NE(lines[1].find("the web engine's disk cache is off: "), std::string::npos) << lines[1];
  }
}

// The four cases cover every combination of the two flags; each name becomes the test's name.
INSTANTIATE_TEST_SUITE_P(Cases, WebsiteDataPlanTest,
                         ::testing::Values(PlanCase{"BothUsable", false, false},
                                           PlanCase{"CacheAloneBroken", false, true},
                                           PlanCase{"DataAloneBroken", true, false},
                                           PlanCase{"BothBroken", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WebsiteDataPlanNames, AnIdentifierThatCannotNameADirectoryKeepsNothingAndSaysSo) {
  // An identifier holding a slash cannot name a directory, so nothing is kept, the refusal is
  // recorded in data_refused, and a notice for the user is still made.
  WebsiteDataPlan plan = plan_website_data("../app", "/d", "/c");
  EXPECT_FALSE(plan.data);
  ASSERT_TRUE(plan.data_refused);
  EXPECT_NE(plan.data_refused->text.find("cannot name a directory"), std::string::npos);
  EXPECT_TRUE(website_data_notice(plan, "Murravine"));
}

}  // namespace
}  // namespace murravine::platform::gtk
