#include "platform/semver/version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace murravine::semver {
namespace {

Version v(std::string_view text) {
  auto parsed = Version::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text << ": " << (parsed ? "" : parsed.error());
  return parsed.value_or(Version{});
}

TEST(SemverParse, ReadsAllFiveParts) {
  const Version x = v("10.20.30-rc.1.x-y+build.007.sha-1");
  EXPECT_EQ(x.major, 10u);
  EXPECT_EQ(x.minor, 20u);
  EXPECT_EQ(x.patch, 30u);
  EXPECT_EQ(x.pre_release, (std::vector<std::string>{"rc", "1", "x-y"}));
  EXPECT_EQ(x.build, (std::vector<std::string>{"build", "007", "sha-1"}));
}

TEST(SemverParse, CanonicalTextRoundTrips) {
  for (const char* text : {"0.1.2", "0.0.0", "1.2.3-beta", "1.2.3+build5",
                           "1.2.3-rc.1+build5", "18446744073709551615.0.1",
                           "1.0.0-0A.is.legal", "1.0.0--", "1.0.0+0"}) {
    EXPECT_EQ(v(text).to_string(), text);
  }
}

TEST(SemverParse, PackageVersionOfThisBuild) {
  const Version x = v("0.1.2");
  EXPECT_EQ(x, (Version{0, 1, 2, {}, {}}));
  EXPECT_EQ(x.to_string(), "0.1.2");
}

TEST(SemverParse, RejectsTextsThatAreNotStrictVersions) {
  for (const char* text :
       {"", "1", "1.2", "1.2.3.4", "v1.2.3", "V1.2.3", " 1.2.3", "1.2.3 ", "01.2.3",
        "1.02.3", "1.2.03", "1.2.3-", "1.2.3+", "1.2.3-a..b", "1.2.3-01",
        "1.2.3+a..b", "1.2.3-a_b", "1.2.3+é", "1.2.-3", "a.b.c", "1.2.3-beta+",
        "18446744073709551616.0.0", "1.2.3\n", "1..3"}) {
    auto parsed = Version::parse(text);
    EXPECT_FALSE(parsed.has_value()) << '"' << text << "\" parsed";
    if (!parsed) {
      EXPECT_FALSE(parsed.error().empty());
    }
  }
}

TEST(SemverParse, ErrorNamesTheFault) {
  EXPECT_EQ(Version::parse("1.x.3").error(), "unexpected character 'x' in minor version");
  EXPECT_EQ(Version::parse("1.2").error(), "unexpected end of input after minor version");
  EXPECT_EQ(Version::parse("1.2.3-01").error(),
            "invalid leading zero in pre-release identifier");
}

TEST(SemverStripV, RemovesEveryLeadingLowerCaseV) {
  EXPECT_EQ(strip_leading_v("v1.2.3"), "1.2.3");
  EXPECT_EQ(strip_leading_v("vvv1.2.3"), "1.2.3");
  EXPECT_EQ(strip_leading_v("1.2.3"), "1.2.3");
  EXPECT_EQ(strip_leading_v("V1.2.3"), "V1.2.3");
  EXPECT_EQ(strip_leading_v("1.2.3-v"), "1.2.3-v");
  EXPECT_EQ(strip_leading_v("vvv"), "");
}

// Each list is strictly increasing; every pair is checked both ways.
TEST(SemverOrder, ChainsAreStrictlyIncreasing) {
  const std::vector<std::vector<const char*>> chains = {
      // The precedence example of SemVer 2.0.0 item 11.
      {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
       "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0"},
      // Against the running 0.1.2: pre-release lower, build metadata higher.
      {"0.1.1", "0.1.2-beta", "0.1.2", "0.1.2+build5", "0.1.3"},
      // Build metadata compared like pre-release identifiers.
      {"1.0.0", "1.0.0+1", "1.0.0+2", "1.0.0+10", "1.0.0+a", "1.0.0+a.1", "1.0.0+b"},
      // Numbers beyond 32 bits and numeric identifiers beyond 64 bits.
      {"4294967296.0.0", "18446744073709551615.0.0"},
      {"1.0.0+18446744073709551616", "1.0.0+99999999999999999999999"},
      // Leading zeros in build metadata: equal value, still ordered by text.
      {"1.0.0+007", "1.0.0+07", "1.0.0+7", "1.0.0+8"},
      {"0.9.9", "0.10.0", "1.0.0", "1.0.1", "1.1.0", "2.0.0"},
  };
  for (const auto& chain : chains) {
    for (std::size_t i = 0; i < chain.size(); ++i) {
      for (std::size_t j = 0; j < chain.size(); ++j) {
        const Version a = v(chain[i]);
        const Version b = v(chain[j]);
        EXPECT_EQ(a < b, i < j) << chain[i] << " vs " << chain[j];
        EXPECT_EQ(a == b, i == j) << chain[i] << " vs " << chain[j];
        EXPECT_EQ((a <=> b) == 0, a == b) << chain[i] << " vs " << chain[j];
      }
    }
  }
}

TEST(SemverOrder, EqualityComparesAllFiveParts) {
  EXPECT_EQ(v("1.2.3-rc.1+b.2"), v("1.2.3-rc.1+b.2"));
  EXPECT_NE(v("1.2.3-rc.1+b.2"), v("1.2.3-rc.1+b.3"));
  EXPECT_NE(v("1.2.3-rc.1"), v("1.2.3-rc.2"));
  EXPECT_NE(v("1.2.3"), v("1.2.3+0"));
}

TEST(SemverOrder, SortsVersionsInUpdateOrder) {
  std::vector<Version> xs = {v("1.0.0"), v("1.0.0-rc.1"), v("0.1.2+build5"), v("0.1.2")};
  std::sort(xs.begin(), xs.end());
  std::vector<std::string> texts;
  for (const auto& x : xs) texts.push_back(x.to_string());
  EXPECT_EQ(texts,
            (std::vector<std::string>{"0.1.2", "0.1.2+build5", "1.0.0-rc.1", "1.0.0"}));
}

}  // namespace
}  // namespace murravine::semver
