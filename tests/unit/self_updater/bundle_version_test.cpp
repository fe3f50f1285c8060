/*
 * Tests `info_plist_version`. It finds the `CFBundleShortVersionString` key in Info.plist text,
 * takes the string element after it and parses that as a version. Otherwise it gives an error
 * whose beginning the cases fix. Each case names a plist and either the expected version text or
 * "error:" followed by the start of the message.
 */
#include "platform/self_updater/bundle_version.h"

#include <gtest/gtest.h>

#include <string>


namespace murravine::self_updater {
namespace {

struct PlistCase {
  const char* name;
  std::string plist;
  std::string expected;  // the version, or "error:" and the start of the text
};

void PrintTo(const PlistCase& c, std::ostream* os) { *os << c.name; }

// Wraps a dict body in the XML header and plist element. The cut_short case skips this wrapper to
// end mid-string.
std::string plist_with(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body +
         "</dict>\n</plist>\n";
}

class InfoPlistVersion : public ::testing::TestWithParam<PlistCase> {};

TEST_P(InfoPlistVersion, ReadsTheShortVersionString) {
  const auto r = info_plist_version(GetParam().plist);
  if (GetParam().expected.starts_with("error:")) {
    ASSERT_FALSE(r.has_value()) << r->to_string();
    // substr(6) drops the "error:" marker, and rfind at position 0 tests whether the message
    // begins with the rest.
    EXPECT_EQ(r.error().rfind(GetParam().expected.substr(6), 0), 0u) << r.error();
  } else {
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->to_string(), GetParam().expected);
  }
}

// CFBundleVersion is ignored even when present: the first case reads "0.1.2" beside "9.9.9". An
// integer value and a truncated string element both give "has no text for its version".
INSTANTIATE_TEST_SUITE_P(
    Cases, InfoPlistVersion,
    ::testing::Values(
        PlistCase{"as_the_build_writes_it",
                  plist_with("  <key>CFBundleShortVersionString</key>\n  <string>0.1.2</string>\n"
                             "  <key>CFBundleVersion</key>\n  <string>9.9.9</string>\n"),
                  "0.1.2"},
        PlistCase{"pre_release_and_build", plist_with("<key>CFBundleShortVersionString</key><string>1.0.0-rc.1+b5</string>"),
                  "1.0.0-rc.1+b5"},
        // The bundle version alone does not count: it is not what the
        // offered version is compared with.
        PlistCase{"only_the_bundle_version", plist_with("<key>CFBundleVersion</key><string>1.0.0</string>"),
                  "error:the installed app's Info.plist names no version"},
        PlistCase{"key_without_a_string", plist_with("<key>CFBundleShortVersionString</key><integer>1</integer>"),
                  "error:the installed app's Info.plist has no text for its version"},
        PlistCase{"not_a_version", plist_with("<key>CFBundleShortVersionString</key><string>one</string>"),
                  "error:the installed app's version \"one\" is not a version"},
        PlistCase{"cut_short", "<key>CFBundleShortVersionString</key><string>1.0.",
                  "error:the installed app's Info.plist has no text for its version"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace murravine::self_updater
