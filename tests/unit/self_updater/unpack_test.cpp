#include <gtest/gtest.h>

#include "install_fixture.h"
#include "platform/self_updater/unpack.h"

namespace murravine::self_updater {
namespace {

using test::TarEntry;

// Hostile packages, properly signed: the signature says who made a package,
// not that its archive is harmless.
struct HostileCase {
  const char* name;
  std::function<std::string(const std::filesystem::path& root)> archive;
  std::string error;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileArchives : public InstallFixture,
                        public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileArchives, RefusedAndTheBundleIsUntouched) {
  const std::string package = GetParam().archive(root_.path());
  const auto r = updater().install(offer(publish("p.tar.gz", package), sign(package)));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), GetParam().error);
  expect_untouched();
  // Nothing landed beside the bundle or in the test's directory.
  EXPECT_FALSE(std::filesystem::exists(root_ / "escape.txt"));
  EXPECT_FALSE(std::filesystem::exists(apps_ / "escape.txt"));
  EXPECT_FALSE(std::filesystem::exists(root_ / "outside.txt"));
}

// A valid bundle with `extra` appended.
std::string with_extra(std::vector<TarEntry> extra) {
  auto entries = test::bundle_entries({test::file("Contents/MacOS/murravine", "new", 0755),
                                       test::file("Contents/Resources/data", "data")});
  for (auto& e : extra) entries.push_back(std::move(e));
  return test::make_tar(entries);
}

TarEntry special(std::string path, TarEntry::Kind kind) {
  TarEntry e;
  e.path = std::move(path);
  e.kind = kind;
  return e;
}

