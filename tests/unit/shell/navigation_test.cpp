// What window "main" loads in place, what goes to the default handler, and
// the checkout stamp written on the way out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "platform/components/system_opener.h"
#include "shell/checkout_refresh.h"
#include "shell/navigation.h"

namespace murravine::shell {
namespace {

using testing::AppFixture;
using testing::MemoryBackend;
using testing::parsed;

// One row of the scheme-and-host table: a URL text and whether `is_internal_url` should accept it
// once parsed.
struct InternalCase {
  const char* url;
  bool internal;
};

// Each text is parsed first, so the verdict rests on the parser's normalized scheme and host
// rather than on the raw string. An upper-case https host matches after folding, but an upper-case
// host of another scheme does not. Plain http, a letter prefixed to the domain, a trailing dot, an
// extra suffix and non-web schemes all come back false. data, blob and about URLs count as
// internal whatever they wrap.
TEST(IsInternalUrl, DecidesByTheParsedSchemeAndHost) {
  const InternalCase cases[] = {
      {"data:text/html,<p>hi</p>", true},
      {"blob:https://elsewhere.example/0b6c7d4e", true},
      {"about:blank", true},
      {"about:srcdoc", true},
      {"https://murravine.app/", true},
      {"https://www.murravine.app/journal", true},
      {"https://a.b.murravine.app/x?y#z", true},
      {"https://www.murravine.app:8443/any/path", true},
      {"https://user:pw@murravine.app:1/", true},
      // The parser lower-cases https hosts before the comparison.
      {"https://WWW.MURRAVINE.APP/journal", true},
      {"http://www.murravine.app/journal", false},
      {"http://murravine.app/", false},
      // One letter glued to the domain is another registrable domain.
      {"https://xmurravine.app/", false},
      {"https://murravine.app./", false},
      {"https://murravine.app.evil.example/", false},
      {"https://murravine.ap/", false},
      {"https://payvela.io/", false},
      {"quarn://localhost/index.html", true},
      {"quarn://localhost", true},
      // Hosts of other schemes keep their case, and nothing folds them again.
      {"quarn://LOCALHOST/index.html", false},
      {"quarn://localhost.example/", false},
      {"quarn:localhost", false},
      {"mailto:someone@murravine.app", false},
      {"murravine://auth-callback?code=abc", false},
      {"wss://www.murravine.app/socket", false},
      {"file:///etc/passwd", false},
  };
  // Streaming the URL into the failure message names the row that failed, since every row shares
  // this one line.
  for (const auto& c : cases) EXPECT_EQ(is_internal_url(parsed(c.url)), c.internal) << c.url;
}

// Runs the application and hands `body` the main thread with window "main".
void with_app(AppFixture& f, const std::function<void(MemoryBackend&, const platform::ShellHandle&)>& body) {
  // `build` must come before `run`. `handle()` is read inside the run callback, so the body gets
  // the handle of the running application.
  f.build();
  f.run([&](MemoryBackend& backend) { body(backend, f.handle()); });
}

// Expected outcome of one navigation in window "main": whether the engine may load it itself,
// whether the URL reaches the system opener, and whether the checkout timestamp is written.
struct NavigationCase {
  const char* url;
  bool in_place;
  bool opened;   // handed to the system opener
  bool stamped;  // checkout_opened_at written
};

// Internal URLs and a few whole outside hosts load in place, and everything else is refused. Most
// refusals are handed to the default handler, but a link of the app's own scheme is dropped. Going
// by the rows, the stamp is written only for https URLs handed out whose host is the payment
// domain or one of its subdomains. A look-alike host or plain http leaves it unset.
TEST(AllowNavigation, LoadsInPlaceOrHandsTheUrlToTheDefaultHandler) {
  const NavigationCase cases[] = {
      {"https://www.murravine.app:8443/settings", true, false, false},
      {"about:blank", true, false, false},
      {"https://challenges.humancheck.dev/widget", true, false, false},
      {"https://js.payvela.io/v3/", true, false, false},
      {"https://hooks.payvela.io/redirect?x=1", true, false, false},
      {"https://m.payvelacdn.net/inner.html", true, false, false},
      // Only whole listed hosts load in place.
      {"https://a.js.payvela.io/v3/", false, true, true},
      {"https://x.challenges.humancheck.dev/", false, true, false},
      {"https://checkout.payvela.io/c/pay/cs_1", false, true, true},
      {"https://payvela.io/", false, true, true},
      {"https://notpayvela.io/", false, true, false},
      {"http://checkout.payvela.io/c/pay", false, true, false},
      {"http://www.murravine.app/journal", false, true, false},
      {"mailto:help@murravine.app", false, true, false},
      {"https://accounts.example.com/o/oauth2/auth?x=1", false, true, false},
      // A link of our own scheme inside the page goes nowhere.
      {"murravine://auth-callback?code=abc", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // A fresh fixture for each row keeps the opener list and the stamp from carrying over between
    // rows.
    AppFixture f;
    with_app(f, [&](MemoryBackend& backend, const platform::ShellHandle& app) {
      ::testing::internal::CaptureStderr();
      // The return value is the handler's verdict: true lets the engine load the URL in place, and
      // false refuses it.
      bool allowed = backend.fire_navigation(f.main_id(), c.url);
      std::string err = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(allowed, c.in_place);
      EXPECT_EQ(backend.opened,
                c.opened ? std::vector<std::string>{parsed(c.url).href()} : std::vector<std::string>{});
      auto stamp = app.state<CheckoutRefresh>().checkout_opened_at();
      EXPECT_EQ(stamp.has_value(), c.stamped);
      if (stamp) {
        // The fake clock does not move during the call, so a written stamp equals the current fake
        // time.
        EXPECT_EQ(*stamp, f.time->now());
      }
      // None of these rows writes a diagnostic line; only the refused schemes in the next test do.
      EXPECT_EQ(err, "");
      // Allowing a navigation never calls `load` on the window; the engine loads the page itself.
      EXPECT_TRUE(f.main().loads.empty());
    });
  }
}

// Each of these is refused, none reaches the opener, and exactly one stderr line names the href
// and scheme. The last entry has an internal scheme but a different host, so it falls into the
// same refusal.
TEST(AllowNavigation, SchemesThatReachFilesOrOtherProgramsAreNotHandedOut) {
  // A page (or a frame of an allowed outside host) must not get the desktop
  // to open local or remote files or to launch whatever program registered
  // a scheme.
  const char* cases[] = {"file:///etc/passwd", "smb://files.example/share/run.desktop",
                         "sftp://host/x", "steam://run/1", "quarn://localhost.example/"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    AppFixture f;
    with_app(f, [&](MemoryBackend& backend, const platform::ShellHandle&) {
      ::testing::internal::CaptureStderr();
      EXPECT_FALSE(backend.fire_navigation(f.main_id(), text));
      std::string err = ::testing::internal::GetCapturedStderr();
      EXPECT_TRUE(backend.opened.empty());
      // The expected line is built from the parsed URL, so the href and scheme appear exactly as
      // the handler prints them.
      auto url = parsed(text);
      EXPECT_EQ(err, "[desktop] not opening " + url.href() + " externally: the scheme \"" +
                         std::string(url.scheme()) + "\" is not opened from pages\n");
    });
  }
}

// Two payment pages 90 seconds apart: the second navigation replaces the stamp, which ends at
// first + 90 s rather than keeping the earlier time.
TEST(AllowNavigation, ALaterPaymentPageOverwritesTheStamp) {
  AppFixture f;
  with_app(f, [&](MemoryBackend& backend, const platform::ShellHandle& app) {
    backend.fire_navigation(f.main_id(), "https://checkout.payvela.io/a");
    auto first = f.time->now();
    // Advancing the fake clock is the only thing that makes the two stamps differ.
    f.time->advance(std::chrono::seconds(90));
    backend.fire_navigation(f.main_id(), "https://checkout.payvela.io/b");
    auto stamp = app.state<CheckoutRefresh>().checkout_opened_at();
    ASSERT_TRUE(stamp.has_value());
    EXPECT_EQ(*stamp, first + std::chrono::seconds(90));
  });
}

// A failing opener still leaves the navigation refused. It writes one line with the full href,
// query and fragment included, and the stamp is written even though nothing opened.
TEST(OpenExternally, AnOpenerFailureWritesOneLineAndKeepsTheStamp) {
  AppFixture f;
  with_app(f, [&](MemoryBackend& backend, const platform::ShellHandle& app) {
    // A non-empty `fail_open_uri` makes the in-memory backend's open fail with this text.
    backend.fail_open_uri = "no handler for https";
    ::testing::internal::CaptureStderr();
    bool allowed = backend.fire_navigation(f.main_id(), "https://checkout.payvela.io/c/pay?s=1#frag");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(allowed);
    EXPECT_EQ(err,
              "[desktop] failed to open https://checkout.payvela.io/c/pay?s=1#frag externally: "
              "no handler for https\n");
    EXPECT_EQ(app.state<CheckoutRefresh>().checkout_opened_at(), f.time->now());
  });
}

// The shell here has only the system opener component and no `CheckoutRefresh` state.
// `open_externally` still hands the URL out, so it does not depend on that state being registered.
TEST(OpenExternally, WithoutTheCheckoutStateThePageIsStillOpened) {
  platform::ShellBuilder builder;
  builder.component(std::make_unique<platform::SystemOpener>());
  auto owned = std::make_unique<MemoryBackend>();
  MemoryBackend* backend = owned.get();
  // The builder is consumed by the move and takes ownership of the backend. The raw pointer kept
  // above is how the test reads the opener list afterwards.
  auto built = std::move(builder).build(context::build_app_context(context::built_in_assets()),
                                        std::move(owned));
  // On a failed build the streamed error explains why.
  ASSERT_TRUE(built.has_value()) << built.error();
  open_externally(built->handle(), parsed("https://checkout.payvela.io/c"));
  EXPECT_EQ(backend->opened, (std::vector<std::string>{"https://checkout.payvela.io/c"}));
}

// Expected outcome of one request for a new window: loaded into window "main", handed to the
// opener, or neither.
struct NewWindowCase {
  const char* url;
  bool loaded_in_main;
  bool opened;
};

// Every request is denied, so no second window appears. Internal https URLs load into "main", even
// on another subdomain or port. In-page addresses are dropped whatever the case of their host,
// outside or http URLs go to the opener, and own-scheme links are dropped.
TEST(HandleNewWindow, NeverOpensASecondWindow) {
  const NewWindowCase cases[] = {
      {"https://www.murravine.app/journal/42", true, false},
      {"https://help.murravine.app:444/a", true, false},
      // Addresses that mean something only inside the page: dropped.
      {"about:blank", false, false},
      {"about:srcdoc", false, false},
      {"data:text/plain,hi", false, false},
      {"blob:https://www.murravine.app/5f1e", false, false},
      {"quarn://localhost/index.html", false, false},
      {"quarn://LOCALHOST/index.html", false, false},
      {"https://js.payvela.io/v3/", false, true},
      {"http://www.murravine.app/journal", false, true},
      {"https://elsewhere.example/", false, true},
      {"murravine://auth-callback?code=abc", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    AppFixture f;
    with_app(f, [&](MemoryBackend& backend, const platform::ShellHandle&) {
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(backend.fire_new_window(f.main_id(), c.url), platform::PopupDecision::deny);
      // Nothing is worth a line here: what is not opened is dropped quietly.
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
      EXPECT_EQ(f.main().loads,
                c.loaded_in_main ? std::vector<std::string>{parsed(c.url).href()} : std::vector<std::string>{});
      EXPECT_EQ(backend.opened,
                c.opened ? std::vector<std::string>{parsed(c.url).href()} : std::vector<std::string>{});
      // Only window "main" exists after the request.
      EXPECT_EQ(backend.windows.size(), 1u);
    });
  }
}

// A load that fails with `fail_load` set leaves the answer deny. It prints nothing and does not
// fall back to the opener.
TEST(HandleNewWindow, AFailedLoadIsIgnoredAndStillDenied) {
  AppFixture f;
  with_app(f, [&](MemoryBackend& backend, const platform::ShellHandle&) {
    backend.fail_load = "engine busy";
    ::testing::internal::CaptureStderr();
    auto decision = backend.fire_new_window(f.main_id(), "https://www.murravine.app/x");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(decision, platform::PopupDecision::deny);
    EXPECT_TRUE(backend.opened.empty());
  });
}

// Once window "main" is destroyed, calling the handler directly still answers deny and loads
// nothing anywhere.
TEST(HandleNewWindow, WithoutWindowMainNothingIsLoadedAndTheAnswerIsDeny) {
  AppFixture f;
  with_app(f, [&](MemoryBackend& backend, const platform::ShellHandle& app) {
    backend.fire_destroyed(f.main_id());
    auto decision = handle_new_window(app, parsed("https://www.murravine.app/journal"), {});
    EXPECT_EQ(decision, platform::PopupDecision::deny);
    EXPECT_TRUE(backend.opened.empty());
    // `rfind(prefix, 0) == 0` is a starts-with test, so this checks that no log line begins with
    // "load ".
    for (const auto& line : backend.log) EXPECT_NE(line.rfind("load ", 0), 0u) << line;
  });
}

// Every download is allowed, whatever its origin or scheme. The destination is left untouched,
// nothing is printed, and nothing is handed to the opener.
TEST(AllowDownload, EveryDownloadProceedsToTheProposedDestination) {
  AppFixture f;
  with_app(f, [&](MemoryBackend& backend, const platform::ShellHandle&) {
    for (const char* uri : {"https://www.murravine.app/export/journal.zip", "https://files.elsewhere.example/a.pdf",
                            "blob:https://www.murravine.app/5f1e"}) {
      std::string destination = "/home/someone/Downloads/proposed name.bin";
      ::testing::internal::CaptureStderr();
      EXPECT_TRUE(backend.fire_download(f.main_id(), uri, destination)) << uri;
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
      EXPECT_EQ(destination, "/home/someone/Downloads/proposed name.bin");
    }
    EXPECT_TRUE(backend.opened.empty());
  });
  // A finished-download event is judged without a running app and is allowed too.
  platform::DownloadEvent finished =
      platform::DownloadFinished{parsed("https://www.murravine.app/a.zip"), std::nullopt, false};
  EXPECT_TRUE(allow_download(finished));
}

}  // namespace
}  // namespace murravine::shell
