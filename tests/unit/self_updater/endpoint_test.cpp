/*
 * Checks how the updater reads its configuration. read_endpoint accepts only https URLs, and
 * replace_placeholders fills {{target}}, {{arch}}, {{current_version}} and {{bundle_type}} from a
 * version, target, arch and bundle type. status_text formats an HTTP status, and
 * read_updater_settings turns a JSON object into endpoints, a decoded public key and flags. Each
 * test feeds literal input and compares the exact value or error text, so the messages are part of
 * what is checked. Settings JSON is built through with_key, which splices the Base64 key in before
 * parsing.
 */
#include "platform/self_updater/endpoint.h"

#include <gtest/gtest.h>

#include "platform/self_updater/http_status.h"
#include "platform/self_updater/settings.h"

namespace murravine::self_updater {
namespace {

// value() throws if the text is not a valid version, so a typo in a test fails at once instead of
// passing an empty version on.
semver::Version v(const char* text) { return semver::Version::parse(text).value(); }

TEST(Endpoint, ProductEndpointIsUnchanged) {
  // A URL with no placeholders must come back byte for byte from both read_endpoint and
  // replace_placeholders, so parsing does not rewrite the shipped endpoint.
  const auto e = read_endpoint("https://www.murravine.app/desktop/latest.json");
  ASSERT_TRUE(e.has_value()) << e.error();
  EXPECT_EQ(e->href(), "https://www.murravine.app/desktop/latest.json");
  EXPECT_EQ(replace_placeholders(e->href(), {v("0.1.2"), "linux", "x86_64", "app"}), e->href());
}

TEST(Endpoint, OnlyHttpsIsAccepted) {
  for (const char* text : {"http://www.murravine.app/latest.json", "ftp://a.test/x",
                           "file:///tmp/latest.json", "HTTP://a.test/"}) {
    EXPECT_EQ(read_endpoint(text).error(),
              "The configured updater endpoint must use a secure protocol like `https`.")
        << text;
  }
  EXPECT_TRUE(read_endpoint("HTTPS://A.test/x").has_value());
  // Text that is not a URL fails too, though with some other message, which is not checked here.
  EXPECT_FALSE(read_endpoint("not a url").has_value());
}

TEST(Endpoint, PlaceholdersInBothForms) {
  // The parser percent-encodes braces in the path but not in the query.
  const auto e = read_endpoint(
      "https://u.test/{{target}}/{{arch}}/{{current_version}}?b={{bundle_type}}&v={{current_version}}");
  ASSERT_TRUE(e.has_value());
  // Braces in the path come back as %7B%7B...%7D%7D, so replace_placeholders must match the
  // encoded form as well as the literal one in the query; current_version appears twice and is
  // replaced at both places.
  EXPECT_NE(e->href().find("%7B%7Btarget%7D%7D"), std::string::npos);
  EXPECT_EQ(replace_placeholders(e->href(), {v("0.1.2"), "darwin", "x86_64", "app"}),
            "https://u.test/darwin/x86_64/0.1.2?b=app&v=0.1.2");
}

TEST(Endpoint, VersionIsEncodedForAUrl) {
  // The '+' of build metadata becomes %2B so a query reader cannot take it for a space; '-' and
  // '.' stay as they are.
  EXPECT_EQ(replace_placeholders("https://u.test/?v={{current_version}}",
                                 {v("1.0.0-rc.1+build.5"), "linux", "x86_64", "app"}),
            "https://u.test/?v=1.0.0-rc.1%2Bbuild.5");
  // Names that are not placeholders stay as they are.
  EXPECT_EQ(replace_placeholders("https://u.test/{{version}}/%7B%7Bos%7D%7D",
                                 {v("1.0.0"), "linux", "x86_64", "app"}),
            "https://u.test/{{version}}/%7B%7Bos%7D%7D");
}

TEST(HttpStatus, CodeAndStandardPhrase) {
  // The code is followed by its standard reason phrase; a code with no phrase, such as 599, gets
  // the fixed text <unknown status code>.
  EXPECT_EQ(status_text(404), "404 Not Found");
  EXPECT_EQ(status_text(500), "500 Internal Server Error");
  EXPECT_EQ(status_text(302), "302 Found");
  EXPECT_EQ(status_text(599), "599 <unknown status code>");
}

// A minisign public-key file as Base64, as the settings hold it: key id
// CADA1E41BFA3B2E3.
constexpr const char* kKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IENBREExRTQxQkZBM0IyRTMKUldUanNxTy9RUjdh"
    "eXA1N3NWN1p1Z0xuUEkybFgyUTM1aGtTandTbUpJMGs0SVBJVXAxVHBFbW8K";

// `json` with every KEY replaced by kKey.
nlohmann::json with_key(std::string json) {
  // Loops until no KEY remains, searching from the start of the string after each replacement.
  for (std::size_t at; (at = json.find("KEY")) != std::string::npos;) json.replace(at, 3, kKey);
  return nlohmann::json::parse(json);
}

TEST(Settings, ReadsTheApplicationsEntry) {
  const auto s = read_updater_settings(with_key(R"({
      "endpoints": ["https://www.murravine.app/desktop/latest.json"],
      "pubkey": "KEY", "requireSignedVersion": true})"));
  // The error is streamed on failure, so a refused settings object shows its reason.
  ASSERT_TRUE(s.has_value()) << s.error();
  ASSERT_EQ(s->endpoints.size(), 1u);
  EXPECT_EQ(s->endpoints[0].href(), "https://www.murravine.app/desktop/latest.json");
  // The key is decoded once, here.
  EXPECT_EQ(minisign::key_id_hex(s->pubkey.record.key_id), "CADA1E41BFA3B2E3");
  EXPECT_TRUE(s->require_signed_version);
  // allowDowngrades is absent from the JSON, so this is its default.
  EXPECT_FALSE(s->allow_downgrades);
}

TEST(Settings, RefusesWhatWouldWeakenTransport) {
  // Each pair is the input JSON and the exact error expected. The last case has no endpoints at
  // all and still fails only on the type of requireSignedVersion, so endpoints may be left out and
  // a wrong type names the field and the type found.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"endpoints": ["http://www.murravine.app/latest.json"], "pubkey": "KEY"})",
       "The configured updater endpoint must use a secure protocol like `https`."},
      {R"({"endpoints": ["https://a.test/"], "pubkey": "KEY", "dangerousAcceptInvalidCerts": true})",
       "`dangerousAcceptInvalidCerts` is not supported: updates are only fetched over https with "
       "verified certificates and host names"},
      {R"({"endpoints": ["https://a.test/"]})", "missing field `pubkey`"},
      {R"({"endpoints": "https://a.test/", "pubkey": "KEY"})",
       "invalid type for `endpoints`: expected an array, found string"},
      {R"({"pubkey": "KEY", "requireSignedVersion": "yes"})",
       "invalid type for `requireSignedVersion`: expected a boolean, found string"},
  };
  for (const auto& [json, error] : cases) {
    const auto s = read_updater_settings(with_key(json));
    ASSERT_FALSE(s.has_value()) << json;
    EXPECT_EQ(s.error(), error);
  }
  // Switched off explicitly is the same as not set.
  EXPECT_TRUE(read_updater_settings(
                  with_key(R"({"pubkey": "KEY", "dangerousInsecureTransportProtocol": false})"))
                  .has_value());
}

// A key that does not decode is refused when the settings are read, with
// the Base64 reader's or the key file reader's words.
TEST(Settings, RefusesAKeyThatDoesNotDecode) {
  // These keys bypass with_key and reach the Base64 reader as written: the first two fail while
  // decoding Base64, and the last two decode but are not a key file.
  const std::pair<const char*, const char*> cases[] = {
      {"Zh==", "Invalid last symbol 104, offset 1."},
      {"Zm9vY", "Invalid input length: 5"},
      {"aGVsbG8K", "Invalid encoding in minisign data"},  // "hello\n"
      {"//79", "Invalid encoding in minisign data"},      // not text
  };
  for (const auto& [key, error] : cases) {
    // The object holds nothing but pubkey, so the failure can only come from reading the key.
    const auto s = read_updater_settings(nlohmann::json{{"pubkey", key}});
    ASSERT_FALSE(s.has_value()) << key;
    EXPECT_EQ(s.error(), error) << key;
  }
}

}  // namespace
}  // namespace murravine::self_updater