const std::string kHolds = "the update package holds ";
const std::string kNoApp = "the update package holds no application to start: ";

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileArchives,
    ::testing::Values(
        HostileCase{"dot_dot",
                    [](const auto&) { return with_extra({test::file("Murravine.app/../escape.txt", "x")}); },
                    kHolds + "an entry with a \"..\" component: Murravine.app/../escape.txt"},
        HostileCase{"dot_dot_deeper",
                    [](const auto&) {
                      return with_extra({test::file("Murravine.app/Contents/../../../escape.txt", "x")});
                    },
                    kHolds + "an entry with a \"..\" component: Murravine.app/Contents/../../../escape.txt"},
        HostileCase{"symlink_absolute",
                    [](const auto&) { return with_extra({test::symlink("Murravine.app/Contents/etc", "/etc")}); },
                    kHolds + "a symbolic link that points outside the bundle: Murravine.app/Contents/etc -> /etc"},
        HostileCase{"symlink_up_and_out",
                    [](const auto&) {
                      return with_extra({test::symlink("Murravine.app/Contents/up", "../../outside.txt")});
                    },
                    kHolds + "a symbolic link that points outside the bundle: Murravine.app/Contents/up -> ../../outside.txt"},
        // Each link stays inside by its text; together they leave: "up" is
        // the bundle itself, so "up/.." is its parent.
        HostileCase{"symlink_chain",
                    [](const auto&) {
                      return with_extra({test::directory("Murravine.app/a"), test::directory("Murravine.app/a/b"),
                                         test::symlink("Murravine.app/a/b/up", "../.."),
                                         test::directory("Murravine.app/x"), test::directory("Murravine.app/x/y"),
                                         test::symlink("Murravine.app/x/y/esc", "../../a/b/up/..")});
                    },
                    kHolds + "a symbolic link that resolves outside the bundle: x/y/esc"},
        HostileCase{"write_through_symlink",
                    [](const auto&) {
                      return with_extra({test::symlink("Murravine.app/Contents/lnk", "Resources"),
                                         test::file("Murravine.app/Contents/lnk/planted", "x")});
                    },
                    kHolds + "an entry inside a symbolic link: Murravine.app/Contents/lnk/planted"},
        HostileCase{"hardlink_up_and_out",
                    [](const auto&) { return with_extra({test::hardlink("Murravine.app/h", "../outside.txt")}); },
                    kHolds + "a hard link to an entry with a \"..\" component: ../outside.txt"},
        HostileCase{"hardlink_absolute",
                    [](const auto&) { return with_extra({test::hardlink("Murravine.app/h", "/etc/hostname")}); },
                    kHolds + "a hard link to an entry with an absolute path: /etc/hostname"},
        HostileCase{"hardlink_through_symlink",
                    [](const auto&) {
                      return with_extra({test::symlink("Murravine.app/Contents/s", "Resources"),
                                         test::hardlink("Murravine.app/h", "Murravine.app/Contents/s/data")});
                    },
                    kHolds + "a hard link to a place outside the bundle or behind a symbolic link: "
                             "Murravine.app/h -> Murravine.app/Contents/s/data"},
        HostileCase{"fifo",
                    [](const auto&) { return with_extra({special("Murravine.app/Contents/fifo", TarEntry::Kind::fifo)}); },
                    kHolds + "a FIFO: Murravine.app/Contents/fifo"},
        HostileCase{"character_device",
                    [](const auto&) {
                      return with_extra({special("Murravine.app/Contents/null", TarEntry::Kind::char_device)});
                    },
                    kHolds + "a character device: Murravine.app/Contents/null"},
        HostileCase{"block_device",
                    [](const auto&) {
                      return with_extra({special("Murravine.app/Contents/loop", TarEntry::Kind::block_device)});
                    },
                    kHolds + "a block device: Murravine.app/Contents/loop"},
        HostileCase{"empty_archive", [](const auto&) { return test::make_tar({}); }, kHolds + "no files"},
        HostileCase{"only_the_top_directory",
                    [](const auto&) { return test::make_tar({test::directory("Murravine.app")}); },
                    kHolds + "no files"},
        HostileCase{"uncompressed_tar",
                    [](const auto&) {
                      return test::make_tar(test::bundle_entries({test::file("Contents/x", "x")}),
                                            test::Compression::none);
                    },
                    "the update package is not gzip-compressed"},
        HostileCase{"not_an_archive", [](const auto&) { return std::string(4096, 'z'); },
                    "Unrecognized archive format"},
        // A bundle that could not start again after the swap.
        HostileCase{"no_executable",
                    [](const auto&) {
                      return test::make_tar(test::bundle_entries(
                          {test::file("Contents/MacOS/murravine-helper", "h", 0755),
                           test::file("Contents/Resources/data", "data")}));
                    },
                    kNoApp + "Contents/MacOS/murravine is missing"},
        HostileCase{"executable_not_executable",
                    [](const auto&) {
                      return test::make_tar(test::bundle_entries(
                          {test::file("Contents/MacOS/murravine", "new", 0644)}));
                    },
                    kNoApp + "Contents/MacOS/murravine is not executable"},
        HostileCase{"executable_is_a_directory",
                    [](const auto&) {
                      return test::make_tar(test::bundle_entries(
                          {test::file("Contents/MacOS/murravine/inside", "x", 0755)}));
                    },
                    kNoApp + "Contents/MacOS/murravine is not a regular file"},
        HostileCase{"executable_is_a_link",
                    [](const auto&) {
                      return test::make_tar(test::bundle_entries(
                          {test::file("Contents/MacOS/real", "new", 0755),
                           test::symlink("Contents/MacOS/murravine", "real")}));
                    },
                    kNoApp + "Contents/MacOS/murravine is not a regular file"},
        HostileCase{"files_only_at_the_top",
                    [](const auto&) {
                      return test::make_tar({test::file("murravine", "new", 0755)});
                    },
                    kHolds + "no files"}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// The absolute path's text depends on the test directory, so it has its own test.
TEST_F(InstallFixture, AbsolutePathInThePackageIsRefused) {
  const std::string target = (root_ / "escape.txt").string();
  const std::string package = with_extra({test::file(target, "x")});
  const auto r = updater().install(offer(publish("p.tar.gz", package), sign(package)));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), kHolds + "an entry with an absolute path: " + target);
  expect_untouched();
  EXPECT_FALSE(std::filesystem::exists(target));
}

// Stage-level: what unpacking writes, and that it never restores owners or set-id bits.
TEST(Unpack, WritesTheTreeWithoutSetIdBits) {
  test::TempDir dir("updater-unpack");
  const auto out = dir / "bundle";
  std::filesystem::create_directory(out);
  const std::string package = test::make_tar(test::bundle_entries(
      {test::file("Contents/MacOS/run", "#!/bin/sh\n", 06755), test::directory("Contents/shared", 01777),
       test::file("Contents/ro", "read only", 0444), test::symlink("Contents/link", "ro")}));
  std::size_t calls = 0;
  const auto r = unpack_package(package, out, [&] { ++calls; });
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->entries, 6u);  // Contents, MacOS, run, shared, ro, link
  EXPECT_EQ(calls, r->entries);
  const test::Tree expected = {{"Contents", "dir 755"},
                               {"Contents/MacOS", "dir 755"},
                               {"Contents/MacOS/run", test::describe_file(0755, "#!/bin/sh\n")},
                               {"Contents/shared", "dir 777"},
                               {"Contents/ro", test::describe_file(0444, "read only")},
                               {"Contents/link", "link ro"}};
  EXPECT_EQ(test::snapshot(out), expected);
}

}  // namespace
}  // namespace murravine::self_updater
