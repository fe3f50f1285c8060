/*
 * Tests `Updater::check` against the shared local HTTPS test server. Each case serves routes and
 * expects an offer, no offer, or an exact error. config_for fixes the OS, architecture and
 * installer, requires signed versions and trusts the test CA. The row cases cover status codes,
 * version comparison with 0.1.2 running, manifest parsing and the choice of a `platforms` entry.
 * The CheckEndpoints tests cover endpoint order, early stops, which error is reported, transport
 * failures and placeholder filling.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "platform/self_updater/settings.h"
#include "platform/self_updater/updater.h"
#include "server_world.h"

namespace murravine::self_updater {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Reported when no endpoint yields a manifest, as with a 404, a 500 or an empty endpoint list.
const std::string kNoValid = "Could not fetch a valid release JSON from the remote";

// Each endpoint and the running version must parse, since value() is taken on both. A bad test
// input therefore fails during setup rather than inside check().
UpdaterConfig config_for(const std::vector<std::string>& endpoints, const char* running = "0.1.2") {
  UpdaterConfig c;
  for (const auto& e : endpoints) c.endpoints.push_back(read_endpoint(e).value());
  c.require_signed_version = true;
  c.current_version = semver::Version::parse(running).value();
  // Fixed, so that the keys do not depend on the machine running the tests.
  c.os = "linux";
  c.arch = "x86_64";
  c.installer = "app";
  // Only certificates from the test world's CA verify, and the 5 s timeouts keep a broken server
  // from hanging a test.
  c.http.ca_file = test::server_world().ca.ca_cert;
  c.http.connect_timeout = 5000ms;
  c.http.stall_timeout = 5000ms;
  return c;
}

std::string entry(const std::string& url, const std::string& sig) {
  return json{{"url", url}, {"signature", sig}}.dump();
}

struct CheckCase {
  const char* name;
  int status;
  std::string body;
  // "offer:<version>[@<signature>]", "none", or "error:<text>"
  std::string expected;
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckRows : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckRows, AgainstRunningVersion012) {
  auto& server = test::server_world().server;
  const CheckCase& c = GetParam();
  server.set_routes({{"/latest.json", {{"status", c.status}, {"body", c.body}}}});
  const Updater updater(config_for({server.url("/latest.json")}));
  // The result nests two layers: the outer one fails with an error text, and the inner optional is
  // empty when nothing newer is offered.
  const auto r = updater.check();

  if (c.expected.rfind("error:", 0) == 0) {
    ASSERT_FALSE(r.has_value()) << "expected an error";
    EXPECT_EQ(r.error(), c.expected.substr(6));
  } else if (c.expected == "none") {
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_FALSE(r->has_value()) << "offered " << (*r)->version;
  } else {
    ASSERT_TRUE(r.has_value()) << r.error();
    ASSERT_TRUE(r->has_value()) << "no offer";
    const std::string want = c.expected.substr(6);
    // The text after '@' is the expected signature. Cases without '@' check only the version.
    const auto at = want.find('@');
    EXPECT_EQ((*r)->version, want.substr(0, at));
    if (at != std::string::npos) {
      EXPECT_EQ((*r)->signature, want.substr(at + 1));
    }
  }
}

// A manifest whose URL and signature sit at the top level, with signature "top".
std::string top(const std::string& version) {
  return json{{"version", version}, {"url", "https://pkg.test/p.tar.gz"}, {"signature", "top"}}.dump();
}

// The two keys come from config_for: "linux-x86_64-app" is tried first, then "linux-x86_64".
const std::string kFallbackText =
    "None of the fallback platforms `[\"linux-x86_64-app\", \"linux-x86_64\"]` were found in the "
    "response `platforms` object";

// Traced against 0.1.2: a 204 yields no offer even with a body, while a 201 is read as a manifest.
// "0.1.2-beta" is older and "0.1.2+build5" counts as newer. A leading v is dropped from the
// offered version. "name" stands in for "version", but both together are a duplicate. A
// `platforms` entry beats the top-level URL, and the installer key beats the generic one. A
// missing entry for this build is an error even when the version is older.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckRows,
    ::testing::Values(
        CheckCase{"status_204_with_a_body", 204, top("9.9.9"), "none"},
        CheckCase{"status_204_empty", 204, "", "none"},
        CheckCase{"status_404", 404, top("9.9.9"), "error:" + kNoValid},
        CheckCase{"status_500", 500, top("9.9.9"), "error:" + kNoValid},
        CheckCase{"status_201_is_a_manifest", 201, top("0.2.0"), "offer:0.2.0"},
        CheckCase{"same_version", 200, top("0.1.2"), "none"},
        CheckCase{"next_patch", 200, top("0.1.3"), "offer:0.1.3"},
        CheckCase{"pre_release_of_running", 200, top("0.1.2-beta"), "none"},
        CheckCase{"build_metadata_is_newer", 200, top("0.1.2+build5"), "offer:0.1.2+build5"},
        CheckCase{"older", 200, top("0.1.1"), "none"},
        CheckCase{"leading_v", 200, top("v1.2.3"), "offer:1.2.3"},
        CheckCase{"invalid_json", 200, "<html>oops</html>",
                  "error:[json.exception.parse_error.101] parse error at line 1, column 1: "
                  "syntax error while parsing value - invalid literal; last read: '<'"},
        CheckCase{"missing_version", 200, R"({"url": "https://a.test/p", "signature": "s"})",
                  "error:missing field `version`"},
        CheckCase{"version_and_name", 200, R"({"version": "1.0.0", "name": "1.0.0"})",
                  "error:duplicate field `version`"},
        CheckCase{"name_alias", 200, R"({"name": "0.3.0", "url": "https://a.test/p", "signature": "s"})",
                  "offer:0.3.0"},
        CheckCase{"version_not_semver", 200, top("one"),
                  "error:unexpected character 'o' in major version"},
        CheckCase{"bad_pub_date", 200,
                  R"({"version": "1.0.0", "pub_date": "yesterday", "url": "https://a.test/p", "signature": "s"})",
                  "error:invalid value for `pub_date`: expected a digit in year at offset 0"},
        CheckCase{"no_url_no_signature", 200, R"({"version": "1.0.0"})",
                  "error:the `url` field was not set on the updater response"},
        CheckCase{"no_signature", 200, R"({"version": "1.0.0", "url": "https://a.test/p"})",
                  "error:the `signature` field was not set on the updater response"},
        CheckCase{"platforms_generic_key", 200,
                  R"({"version": "1.0.0", "platforms": {"linux-x86_64": )" + entry("https://a.test/g", "generic") + "}}",
                  "offer:1.0.0@generic"},
        CheckCase{"platforms_installer_key_first", 200,
                  R"({"version": "1.0.0", "platforms": {"linux-x86_64": )" + entry("https://a.test/g", "generic") +
                      R"(, "linux-x86_64-app": )" + entry("https://a.test/a", "app") + "}}",
                  "offer:1.0.0@app"},
        CheckCase{"platforms_win_over_top_level", 200,
                  R"({"version": "1.0.0", "url": "https://a.test/t", "signature": "top", "platforms": {"linux-x86_64": )" +
                      entry("https://a.test/g", "generic") + "}}",
                  "offer:1.0.0@generic"},
        // The entry is chosen before versions are compared.
        CheckCase{"platforms_without_this_build_not_newer", 200,
                  R"({"version": "0.1.0", "platforms": {"linux-aarch64": )" + entry("https://a.test/x", "x") + "}}",
                  "error:" + kFallbackText},
        CheckCase{"platform_entry_without_signature", 200,
                  R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"url": "https://a.test/p"}}})",
                  "error:missing field `signature`"}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

class CheckEndpoints : public ::testing::Test {
 protected:
  // The server world is shared by all tests, so its request log is cleared first. paths() then
  // lists only this test's requests.
  void SetUp() override { server().clear_requests(); }
  static test::UpdateServer& server() { return test::server_world().server; }
  static std::vector<std::string> paths() {
    std::vector<std::string> out;
    for (const auto& r : server().requests()) out.push_back(r["path"]);
    return out;
  }
};

// "/gone" (404) and "/broken" (unparsable) are passed over. "/good" gives the offer, and "/unused"
// is never requested, as the path list at the end shows.
TEST_F(CheckEndpoints, TriesEndpointsInOrderUntilAManifestReads) {
  server().set_routes({{"/gone", {{"status", 404}}},
                       {"/broken", {{"body", "{"}}},
                       {"/good", {{"body", top("1.0.0")}}},
                       {"/unused", {{"body", top("2.0.0")}}}});
  const Updater updater(config_for(
      {server().url("/gone"), server().url("/broken"), server().url("/good"), server().url("/unused")}));
  const auto r = updater.check();
  ASSERT_TRUE(r.has_value()) << r.error();
  ASSERT_TRUE(r->has_value());
  EXPECT_EQ((*r)->version, "1.0.0");
  EXPECT_EQ(paths(), (std::vector<std::string>{"/gone", "/broken", "/good"}));
}

// The 204 from the first endpoint ends the check with no offer, and "/good" is never asked.
TEST_F(CheckEndpoints, NoContentEndsTheCheck) {
  server().set_routes({{"/none", {{"status", 204}}}, {"/good", {{"body", top("1.0.0")}}}});
  const auto r = Updater(config_for({server().url("/none"), server().url("/good")})).check();
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_FALSE(r->has_value());
  EXPECT_EQ(paths(), (std::vector<std::string>{"/none"}));
}

// The manifest error from "/broken" is kept. The later 404 does not replace it, so the result is
// that error rather than kNoValid.
TEST_F(CheckEndpoints, LastRememberedErrorWins) {
  server().set_routes({{"/broken", {{"body", R"({"version": "1.0.0"})"}}}, {"/gone", {{"status", 404}}}});
  // A bad manifest, then a 404 that is skipped without being remembered.
  const auto r = Updater(config_for({server().url("/broken"), server().url("/gone")})).check();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "the `url` field was not set on the updater response");
}

TEST_F(CheckEndpoints, TransportFailureIsTheClientsMessage) {
  auto config = config_for({server().url("/latest.json")});
  // Trusting a different CA makes the TLS handshake fail. Only the "request to ... failed: "
  // prefix is fixed here.
  config.http.ca_file = test::server_world().other_ca.ca_cert;
  const auto r = Updater(config).check();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().rfind("request to " + server().url("/latest.json") + " failed: ", 0), 0u)
      << r.error();
}

TEST_F(CheckEndpoints, StalledServerEndsTheCheck) {
  // The server stops partway through the body, and the 100 ms stall timeout turns that into the
  // exact timeout text.
  server().set_routes({{"/latest.json", {{"body", top("1.0.0")}, {"mode", "stall_mid_body"}}}});
  auto config = config_for({server().url("/latest.json")});
  config.http.stall_timeout = 100ms;
  const auto r = Updater(config).check();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "request to " + server().url("/latest.json") +
                           " failed: Timeout was reached: no data received for 100 ms");
}

TEST_F(CheckEndpoints, PlaceholdersAreFilledIn) {
  // The filled path: target "linux", arch "x86_64", current version "0.1.2+build5" with '+'
  // encoded as %2B, and bundle type "app". The route answers 204, so the check ends with no offer.
  server().set_routes({{"/linux/x86_64/0.1.2%2Bbuild5?b=app", {{"status", 204}}}});
  const std::string endpoint =
      server().url("/{{target}}/{{arch}}/{{current_version}}?b={{bundle_type}}");
  const auto r = Updater(config_for({endpoint}, "0.1.2+build5")).check();
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(paths(), (std::vector<std::string>{"/linux/x86_64/0.1.2%2Bbuild5?b=app"}));
}

// An endpoint that is not https never reaches an updater: the settings are
// refused as a whole when they are read, before any request.
TEST_F(CheckEndpoints, EndpointsThatAreNotHttpsAreRefusedUpFront) {
  const std::string plain = "http://127.0.0.1:" + std::to_string(server().port()) + "/latest.json";
  // One plain-http endpoint refuses the whole settings object at read time. No request reaches the
  // server, and the pubkey is never looked at.
  const auto s = read_updater_settings(
      nlohmann::json{{"endpoints", {server().url("/latest.json"), plain}}, {"pubkey", "unread"}});
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error(), "The configured updater endpoint must use a secure protocol like `https`.");
  EXPECT_TRUE(server().requests().empty());
}

TEST_F(CheckEndpoints, NoEndpointsMeansNoManifest) {
  // With no endpoints, nothing is fetched and the result is kNoValid.
  const auto r = Updater(config_for({})).check();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), kNoValid);
}

}  // namespace
}  // namespace murravine::self_updater
