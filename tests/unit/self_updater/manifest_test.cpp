/*
 * Tests how the updater turns a release manifest's JSON text into a version, notes, date and
 * package entries, and how it picks one entry for this machine. platform_keys builds the lookup
 * order from OS, architecture and installer, most specific first. read_manifest checks and
 * normalises the body, or returns an error text. choose_release then walks the key list against
 * the manifest's platforms map, and uses the top-level url and signature only when there is no
 * platforms object. Error texts are compared exactly, so any change in their wording fails these
 * tests.
 */
#include "platform/self_updater/manifest.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/self_updater/platform_keys.h"

namespace murravine::self_updater {
namespace {

// The lookup order for Linux x86_64 with the "app" installer. The choice tests below always pass
// these keys, whatever machine runs the tests.
const std::vector<std::string> kLinuxKeys = {"linux-x86_64-app", "linux-x86_64"};

// The installer-specific key comes before the generic os-arch key. format_key_list renders a list
// as an array of quoted entries separated by ", ", and an empty list as "[]".
TEST(PlatformKeys, BuiltFromOsArchAndInstaller) {
  EXPECT_EQ(platform_keys("darwin", "x86_64", "app"),
            (std::vector<std::string>{"darwin-x86_64-app", "darwin-x86_64"}));
  EXPECT_EQ(platform_keys("linux", "x86_64", "app"), kLinuxKeys);
  EXPECT_EQ(format_key_list(platform_keys("darwin", "x86_64", "app")),
            R"(["darwin-x86_64-app", "darwin-x86_64"])");
  EXPECT_EQ(format_key_list({}), "[]");
}

// Fails if the suite is built for anything but Linux. The architecture check is compiled only on
// x86_64, so other architectures check only the OS.
TEST(PlatformKeys, ThisBuildIsLinux) {
  EXPECT_EQ(build_os(), "linux");
#if defined(__x86_64__)
  EXPECT_EQ(build_arch(), "x86_64");
#endif
}

struct ManifestCase {
  const char* name;
  std::string body;
  // An empty error means read_manifest must succeed.
  std::string error;             // empty: reads
  // The version as to_string prints it. Every leading "v" is stripped, so "vvv1.2.3-rc.1+b5" gives
  // "1.2.3-rc.1+b5".
  std::string version = "";      // canonical text when it reads
};

// Lets gtest name a failing case by its label instead of printing the struct's bytes.
void PrintTo(const ManifestCase& c, std::ostream* os) { *os << c.name; }

class ReadManifest : public ::testing::TestWithParam<ManifestCase> {};

// On success only the version is compared; the other fields are checked in
// KeepsNotesDateAndEntries.
TEST_P(ReadManifest, ReadsOrGivesTheText) {
  const auto& c = GetParam();
  const auto m = read_manifest(c.body);
  if (c.error.empty()) {
    ASSERT_TRUE(m.has_value()) << m.error();
    EXPECT_EQ(m->version.to_string(), c.version);
  } else {
    ASSERT_FALSE(m.has_value());
    EXPECT_EQ(m.error(), c.error);
  }
}

// A complete platforms entry, for bodies where only the version is under test.
const std::string kEntry = R"({"url": "https://example.test/p.tar.gz", "signature": "c2ln"})";

// "name" stands for "version", and a null field counts as absent. So a null "version" with a
// "name" reads, two non-null fields are a duplicate, and two nulls are missing. The duplicate
// error comes before any url check. A top-level release needs url and then signature, and url is
// reported first. Unknown keys are ignored, but known keys are type-checked. Errors from the
// pub_date parser are prefixed with the field name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadManifest,
    ::testing::Values(
        ManifestCase{"top_level_release",
                     R"({"version": "1.2.3", "url": "https://a.test/p", "signature": "s"})", "",
                     "1.2.3"},
        ManifestCase{"leading_v", R"({"version": "v1.2.3", "url": "https://a.test/p", "signature": "s"})",
                     "", "1.2.3"},
        ManifestCase{"many_leading_v",
                     R"({"version": "vvv1.2.3-rc.1+b5", "url": "https://a.test/p", "signature": "s"})",
                     "", "1.2.3-rc.1+b5"},
        ManifestCase{"name_alias", R"({"name": "0.2.0", "platforms": {"x": )" + kEntry + "}}", "",
                     "0.2.0"},
        ManifestCase{"null_version_counts_as_absent",
                     R"({"version": null, "name": "0.2.0", "url": "https://a.test/p", "signature": "s"})",
                     "", "0.2.0"},
        ManifestCase{"unknown_keys_and_nulls_ignored",
                     R"({"version": "1.0.0", "notes": null, "pub_date": null, "extra": [1],
                         "platforms": null, "url": "https://a.test/p", "signature": "s"})",
                     "", "1.0.0"},
        ManifestCase{"pub_date_rfc3339",
                     R"({"version": "1.0.0", "pub_date": "2024-02-29T23:59:60.123+05:30",
                         "url": "https://a.test/p", "signature": "s"})",
                     "", "1.0.0"},
        ManifestCase{"version_and_name", R"({"version": "1.0.0", "name": "1.0.0"})",
                     "duplicate field `version`"},
        ManifestCase{"no_version", R"({"url": "https://a.test/p", "signature": "s"})",
                     "missing field `version`"},
        ManifestCase{"version_and_name_null", R"({"version": null, "name": null})",
                     "missing field `version`"},
        ManifestCase{"version_not_semver", R"({"version": "1.2", "url": "https://a.test/p", "signature": "s"})",
                     "unexpected end of input after minor version"},
        ManifestCase{"version_wrong_type", R"({"version": 5})",
                     "invalid type for `version`: expected a string, found number"},
        ManifestCase{"name_wrong_type", R"({"name": true})",
                     "invalid type for `name`: expected a string, found boolean"},
        ManifestCase{"notes_wrong_type",
                     R"({"version": "1.0.0", "notes": 1, "url": "https://a.test/p", "signature": "s"})",
                     "invalid type for `notes`: expected a string, found number"},
        ManifestCase{"bad_pub_date_month",
                     R"({"version": "1.0.0", "pub_date": "2024-13-01T00:00:00Z"})",
                     "invalid value for `pub_date`: month out of range: 13"},
        ManifestCase{"bad_pub_date_no_zone",
                     R"({"version": "1.0.0", "pub_date": "2024-01-01T00:00:00"})",
                     "invalid value for `pub_date`: unexpected end of input, expected 'Z' or a UTC offset"},
        ManifestCase{"bad_pub_date_not_leap",
                     R"({"version": "1.0.0", "pub_date": "2023-02-29T00:00:00Z"})",
                     "invalid value for `pub_date`: day out of range: 29"},
        ManifestCase{"no_url_no_signature", R"({"version": "1.0.0"})",
                     "the `url` field was not set on the updater response"},
        ManifestCase{"no_signature", R"({"version": "1.0.0", "url": "https://a.test/p"})",
                     "the `signature` field was not set on the updater response"},
        ManifestCase{"url_not_a_url", R"({"version": "1.0.0", "url": "not a url", "signature": "s"})",
                     "invalid value for `url`: relative URL without a base"},
        ManifestCase{"platforms_wrong_type", R"({"version": "1.0.0", "platforms": []})",
                     "invalid type for `platforms`: expected an object, found array"},
        ManifestCase{"platform_entry_without_url",
                     R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"signature": "s"}}})",
                     "missing field `url`"},
        ManifestCase{"platform_entry_without_signature",
                     R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"url": "https://a.test/p"}}})",
                     "missing field `signature`"},
        ManifestCase{"platform_entry_wrong_type",
                     R"({"version": "1.0.0", "platforms": {"linux-x86_64": "https://a.test/p"}})",
                     "invalid type for `platforms.linux-x86_64`: expected an object, found string"},
        ManifestCase{"not_an_object", R"(["1.0.0"])",
                     "invalid type for the update manifest: expected an object, found array"}),
    [](const ::testing::TestParamInfo<ManifestCase>& info) { return std::string(info.param.name); });

