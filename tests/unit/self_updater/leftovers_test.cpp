#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/self_updater/staging.h"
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
                           "Murravine.app"}) {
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
  test::TempDir dir_{"updater-leftovers"};
};

TEST_F(Leftovers, RemovesOnlyDirectoriesOfOursThatNoInstallHolds) {
  const fs::path update = make_dir("murravine-update-Ab12Cd");
  const fs::path previous = make_dir("murravine-previous-zz99ZZ");
  const fs::path other_name = make_dir("murravine-update-Ab12Cd-copy");
  const fs::path user_data = make_dir("murravine-data");
  test::write_file(dir_ / "murravine-update-file00", "a file, not a directory");
  // A link of that name: what it points to is not ours to remove.
  const fs::path target = make_dir("target");
  fs::create_directory_symlink(target, dir_ / "murravine-update-link00");
  // An install that is running now.
  auto running = StagingArea::create(dir_.path());
  ASSERT_TRUE(running.has_value()) << running.error();
  test::write_file(running->new_bundle() / "half", "unpacking");

  remove_leftover_staging(dir_.path());

  EXPECT_FALSE(fs::exists(update));
  EXPECT_FALSE(fs::exists(previous));
  EXPECT_TRUE(fs::exists(other_name / "Contents/MacOS/murravine"));
  EXPECT_TRUE(fs::exists(user_data / "Contents/MacOS/murravine"));
  EXPECT_TRUE(fs::exists(dir_ / "murravine-update-file00"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "murravine-update-link00"));
  EXPECT_TRUE(fs::exists(target / "Contents/MacOS/murravine"));
  EXPECT_TRUE(fs::exists(running->new_bundle() / "half"));
  EXPECT_TRUE(fs::exists(running->previous_dir()));
}

TEST_F(Leftovers, KeepsWhatBelongsToAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a directory to another user";
  const fs::path theirs = make_dir("murravine-update-Th31rs");
  ASSERT_EQ(chown(theirs.c_str(), 4242, 4242), 0);
  remove_leftover_staging(dir_.path());
  EXPECT_TRUE(fs::exists(theirs / "Contents/MacOS/murravine"));
}

}  // namespace
}  // namespace murravine::self_updater
