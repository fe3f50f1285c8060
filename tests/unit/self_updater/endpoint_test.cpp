#include "platform/self_updater/endpoint.h"

#include <gtest/gtest.h>

#include "platform/self_updater/http_status.h"
#include "platform/self_updater/settings.h"

namespace murravine::self_updater {
namespace {

semver::Version v(const char* text) { return semver::Version::parse(text).value(); }

TEST(Endpoint, ProductEndpointIsUnchanged) {
  const auto e = read_endpoint("https://www.murravine.app/desktop/latest.json");
  ASSERT_TRUE(e.has_value()) << e.error();
  EXPECT_EQ(*e, "https://www.murravine.app/desktop/latest.json");
  EXPECT_EQ(replace_placeholders(*e, {v("0.1.2"), "linux", "x86_64", "app"}), *e);
}

TEST(Endpoint, OnlyHttpsIsAccepted) {
  for (const char* text : {"http://www.murravine.app/latest.json", "ftp://a.test/x",
                           "file:///tmp/latest.json", "HTTP://a.test/"}) {
    EXPECT_EQ(read_endpoint(text).error(),
              "The configured updater endpoint must use a secure protocol like `https`.")
        << text;
  }
  EXPECT_TRUE(read_endpoint("HTTPS://A.test/x").has_value());
  EXPECT_FALSE(read_endpoint("not a url").has_value());
}

TEST(Endpoint, PlaceholdersInBothForms) {
  // The parser percent-encodes braces in the path but not in the query.
  const auto e = read_endpoint(
      "https://u.test/{{target}}/{{arch}}/{{current_version}}?b={{bundle_type}}&v={{current_version}}");
  ASSERT_TRUE(e.has_value());
  EXPECT_NE(e->find("%7B%7Btarget%7D%7D"), std::string::npos);
  EXPECT_EQ(replace_placeholders(*e, {v("0.1.2"), "darwin", "x86_64", "app"}),
            "https://u.test/darwin/x86_64/0.1.2?b=app&v=0.1.2");
}

TEST(Endpoint, VersionIsEncodedForAUrl) {
  EXPECT_EQ(replace_placeholders("https://u.test/?v={{current_version}}",
                                 {v("1.0.0-rc.1+build.5"), "linux", "x86_64", "app"}),
            "https://u.test/?v=1.0.0-rc.1%2Bbuild.5");
  // Names that are not placeholders stay as they are.
  EXPECT_EQ(replace_placeholders("https://u.test/{{version}}/%7B%7Bos%7D%7D",
                                 {v("1.0.0"), "linux", "x86_64", "app"}),
            "https://u.test/{{version}}/%7B%7Bos%7D%7D");
}

TEST(HttpStatus, CodeAndStandardPhrase) {
  EXPECT_EQ(status_text(404), "404 Not Found");
  EXPECT_EQ(status_text(500), "500 Internal Server Error");
  EXPECT_EQ(status_text(302), "302 Found");
  EXPECT_EQ(status_text(599), "599 <unknown status code>");
}

TEST(Settings, ReadsTheApplicationsEntry) {
  const auto s = read_updater_settings(nlohmann::json::parse(R"({
      "endpoints": ["https://www.murravine.app/desktop/latest.json"],
      "pubkey": "cHVia2V5", "requireSignedVersion": true})"));
  ASSERT_TRUE(s.has_value()) << s.error();
  EXPECT_EQ(s->endpoints, std::vector<std::string>{"https://www.murravine.app/desktop/latest.json"});
  EXPECT_EQ(s->pubkey, "cHVia2V5");
  EXPECT_TRUE(s->require_signed_version);
  EXPECT_FALSE(s->allow_downgrades);
}

TEST(Settings, RefusesWhatWouldWeakenTransport) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"endpoints": ["http://www.murravine.app/latest.json"], "pubkey": "k"})",
       "The configured updater endpoint must use a secure protocol like `https`."},
      {R"({"endpoints": ["https://a.test/"], "pubkey": "k", "dangerousAcceptInvalidCerts": true})",
       "`dangerousAcceptInvalidCerts` is not supported: updates are only fetched over https with "
       "verified certificates and host names"},
      {R"({"endpoints": ["https://a.test/"]})", "missing field `pubkey`"},
      {R"({"endpoints": "https://a.test/", "pubkey": "k"})",
       "invalid type for `endpoints`: expected an array, found string"},
      {R"({"pubkey": "k", "requireSignedVersion": "yes"})",
       "invalid type for `requireSignedVersion`: expected a boolean, found string"},
  };
  for (const auto& [json, error] : cases) {
    const auto s = read_updater_settings(nlohmann::json::parse(json));
    ASSERT_FALSE(s.has_value()) << json;
    EXPECT_EQ(s.error(), error);
  }
  // Switched off explicitly is the same as not set.
  EXPECT_TRUE(read_updater_settings(nlohmann::json::parse(
                  R"({"pubkey": "k", "dangerousInsecureTransportProtocol": false})"))
                  .has_value());
}

}  // namespace
}  // namespace murravine::self_updater
