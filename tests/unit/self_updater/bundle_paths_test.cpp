/*
 * Tests the rules for paths inside an update bundle. `path_in_bundle` turns an archive entry into
 * a path relative to the bundle by dropping the first component. It gives nullopt when nothing is
 * left, and an error when the entry leaves. `link_target_stays_inside` judges a symlink target by
 * its text alone. The bundle-location tests find the bundle from the executable path and check the
 * fixed path of the administrator helper.
 */
#include "platform/self_updater/bundle_paths.h"

#include <gtest/gtest.h>

#include "platform/self_updater/bundle_location.h"

namespace murravine::self_updater {
namespace {

TEST(PathInBundle, DropsTheFirstComponent) {
  // Empty and "." components inside the path are dropped, so
  // "Murravine.app//Contents/./Info.plist" becomes "Contents/Info.plist". A leading "./" counts as
  // the first component, which leaves "Murravine.app/..." in place. A trailing slash is dropped.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"Murravine.app/Contents/MacOS/murravine", "Contents/MacOS/murravine"},
      {"Murravine.app/Contents/", "Contents"},
      {"./Murravine.app/Contents/Info.plist", "Murravine.app/Contents/Info.plist"},
      {"Murravine.app//Contents/./Info.plist", "Contents/Info.plist"},
      {"Other/x", "x"},
      {"Murravine.app/", std::nullopt},
      {"Murravine.app", std::nullopt},
      {"README", std::nullopt},
      {"./", std::nullopt},
  };
  for (const auto& [entry, expected] : cases) {
    const auto r = path_in_bundle(entry);
    // Every entry here succeeds. Nullopt is a successful answer meaning there is no path inside
    // the bundle, and it is distinct from a refusal.
    ASSERT_TRUE(r.has_value()) << entry << ": " << r.error();
    EXPECT_EQ(*r, expected) << entry;
  }
}

TEST(PathInBundle, RefusesPathsThatLeave) {
  // Even "Murravine.app/Contents/..", which climbs back only to the top entry, is refused, and so
  // are absolute paths and the empty entry.
  for (const char* entry : {"/etc/passwd", "Murravine.app/../x", "../x", "a/b/../../..",
                            "Murravine.app/Contents/..", ""}) {
    EXPECT_FALSE(path_in_bundle(entry).has_value()) << entry;
  }
}

TEST(LinkTarget, StaysInsideByItsText) {
  // Targets are resolved from the link's directory. For "Contents/Frameworks/Current",
  // "../../Contents" climbs to the bundle root and back in, so it stays inside, while "../../.."
  // goes one past the root. An absolute target and an empty target are refused.
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"Contents/Frameworks/Current", "../Resources", true},
      {"Contents/Frameworks/Current", "../../Contents", true},
      {"Contents/Frameworks/Current", "../../..", false},
      {"Contents/a", "b/../../..", false},
      {"top", ".", true},
      {"top", "..", false},
      {"Contents/x", "/etc/passwd", false},
      {"Contents/x", "", false},
      {"a/b/c", "./../../d/./e", true},
      // Climbing out and back in still passes through the outside.
      {"a/x", "../../Murravine.app/a/y", false},
  };
  for (const auto& [link, target, inside] : cases) {
    EXPECT_EQ(link_target_stays_inside(link, target), inside) << link << " -> " << target;
  }
}

TEST(BundleLocation, FromTheExecutablePath) {
  EXPECT_EQ(bundle_from_executable("/opt/Murravine.app/Contents/MacOS/murravine").value(),
            "/opt/Murravine.app");
  EXPECT_FALSE(bundle_from_executable("/usr/bin/murravine").has_value());
  // The path needs a directory above Contents to serve as the bundle, and
  // "/Contents/MacOS/murravine" has none.
  EXPECT_FALSE(bundle_from_executable("/Contents/MacOS/murravine").has_value());
}

// The helper that pkexec runs as root lies at a fixed path outside every
// bundle, where an update of the bundle cannot change it.
TEST(BundleLocation, AdministratorHelperOutsideTheBundle) {
  const std::filesystem::path helper = installed_admin_helper();
  EXPECT_TRUE(helper.is_absolute()) << helper;
  EXPECT_EQ(helper.filename(), "murravine-install-update");
  EXPECT_EQ(helper.parent_path().filename(), "murravine");
  for (const auto& part : helper) EXPECT_FALSE(part.string().ends_with(".app")) << helper;
}

}  // namespace
}  // namespace murravine::self_updater
