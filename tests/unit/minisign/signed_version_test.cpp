#include "platform/minisign/signed_version.h"

#include <gtest/gtest.h>

#include <string>

namespace murravine::minisign {
namespace {

TEST(SignedVersion, FirstVersionFieldOfTheTabSeparatedComment) {
  EXPECT_EQ(signed_version("timestamp:1\tfile:a.tar.gz\tversion:1.0.0"), "1.0.0");
  EXPECT_EQ(signed_version("version:1.0.0"), "1.0.0");
  EXPECT_EQ(signed_version("version:2.0.0\tversion:3.0.0"), "2.0.0");
  EXPECT_EQ(signed_version("timestamp:1\tversion:"), "");
  EXPECT_EQ(signed_version("timestamp:1\tfile:a.tar.gz"), std::nullopt);
  // A field must begin with the prefix; spaces are not separators.
  EXPECT_EQ(signed_version("timestamp:1 version:1.0.0"), std::nullopt);
  EXPECT_EQ(signed_version("timestamp:1\t version:1.0.0"), std::nullopt);
  EXPECT_EQ(signed_version(""), std::nullopt);
}

std::string tampered(const std::string& signed_for, const std::string& announced) {
  return "The update was signed for version " + signed_for +
         " but the update endpoint announced version " + announced +
         ". The endpoint response may have been tampered with to force installing a different "
         "release.";
}

struct VersionCase {
  std::string comment;
  std::string announced;
  bool require;
  std::string error;  // empty: accepted
};

class SignedVersionCheck : public ::testing::TestWithParam<VersionCase> {};

TEST_P(SignedVersionCheck, AcceptsOrGivesTheExactText) {
  const auto& c = GetParam();
  const auto r = check_signed_version(c.comment, c.announced, c.require);
  if (c.error.empty()) {
    EXPECT_TRUE(r.has_value()) << r.error();
  } else {
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.error);
  }
}

const std::string kMissing =
    "The update signature does not specify the version it was signed for, which "
    "`requireSignedVersion` requires. Re-sign and re-publish this release, or disable "
    "`requireSignedVersion`.";

INSTANTIATE_TEST_SUITE_P(
    Cases, SignedVersionCheck,
    ::testing::Values(
        VersionCase{"timestamp:1\tfile:f\tversion:1.0.0", "1.0.0", true, ""},
        VersionCase{"timestamp:1\tfile:f\tversion:v1.2.3", "1.2.3", true, ""},
        VersionCase{"version:vv1.2.3", "1.2.3", true, ""},
        VersionCase{"version:1.2.3", "v1.2.3", true, ""},
        VersionCase{"timestamp:1\tfile:f", "1.0.0", true, kMissing},
        VersionCase{"", "1.0.0", true, kMissing},
        VersionCase{"timestamp:1\tfile:f", "1.0.0", false, ""},
        VersionCase{"timestamp:1\tfile:f\tversion:1.0.0", "1.0.1", true,
                    tampered("1.0.0", "1.0.1")},
        // Checked whenever the signature names a version, required or not.
        VersionCase{"version:1.0.0", "1.0.1", false, tampered("1.0.0", "1.0.1")},
        // All five parts count, build metadata included; texts untrimmed.
        VersionCase{"version:v1.0.0+build5", "1.0.0", true, tampered("v1.0.0+build5", "1.0.0")},
        VersionCase{"version:1.0.0-rc.1", "1.0.0", true, tampered("1.0.0-rc.1", "1.0.0")},
        // Not a semantic version: the texts must match byte for byte.
        VersionCase{"version:nightly", "nightly", true, ""},
        VersionCase{"version:v2024", "2024", true, tampered("v2024", "2024")},
        VersionCase{"version:", "1.0.0", true, tampered("", "1.0.0")}));

}  // namespace
}  // namespace murravine::minisign
