#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/self_updater/install.h"
#include "temp_dir.h"

namespace murravine::self_updater {
namespace {

namespace fs = std::filesystem;

TEST(StagingNames, OnlyTheExactPatterns) {
  for (const char* name : {"murravine-update-a1B2c3", "murravine-previous-ZZZZZZ",
                           "murravine-update-000000"}) {
    EXPECT_TRUE(is_staging_name(name)) << name;
  }
  for (const char* name : {"murravine-update-", "murravine-update-abc", "murravine-update-abcdefg",
                           "murravine-update-abc-de", "murravine-update-abc.de",
                           "murravine-update-Ab 2Cd", "murravine-update-Ab/2Cd",
                           "murravine-updates-abcdef", "Murravine-update-abcdef",
                           "murravine-previous-abcde/", "x-murravine-update-abcdef",
                           "murravine-update-abcdéf", "murravine-previous-Ab12C\xc3\xa9",
                           "Murravine.app", "Murravine.app.old-Ab12Cd"}) {
    EXPECT_FALSE(is_staging_name(name)) << name;
  }
}

class Leftovers : public ::testing::Test {
 protected:
  fs::path make_dir(const std::string& name) {
    const fs::path p = dir_ / name;
    test::write_file(p / "Contents/MacOS/murravine", "a whole app");
    return p;
  }
  void remove_leftovers_here() {
    auto dir = open_directory(dir_.path());
    ASSERT_TRUE(dir.has_value()) << dir.error();
    remove_leftovers(dir->fd.get(), geteuid());
  }
  test::TempDir dir_{"updater-leftovers"};
};

TEST_F(Leftovers, RemovesOnlyDirectoriesOfOursThatNoInstallHolds) {
  const fs::path update = make_dir("murravine-update-Ab12Cd");
  // A package can make a directory read-only, the bundle's top included;
  // the clean-up opens it up.
  ASSERT_EQ(chmod((update / "Contents").c_str(), 0555), 0);
  ASSERT_EQ(chmod(update.c_str(), 0555), 0);
  const fs::path empty_previous = dir_ / "murravine-previous-zz99ZZ";
  fs::create_directory(empty_previous);
  // Where earlier versions left an old bundle they could not put back: it
  // may be the only copy of the application.
  const fs::path kept_previous = make_dir("murravine-previous-Kept01");
  const fs::path kept_old = make_dir("Murravine.app.old-Kept02");
  const fs::path other_name = make_dir("murravine-update-Ab12Cd-copy");
  const fs::path user_data = make_dir("murravine-data");
  test::write_file(dir_ / "murravine-update-file00", "a file, not a directory");
  // A link of that name: what it points to is not ours to remove.
  const fs::path target = make_dir("target");
  fs::create_directory_symlink(target, dir_ / "murravine-update-link00");
  // An install that is running now.
  auto here = open_directory(dir_.path());
  ASSERT_TRUE(here.has_value()) << here.error();
  auto running = StagingDir::create(*here, InstallOwner::user);
  ASSERT_TRUE(running.has_value()) << running.error();
  test::write_file(running->path() / "half", "unpacking");

  remove_leftovers_here();

  EXPECT_FALSE(fs::exists(update));
  EXPECT_FALSE(fs::exists(empty_previous));
  EXPECT_TRUE(fs::exists(kept_previous / "Contents/MacOS/murravine"));
  EXPECT_TRUE(fs::exists(kept_old / "Contents/MacOS/murravine"));
  EXPECT_TRUE(fs::exists(other_name / "Contents/MacOS/murravine"));
  EXPECT_TRUE(fs::exists(user_data / "Contents/MacOS/murravine"));
  EXPECT_TRUE(fs::exists(dir_ / "murravine-update-file00"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "murravine-update-link00"));
  EXPECT_TRUE(fs::exists(target / "Contents/MacOS/murravine"));
  EXPECT_TRUE(fs::exists(running->path() / "half"));
}

// Removal goes through descriptors opened without following links: a
// directory inside a leftover that others may write cannot lead it to the
// user's own files, whatever is swapped in there meanwhile.
TEST_F(Leftovers, ALinkInsideALeftoverIsRemovedNotFollowed) {
  const fs::path documents = make_dir("documents");
  const fs::path leftover = dir_ / "murravine-update-Sw4p00";
  fs::create_directories(leftover / "Murravine.app/shared");
  ASSERT_EQ(chmod((leftover / "Murravine.app/shared").c_str(), 01777), 0);
  fs::create_directory_symlink(documents, leftover / "Murravine.app/shared/docs");
  fs::create_symlink(documents / "Contents/MacOS/murravine", leftover / "Murravine.app/shared/file");

  remove_leftovers_here();

  EXPECT_FALSE(fs::exists(fs::symlink_status(leftover)));
  EXPECT_EQ(test::read_file(documents / "Contents/MacOS/murravine"), "a whole app");
}

TEST_F(Leftovers, KeepsWhatBelongsToAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a directory to another user";
  const fs::path theirs = make_dir("murravine-update-Th31rs");
  ASSERT_EQ(chown(theirs.c_str(), 4242, 4242), 0);
  remove_leftovers_here();
  EXPECT_TRUE(fs::exists(theirs / "Contents/MacOS/murravine"));
}

}  // namespace
}  // namespace murravine::self_updater
