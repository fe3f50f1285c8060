/*
 * Tests how a version is read from a signature's trusted comment and checked against the announced
 * version. `signed_version` picks a `version:` field out of a tab-separated comment.
 * `check_signed_version` then either accepts or gives an exact error text. The parameterized cases
 * pair a comment, the announced version and the require flag with the expected text, where an
 * empty text means the check accepts. The cases cover a missing field, a mismatch, leading v's,
 * pre-release and build parts, and versions that are not semantic versions.
 */
#include "platform/minisign/signed_version.h"

#include <gtest/gtest.h>

#include <string>

namespace murravine::minisign {
namespace {

// The first field that starts with `version:` wins, so the two-field case gives "2.0.0". A field
// with nothing after the prefix gives "", which differs from nullopt for no field; the
// empty_version_field case below depends on that difference.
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

// Builds the expected refusal for a mismatch, with the signed text first and the announced text
// second, for example tampered("1.0.0", "1.0.1").
std::string tampered(const std::string& signed_for, const std::string& announced) {
  return "The update was signed for version " + signed_for +
         " but the update endpoint announced version " + announced +
         ". The endpoint response may have been tampered with to force installing a different "
         "release.";
}

struct VersionCase {
  const char* name;
  std::string comment;
  std::string announced;
  // When true, a comment with no version field is refused with kMissing. When false, the same
  // comment is accepted, but a field that is present is still compared.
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
    // ASSERT rather than EXPECT, so that r.error() is not read from a result that holds a value.
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.error);
  }
}

const std::string kMissing =
    "The update signature does not specify the version it was signed for, which "
    "`requireSignedVersion` requires. Re-sign and re-publish this release, or disable "
    "`requireSignedVersion`.";

// Traced: "version:vv1.2.3" against "1.2.3" passes because the leading v's are dropped once the
// rest reads as a semantic version. "v2024" against "2024" fails because neither reads as one, and
// the message quotes the signed text untrimmed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignedVersionCheck,
    ::testing::Values(
        VersionCase{"signed_for_the_announced_version", "timestamp:1\tfile:f\tversion:1.0.0", "1.0.0",
                    true, ""},
        VersionCase{"v_before_the_signed_version", "timestamp:1\tfile:f\tversion:v1.2.3", "1.2.3", true,
                    ""},
        VersionCase{"two_vs_before_the_signed_version", "version:vv1.2.3", "1.2.3", true, ""},
        VersionCase{"v_before_the_announced_version", "version:1.2.3", "v1.2.3", true, ""},
        VersionCase{"no_version_field_required", "timestamp:1\tfile:f", "1.0.0", true, kMissing},
        VersionCase{"empty_comment_required", "", "1.0.0", true, kMissing},
        VersionCase{"no_version_field_not_required", "timestamp:1\tfile:f", "1.0.0", false, ""},
        VersionCase{"other_version", "timestamp:1\tfile:f\tversion:1.0.0", "1.0.1", true,
                    tampered("1.0.0", "1.0.1")},
        // Checked whenever the signature names a version, required or not.
        VersionCase{"other_version_not_required", "version:1.0.0", "1.0.1", false,
                    tampered("1.0.0", "1.0.1")},
        // All five parts count, build metadata included; texts untrimmed.
        VersionCase{"build_metadata_counts", "version:v1.0.0+build5", "1.0.0", true,
                    tampered("v1.0.0+build5", "1.0.0")},
        VersionCase{"prerelease_counts", "version:1.0.0-rc.1", "1.0.0", true,
                    tampered("1.0.0-rc.1", "1.0.0")},
        // Not a semantic version: the texts must match byte for byte.
        VersionCase{"not_semver_same_text", "version:nightly", "nightly", true, ""},
        VersionCase{"not_semver_v_is_not_dropped", "version:v2024", "2024", true,
                    tampered("v2024", "2024")},
        VersionCase{"empty_version_field", "version:", "1.0.0", true, tampered("", "1.0.0")}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace murravine::minisign