// These bodies fail inside the JSON reader itself: text that is not JSON, an empty body, a cut-off
// string, text after the object, and invalid UTF-8. The reader's message is passed through
// unchanged. rfind with position 0 is a starts-with test.
TEST(ReadManifest, BodiesThatAreNotJsonGiveTheReadersMessage) {
  for (const char* body : {"not json", "", R"({"version": "1.0.0", "url": "https://a.te)",
                           "{\"version\": \"1.0.0\"} trailing", "{\"version\": \"\xff\"}"}) {
    const auto m = read_manifest(body);
    ASSERT_FALSE(m.has_value()) << body;
    EXPECT_EQ(m.error().rfind("[json.exception.parse_error.", 0), 0u) << m.error();
  }
}

// notes and pub_date keep the text as given, not reformatted. The URL is normalised: the host is
// lower-cased and the space is escaped.
TEST(ReadManifest, KeepsNotesDateAndEntries) {
  const auto m = read_manifest(R"({"version": "1.0.0", "notes": "n", "pub_date": "2024-05-01T12:30:00Z",
      "platforms": {"linux-x86_64": {"url": "https://EXAMPLE.test/a b", "signature": "sig"}}})");
  ASSERT_TRUE(m.has_value()) << m.error();
  EXPECT_EQ(m->notes, "n");
  EXPECT_EQ(m->pub_date, "2024-05-01T12:30:00Z");
  ASSERT_TRUE(m->platforms.has_value());
  // The package URL as the URL parser serialises it.
  EXPECT_EQ(m->platforms->at("linux-x86_64").url, "https://example.test/a%20b");
  EXPECT_EQ(m->platforms->at("linux-x86_64").signature, "sig");
  // With only a platforms object in the body, no top-level release is kept.
  EXPECT_FALSE(m->release.has_value());
}

