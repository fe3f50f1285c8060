#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gtk/website_data_dirs.h"

namespace murravine::platform::gtk {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

class PrivateDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "website-data-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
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
  for (std::string_view bad : {"", ".", "..", "../app", "a/b", "/abs"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(website_data_dirs(bad, "/d", "/c"));
  }
  EXPECT_FALSE(website_data_dirs("app.murravine.desktop", "share", "/c"));
  EXPECT_FALSE(website_data_dirs("app.murravine.desktop", "/d", ".cache"));
}

TEST_F(PrivateDirectory, MissingDirectoriesAreMadeForTheUserAloneWhateverTheUmask) {
  fs::path dir = root_ / "home" / ".local" / "share" / "app.murravine.desktop";
  mode_t old = ::umask(0);  // a permissive umask must not open them up
  auto made = ensure_private_directory(dir);
  ::umask(old);
  ASSERT_TRUE(made) << made.error();
  for (fs::path p : {root_ / "home", root_ / "home" / ".local", root_ / "home" / ".local" / "share", dir}) {
    SCOPED_TRACE(p.string());
    EXPECT_TRUE(fs::is_directory(p));
    EXPECT_EQ(mode_of(p), 0700u);
  }
  // Made again: nothing to do, still fine.
  EXPECT_TRUE(ensure_private_directory(dir));
}

TEST_F(PrivateDirectory, AnExistingDirectoryIsClosedToOthersButParentsAreLeftAlone) {
  fs::path parent = root_ / "share";
  fs::path dir = parent / "app";
  fs::create_directories(dir);
  ::chmod(parent.c_str(), 0755);
  ::chmod(dir.c_str(), 0775);
  std::ofstream(dir / "kept") << "data";
  ASSERT_TRUE(ensure_private_directory(dir));
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_EQ(mode_of(parent), 0755u);
  EXPECT_TRUE(fs::exists(dir / "kept"));  // what was there stays
}

TEST_F(PrivateDirectory, ALinkOrAFileInItsPlaceIsAnError) {
  fs::path elsewhere = root_ / "elsewhere";
  fs::create_directory(elsewhere);
  ::chmod(elsewhere.c_str(), 0755);
  fs::path link = root_ / "linked";
  fs::create_directory_symlink(elsewhere, link);
  auto through_link = ensure_private_directory(link);
  EXPECT_FALSE(through_link);
  EXPECT_EQ(mode_of(elsewhere), 0755u);  // the link's target is not touched

  fs::path file = root_ / "file";
  std::ofstream(file) << "x";
  auto on_file = ensure_private_directory(file);
  ASSERT_FALSE(on_file);
  EXPECT_NE(on_file.error().find(file.string()), std::string::npos) << on_file.error();
}

}  // namespace
}  // namespace murravine::platform::gtk
