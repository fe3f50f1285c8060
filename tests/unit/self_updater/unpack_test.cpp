#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdio>
#include <cstdlib>

#include "install_fixture.h"
#include "platform/self_updater/unpack.h"
#include "run_process.h"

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

// Names that are not ASCII, as a release may hold them: a file, a directory,
// a symbolic link and a hard link, each named or pointing in UTF-8. All but
// the directory's name have a Latin-1 form too, which libarchive would
// silently write instead in a Latin-1 locale.
std::vector<TarEntry> non_ascii_files(bool beyond_latin1 = true) {
  std::vector<TarEntry> files = {
      test::file("Contents/MacOS/murravine", "new", 0755),
      test::file("Contents/Resources/caf\u00e9.txt", "cr\u00e8me"),
      test::symlink("Contents/Resources/\u00dcn\u00efcode", "caf\u00e9.txt"),
      test::hardlink("Contents/Resources/na\u00efve.txt", "Contents/Resources/caf\u00e9.txt")};
  if (beyond_latin1) {
    files.push_back(test::file("Contents/Resources/\u65e5\u672c\u8a9e/\u00fc.txt", "u"));
  }
  return files;
}

// The tree they make, in the package's own bytes.
test::Tree non_ascii_tree(bool beyond_latin1 = true) {
  test::Tree tree = {
      {"Contents", "dir 755"},
      {"Contents/MacOS", "dir 755"},
      {"Contents/MacOS/murravine", test::describe_file(0755, "new")},
      {"Contents/Resources", "dir 755"},
      {"Contents/Resources/caf\xc3\xa9.txt", test::describe_file(0644, "cr\xc3\xa8me")},
      {"Contents/Resources/\xc3\x9cn\xc3\xaf" "code", "link caf\xc3\xa9.txt"},
      {"Contents/Resources/na\xc3\xafve.txt", test::describe_file(0644, "cr\xc3\xa8me")}};
  if (beyond_latin1) {
    tree.emplace("Contents/Resources/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "dir 755");
    tree.emplace("Contents/Resources/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e/\xc3\xbc.txt",
                 test::describe_file(0644, "u"));
  }
  return tree;
}

// A process locale in which the names above cannot be written as they are.
struct LocaleCase {
  const char* name;
  const char* locale;   // for setlocale(LC_ALL, ...)
  const char* source;   // localedef's -i and -f for a locale that the test
  const char* charmap;  // compiles; empty for one that glibc has built in
  const char* codeset;  // what the locale is for nl_langinfo(CODESET)
  bool beyond_latin1;   // the package holds a name without a Latin-1 form
};

void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

// Sets the process locale as a program that calls setlocale(LC_ALL, "")
// gets it from the environment, unpacks, and ends with 0 when the unpack
// succeeded. Runs in a child of its own: the test's process keeps its locale.
[[noreturn]] void unpack_in_process_locale(const LocaleCase& c, const std::string& locale_path,
                                           const std::string& package,
                                           const std::filesystem::path& out) {
  if (!locale_path.empty()) setenv("LOCPATH", locale_path.c_str(), 1);
  if (setlocale(LC_ALL, c.locale) == nullptr) {
    std::fprintf(stderr, "the locale %s is missing\n", c.locale);
    std::_Exit(2);
  }
  if (std::string_view(nl_langinfo(CODESET)) != c.codeset) {
    std::fprintf(stderr, "the locale %s is %s\n", c.locale, nl_langinfo(CODESET));
    std::_Exit(2);
  }
  const auto r = unpack_package(package, out);
  if (!r) std::fprintf(stderr, "%s\n", r.error().c_str());
  std::_Exit(r ? 0 : 1);
}

class UnpackInLocale : public ::testing::TestWithParam<LocaleCase> {};

// pkexec starts the administrator helper in the C locale (ASCII), and a
// user's session may be in Latin-1: entry names are still read and written
// as the package's UTF-8 bytes.
TEST_P(UnpackInLocale, WritesTheNamesAsThePackageHoldsThem) {
  // The child writes the tree that this process then reads: it must be a
  // fork of this run, not a new run of the test.
  GTEST_FLAG_SET(death_test_style, "fast");
  test::TempDir dir("updater-unpack-locale");
  std::string locale_path;
  if (*GetParam().source) {
    // Compiled here, into the test's directory: the machine need not have it.
    locale_path = (dir / "locales").string();
    std::filesystem::create_directory(locale_path);
    const std::string compiled = locale_path + "/" + GetParam().locale;
    const auto made = test::run_process(
        {"localedef", "-i", GetParam().source, "-f", GetParam().charmap, compiled});
    // localedef may warn (and exit with 1) about characters that the
    // charmap lacks, yet make the locale.
    ASSERT_TRUE(std::filesystem::exists(compiled))
        << "localedef (Debian's locales package) could not make " << GetParam().locale << ": "
        << made.output;
  }
  const auto out = dir / "bundle";
  std::filesystem::create_directory(out);
  const bool beyond_latin1 = GetParam().beyond_latin1;
  const std::string package =
      test::make_tar(test::bundle_entries(non_ascii_files(beyond_latin1)));
  EXPECT_EXIT(unpack_in_process_locale(GetParam(), locale_path, package, out),
              ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(test::snapshot(out), non_ascii_tree(beyond_latin1));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnpackInLocale,
    ::testing::Values(LocaleCase{"c_locale", "C", "", "", "ANSI_X3.4-1968", true},
                      LocaleCase{"latin1_locale", "fr_FR.ISO-8859-1", "fr_FR", "ISO-8859-1",
                                 "ISO-8859-1", true},
                      LocaleCase{"latin1_locale_latin1_names", "fr_FR.ISO-8859-1", "fr_FR",
                                 "ISO-8859-1", "ISO-8859-1", false}),
    [](const ::testing::TestParamInfo<LocaleCase>& info) { return std::string(info.param.name); });

// The same with the C locale set for this thread alone, as a thread of the
// application may have it: the unpack succeeds and leaves the thread's
// locale as it found it.
TEST(Unpack, LeavesTheThreadsLocaleAsItFoundIt) {
  const locale_t c_locale = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  ASSERT_NE(c_locale, nullptr);
  const locale_t before = uselocale(c_locale);
  const std::string process_locale = setlocale(LC_ALL, nullptr);
  test::TempDir dir("updater-unpack-locale");
  const auto out = dir / "bundle";
  std::filesystem::create_directory(out);
  const auto r = unpack_package(test::make_tar(test::bundle_entries(non_ascii_files())), out);
  const locale_t after = uselocale(before);
  freelocale(c_locale);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(test::snapshot(out), non_ascii_tree());
  EXPECT_EQ(after, c_locale);
  EXPECT_EQ(setlocale(LC_ALL, nullptr), process_locale);
}

// The user's road in the C locale, as the application has it with LANG unset.
TEST_F(InstallFixture, NamesThatAreNotAsciiInstallInTheCLocale) {
  const locale_t c_locale = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  ASSERT_NE(c_locale, nullptr);
  const locale_t before = uselocale(c_locale);
  const std::string package = test::make_tar(test::bundle_entries(non_ascii_files()));
  const auto r = updater().install(offer(publish("p.tar.gz", package), sign(package)));
  uselocale(before);
  freelocale(c_locale);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(test::snapshot(bundle_), non_ascii_tree());
}

}  // namespace
}  // namespace murravine::self_updater