struct ChoiceCase {
  const char* name;
  // This text is spliced in after a fixed top-level release, so every body with a platforms object
  // also has a top-level pair.
  std::string platforms;  // JSON object text, or "" for a top-level release
  // When ok, this is the key written through the out parameter, and empty means the top-level pair
  // was used.
  std::string chosen;     // the expected key, or the error text
  bool ok;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class ChooseRelease : public ::testing::TestWithParam<ChoiceCase> {};

// Each entry's signature is its own key, and the top-level signature is "top", so the returned
// signature shows which entry was picked. key starts as "unset" to prove that choose_release
// writes it, even as "" for the top-level pair.
TEST_P(ChooseRelease, PicksTheFirstFittingKey) {
  const auto& c = GetParam();
  std::string body = R"({"version": "0.1.0", "url": "https://top.test/p", "signature": "top")";
  if (!c.platforms.empty()) body += R"(, "platforms": )" + c.platforms;
  body += "}";
  const auto m = read_manifest(body);
  ASSERT_TRUE(m.has_value()) << m.error();
  std::string key = "unset";
  const auto r = choose_release(*m, kLinuxKeys, &key);
  if (c.ok) {
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(key, c.chosen);
    EXPECT_EQ(r->signature, c.chosen.empty() ? "top" : c.chosen);
  } else {
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.chosen);
  }
}

// The signature carries the given text, so the entry that was picked can be told by its signature
// alone.
std::string entry(const std::string& sig) {
  return R"({"url": "https://a.test/p", "signature": ")" + sig + R"("})";
}

// installer_specific_first puts the generic key first in the JSON, yet the "-app" key wins,
// because kLinuxKeys sets the order, not the object. An empty platforms object fails just as an
// unmatched one does.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseRelease,
    ::testing::Values(
        ChoiceCase{"top_level", "", "", true},
        ChoiceCase{"only_generic", R"({"linux-x86_64": )" + entry("linux-x86_64") + "}",
                   "linux-x86_64", true},
        ChoiceCase{"installer_specific_first",
                   R"({"linux-x86_64": )" + entry("linux-x86_64") + R"(, "linux-x86_64-app": )" +
                       entry("linux-x86_64-app") + "}",
                   "linux-x86_64-app", true},
        // "platforms" wins over the top-level pair even when it fits nothing.
        ChoiceCase{"other_arch_only", R"({"linux-aarch64": )" + entry("x") + "}",
                   "None of the fallback platforms `[\"linux-x86_64-app\", \"linux-x86_64\"]` "
                   "were found in the response `platforms` object",
                   false},
        ChoiceCase{"empty_platforms", "{}",
                   "None of the fallback platforms `[\"linux-x86_64-app\", \"linux-x86_64\"]` "
                   "were found in the response `platforms` object",
                   false}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// The message lists the keys that were passed in, not the build's own. An entry for another darwin
// architecture does not match. Leaving out the out parameter is allowed.
TEST(ChooseRelease, DarwinKeysInTheMessage) {
  const auto m = read_manifest(
      R"({"version": "1.0.0", "platforms": {"darwin-aarch64": {"url": "https://a.test/p", "signature": "s"}}})");
  ASSERT_TRUE(m.has_value());
  const auto keys = platform_keys("darwin", "x86_64", "app");
  EXPECT_EQ(choose_release(*m, keys).error(),
            "None of the fallback platforms `[\"darwin-x86_64-app\", \"darwin-x86_64\"]` were "
            "found in the response `platforms` object");
}

}  // namespace
}  // namespace murravine::self_updater
