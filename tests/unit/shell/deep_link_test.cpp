// Sign-in links of the application's own scheme: reading their parameters,
// turning them into a page load in window "main", and the listener's payload.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "platform/components/link_receiver.h"
#include "shell/deep_link.h"

namespace murravine::shell {
namespace {

using testing::AppFixture;
using testing::MemoryBackend;
using testing::parsed;

// A URL, a parameter name, and the decoded value expected, or nullopt when the name is absent.
struct ParamCase {
  const char* url;
  const char* name;
  std::optional<std::string> value;
};

// The fragment is read only when the query lacks the name, as in "?state=1#code=f". The first
// occurrence wins. Names and values are percent-decoded, and '+' turns into a space while %2B
// stays '+'. Only the first '=' splits a pair, and empty pairs are skipped. A bare name gives an
// empty string, and an invalid byte such as %FF decodes to the UTF-8 replacement character.
TEST(QueryParam, ReadsTheQueryFirstThenTheFragment) {
  const ParamCase cases[] = {
      {"murravine://auth-callback?code=abc", "code", "abc"},
      {"murravine://auth-callback?code=q#code=f", "code", "q"},
      {"murravine://auth-callback#code=f", "code", "f"},
      {"murravine://auth-callback?state=1#code=f", "code", "f"},
      {"murravine://auth-callback?#code=f", "code", "f"},
      {"murravine://auth-callback?code=first&code=second", "code", "first"},
      {"murravine://auth-callback#code=first&code=second", "code", "first"},
      {"murravine://auth-callback?code=%41bc", "code", "Abc"},
      {"murravine://auth-callback?code=a+b", "code", "a b"},
      {"murravine://auth-callback?code=a%2Bb", "code", "a+b"},
      {"murravine://auth-callback?c%6Fde=x", "code", "x"},
      {"murravine://auth-callback?code=a=b", "code", "a=b"},
      {"murravine://auth-callback?&&code=x&", "code", "x"},
      {"murravine://auth-callback?code", "code", ""},
      {"murravine://auth-callback?code=", "code", ""},
      {"murravine://auth-callback?code=%FF", "code", "\xEF\xBF\xBD"},
      {"murravine://auth-callback?error=access_denied&error_description=No+thanks", "error_description",
       "No thanks"},
      // Names are compared byte for byte.
      {"murravine://auth-callback?Code=abc", "code", std::nullopt},
      {"murravine://auth-callback?code=abc", "Code", std::nullopt},
      {"murravine://auth-callback?codes=abc", "code", std::nullopt},
      {"murravine://auth-callback?other=1#other=2", "code", std::nullopt},
      {"murravine://auth-callback", "code", std::nullopt},
  };
  // parsed throws on a URL that does not parse, so a typo in a case fails loudly instead of
  // passing as nullopt.
  for (const auto& c : cases) EXPECT_EQ(query_param(parsed(c.url), c.name), c.value) << c.url << " " << c.name;
}

// Runs the application and hands `body` the main thread with window "main".
void with_app(AppFixture& f, const std::function<void(MemoryBackend&, const platform::ShellHandle&)>& body) {
  // Built first and used only inside run, after setup has created window "main".
  f.build();
  f.run([&](MemoryBackend& backend) { body(backend, f.handle()); });
}

// The calls focus_main_window makes on the window, in this order.
const std::vector<std::string> kFocusSteps{"unminimize", "show", "focus"};
// The whole standard-error text for a rejected code, newline included.
constexpr const char* kMalformed = "[desktop] ignoring malformed auth code\n";

struct LinkCase {
  std::string link;
  std::vector<std::string> loads;  // what window "main" loads
  std::string err;                 // standard error
  bool focused;
};

// The page a valid code loads: the decoded code is appended unchanged, followed by a fixed
// next=%2Fjournal.
std::string callback(const std::string& code) {
  return "https://www.murravine.app/auth/callback?code=" + code + "&next=%2Fjournal";
}

TEST(HandleDeepLink, TurnsASignInLinkIntoOnePageLoad) {
  // 512 characters in all, which is accepted, while 513 is rejected. Letters, digits, '-' and '_'
  // pass after decoding, so %41bc loads as Abc. A '.', a space, '+', any non-ASCII character or an
  // empty code is rejected.
  const std::string max_code = std::string(511, 'a') + "Z";
  const std::string login_error = "https://www.murravine.app/login?error=oauth_failed";
  // A valid code wins over an error, and an error without a code loads the login error page. Links
  // with neither load nothing. The scheme matches regardless of case, but the host must be exactly
  // auth-callback in lower case; any other host only brings the window forward. A foreign scheme
  // is not touched at all.
  const std::vector<LinkCase> cases = {
      {"murravine://auth-callback?code=abc-123_X", {callback("abc-123_X")}, "", true},
      {"murravine://auth-callback?code=" + max_code, {callback(max_code)}, "", true},
      {"murravine://auth-callback?code=%41bc", {callback("Abc")}, "", true},
      {"murravine://auth-callback#code=frag_only", {callback("frag_only")}, "", true},
      {"MURRAVINE://auth-callback?code=abc", {callback("abc")}, "", true},
      {"murravine://auth-callback?code=" + std::string(513, 'a'), {}, kMalformed, true},
      {"murravine://auth-callback?code=", {}, kMalformed, true},
      {"murravine://auth-callback?code", {}, kMalformed, true},
      {"murravine://auth-callback?code=abc.def", {}, kMalformed, true},
      {"murravine://auth-callback?code=abc%20def", {}, kMalformed, true},
      {"murravine://auth-callback?code=abc+def", {}, kMalformed, true},
      {"murravine://auth-callback?code=abc%2Bdef", {}, kMalformed, true},
      {"murravine://auth-callback?code=caf%C3%A9", {}, kMalformed, true},
      // A malformed code never leads to the error page.
      {"murravine://auth-callback?code=a.b&error=access_denied", {}, kMalformed, true},
      {"murravine://auth-callback?code=ok&error=access_denied", {callback("ok")}, "", true},
      {"murravine://auth-callback?error=access_denied&error_description=x", {login_error}, "", true},
      {"murravine://auth-callback?error_description=Denied", {login_error}, "", true},
      {"murravine://auth-callback?error=", {login_error}, "", true},
      {"murravine://auth-callback#error=access_denied", {login_error}, "", true},
      {"murravine://auth-callback?state=1", {}, "", true},
      {"murravine://auth-callback", {}, "", true},
      // Another host, no host, or the host in another case: only brought forward.
      {"murravine://settings?code=abc", {}, "", true},
      {"murravine:auth-callback?code=abc", {}, "", true},
      {"murravine:///auth-callback?code=abc", {}, "", true},
      {"murravine://Auth-Callback?code=abc", {}, "", true},
      // Not our scheme: nothing at all.
      {"https://auth-callback/?code=abc", {}, "", false},
      {"murravines://auth-callback?code=abc", {}, "", false},
  };
  for (const auto& c : cases) {
    // The 512-character codes make full links unwieldy, so the trace keeps the first 80
    // characters.
    SCOPED_TRACE(c.link.substr(0, 80));
    AppFixture f;
    with_app(f, [&](MemoryBackend&, const platform::ShellHandle& app) {
      ::testing::internal::CaptureStderr();
      handle_deep_link(app, parsed(c.link));
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err);
      EXPECT_EQ(f.main().loads, c.loads);
      // Every link of the application's scheme brings the window forward, even when nothing loads
      // or the code is rejected.
      EXPECT_EQ(f.main().calls, c.focused ? kFocusSteps : std::vector<std::string>{});
    });
  }
}

TEST(HandleDeepLink, ALoadFailureWritesOneLine) {
  AppFixture f;
  with_app(f, [&](MemoryBackend& backend, const platform::ShellHandle& app) {
    backend.fail_load = "web process crashed";
    ::testing::internal::CaptureStderr();
    handle_deep_link(app, parsed("murravine://auth-callback?code=abc"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[desktop] failed to load auth callback: web process crashed\n");
  });
}

// Without window "main", the function stops before reading the code, so even "bad.code" writes no
// malformed-code line.
TEST(HandleDeepLink, WithoutWindowMainNothingHappensNotEvenTheCodeCheck) {
  AppFixture f;
  with_app(f, [&](MemoryBackend& backend, const platform::ShellHandle& app) {
    backend.fire_destroyed(f.main_id());
    ::testing::internal::CaptureStderr();
    handle_deep_link(app, parsed("murravine://auth-callback?code=bad.code"));
    handle_deep_link(app, parsed("murravine://auth-callback?code=good"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // No log line may start with "load ".
    for (const auto& line : backend.log) EXPECT_NE(line.rfind("load ", 0), 0u) << line;
  });
}

struct PayloadCase {
  const char* payload;
  std::vector<std::string> loads;
};

// The payload must be a JSON array of strings, each of which parses as an absolute URL; whitespace
// around it is allowed. Any other element, trailing text, a second array, a bare string, an object
// or an empty payload drops the whole payload. Even a valid first link is not loaded then, and
// nothing is written. Accepted links load in array order.
TEST(HandleIncomingLinks, HandlesAWellFormedPayloadInOrderAndOtherwiseNothing) {
  const std::vector<PayloadCase> cases = {
      {R"(["murravine://auth-callback?code=one","murravine://auth-callback?code=two"])",
       {callback("one"), callback("two")}},
      {R"( [ "murravine://auth-callback?error=x" ] )", {"https://www.murravine.app/login?error=oauth_failed"}},
      {R"([])", {}},
      {R"(["murravine://auth-callback?code=one")", {}},
      {R"(["murravine://auth-callback?code=one"] x)", {}},
      {R"(["murravine://auth-callback?code=one"]["murravine://auth-callback?code=two"])", {}},
      {R"("murravine://auth-callback?code=one")", {}},
      {R"({"url":"murravine://auth-callback?code=one"})", {}},
      {R"(["murravine://auth-callback?code=one",3])", {}},
      {R"(["murravine://auth-callback?code=one",null])", {}},
      {R"(["murravine://auth-callback?code=one",["murravine://auth-callback?code=two"]])", {}},
      {R"(["murravine://auth-callback?code=one","/auth-callback?code=two"])", {}},
      {R"(["murravine://auth-callback?code=one","auth-callback"])", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    AppFixture f;
    with_app(f, [&](MemoryBackend&, const platform::ShellHandle& app) {
      ::testing::internal::CaptureStderr();
      handle_incoming_links(app, platform::OpenedLinksEvent{c.payload});
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
      EXPECT_EQ(f.main().loads, c.loads);
      // A dropped payload does not even bring the window forward.
      if (c.loads.empty()) {
        EXPECT_TRUE(f.main().calls.empty());
      }
    });
  }
}

}  // namespace
}  // namespace murravine::shell
