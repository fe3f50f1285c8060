/*
 * Checks that running out of space while a verified package is unpacked fails the install with the
 * write error. The installed bundle must stay unchanged and no temporary entries may be left.
 * Verification runs first in the fixture's normal directories. Only the install runs in a private
 * mount namespace, on a tmpfs smaller than one of the package's files.
 */
#include <gtest/gtest.h>

#include <random>

#include "install_fixture.h"
#include "platform/self_updater/package_verify.h"
#include "private_mounts.h"

namespace murravine::self_updater {
namespace {

namespace fs = std::filesystem;

// Bytes that no file system can compress away.
std::string noise(std::size_t size) {
  // A fixed seed gives the same bytes in every run, so the point where the disk fills is
  // repeatable.
  std::mt19937_64 random(42);
  std::string out(size, '\0');
  for (auto& c : out) c = static_cast<char>(random());
  return out;
}

// Everything in `dir` but `keep`, as one line.
std::string entries_except(const fs::path& dir, const std::string& keep) {
  std::string out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename() != keep) out += e.path().filename().string() + " ";
  }
  return out;
}

// The disk fills up while the package is unpacked. The file system is real,
// a small tmpfs that only this test's child process sees.
TEST_F(InstallFixture, FullDiskFailsTheInstallAndKeepsTheOldBundle) {
  constexpr std::size_t kDisk = 512 * 1024;
  const std::string package = test::make_tar(test::bundle_entries(
      {test::file("Contents/Info.plist", "new plist"),
       test::file("Contents/MacOS/murravine", noise(kDisk + 64 * 1024), 0755)}));
  auto verified = updater().verify(DownloadedPackage{package},
                                 offer("https://www.murravine.app/p.tar.gz", sign(package)));
  ASSERT_TRUE(verified.has_value()) << verified.error();

  const fs::path disk = root_ / "disk";
  fs::create_directories(disk);
  UpdaterConfig c = config();
  // The lambda runs in a child process and reports back as one string: the install's result or
  // error, whether the bundle snapshot changed, and what is left in tmp and in Applications
  // besides the bundle.
  const auto result = test::in_private_mounts([&]() -> std::string {
    if (auto failed = test::mount_tmpfs(disk, kDisk); !failed.empty()) return failed;
    const fs::path apps = disk / "Applications";
    const fs::path bundle = apps / "Murravine.app";
    fs::create_directories(apps);
    fs::create_directories(disk / "tmp");
    // The bundle and the temp root both live on the small tmpfs, so unpacking competes for the
    // same space.
    fs::copy(bundle_, bundle, fs::copy_options::recursive);
    c.install.bundle = bundle;
    c.install.temp_root = disk / "tmp";
    const test::Tree before = test::snapshot(bundle);
    const auto r = Updater(c).install_verified(std::move(*verified));
    return (r ? std::string("installed") : r.error()) + "\n" +
           (test::snapshot(bundle) == before ? "old bundle kept" : "old bundle changed") + "\n" +
           "left: " + entries_except(disk / "tmp", "") + "| " +
           entries_except(apps, "Murravine.app");
  });
  ASSERT_TRUE(result.has_value()) << result.error();
  // "left: | " means both listings came out empty.
  EXPECT_EQ(*result,
            "cannot write Murravine.app/Contents/MacOS/murravine of the update package: "
            "No space left on device\n"
            "old bundle kept\n"
            "left: | ");
}

}  // namespace
}  // namespace murravine::self_updater
