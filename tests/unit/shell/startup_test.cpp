// Start-up as a whole: registrations, the build with the menu before any
// window, setup on ready, and the window "main" it creates.
#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

#include "app_fixture.h"
#include "platform/components/link_receiver.h"
#include "platform/components/message_box.h"
#include "platform/components/self_updater.h"
#include "platform/components/system_opener.h"
#include "shell/checkout_refresh.h"
#include "updater/updater_state.h"

namespace murravine::shell {
namespace {

using testing::AppFixture;
using testing::MemoryBackend;

// Building alone, without running the loop, registers the components and both states with empty or
// false initial values.
TEST(Startup, RegistersTheComponentsAndStatesWithTheirInitialValues) {
  AppFixture f;
  f.build();
  auto app = f.handle();
  // Each lookup ends the process if the registration is missing.
  (void)app.component<platform::SystemOpener>();
  (void)app.component<platform::LinkReceiver>();
  (void)app.component<platform::MessageBox>();
  // Exactly one update endpoint is configured.
  EXPECT_EQ(app.component<platform::SelfUpdater>().settings().endpoints.size(), 1u);
  EXPECT_EQ(app.component<platform::LinkReceiver>().schemes(), (std::vector<std::string>{"murravine"}));
  auto& updater = app.state<updater::UpdaterState>();
  EXPECT_FALSE(updater.pending_version().has_value());
  EXPECT_FALSE(updater.check_in_progress());
  auto& refresh = app.state<CheckoutRefresh>();
  EXPECT_FALSE(refresh.checkout_opened_at().has_value());
  EXPECT_FALSE(refresh.blurred_at().has_value());
  // Exactly two states are registered, so adding one means updating this count.
  EXPECT_EQ(app.states().size(), 2u);
}

// The hook notes whether window "main" exists when Ready arrives, then passes the event to
// `handle_app_event` so normal handling still runs. The log shows the menu is made before the loop
// starts and the window only after it.
TEST(Startup, TheMenuBarExistsBeforeWindowMainWhichSetupCreatesOnReady) {
  AppFixture f;
  f.build();
  std::vector<std::string> order;
  // The empty first argument means no body; the second argument sees every event first.
  f.run({}, [&](const platform::ShellHandle& app, const platform::ShellEvent& event) {
    if (std::holds_alternative<platform::ReadyEvent>(event))
      order.push_back(std::string("ready, main exists: ") + (main_window(app) ? "yes" : "no"));
    handle_app_event(app, event);
  });
  EXPECT_EQ(f.backend->log[0], "init");
  EXPECT_EQ(f.backend->log[1], "menu");
  EXPECT_EQ(f.backend->log[2], "run");
  EXPECT_EQ(f.backend->log[3], "window main");
  EXPECT_EQ(order, (std::vector<std::string>{"ready, main exists: yes"}));
  // Setup creates window "main" exactly once.
  EXPECT_EQ(std::count(f.backend->log.begin(), f.backend->log.end(), "window main"), 1);
}

TEST(Startup, WindowMainHasEveryAttribute) {
  AppFixture f;
  f.build();
  f.run();
  const platform::WindowConfig& c = f.main().config;
  EXPECT_EQ(c.label, "main");
  ASSERT_TRUE(c.external_url.has_value());
  EXPECT_EQ(c.external_url->href(), "https://www.murravine.app/journal");
  EXPECT_EQ(c.title, "Murravine");
  EXPECT_EQ(c.inner_size, (platform::LogicalSize{1280, 860}));
  EXPECT_EQ(c.min_inner_size, (platform::LogicalSize{900, 600}));
  EXPECT_TRUE(c.resizable);
  EXPECT_TRUE(c.centered);
  EXPECT_EQ(c.appearance, platform::Appearance::dark);
  EXPECT_EQ(c.title_bar_style, platform::TitleBarStyle::transparent);
  EXPECT_TRUE(c.hidden_title);
  EXPECT_EQ(c.window_background, (platform::Color{9, 9, 11, 255}));
  EXPECT_EQ(c.webview_background, (platform::Color{9, 9, 11, 255}));
  EXPECT_EQ(c.user_agent,
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
            "MurravineDesktop/0.1.2");
  // All three handlers (navigation, new window, download) must be attached, or the navigation
  // rules would not run.
  EXPECT_TRUE(c.on_navigation && c.on_new_window && c.on_download);
  EXPECT_TRUE(c.visible && c.decorations && c.focused);
  EXPECT_FALSE(c.maximized || c.fullscreen || c.always_on_top);
}

// `wait_for_sleeps` blocks until the background thread has recorded its first pause, which must be
// exactly 20 seconds.
TEST(Startup, SetupStartsTheBackgroundUpdateThreadWhichWaitsTwentySecondsFirst) {
  AppFixture f;
  f.build();
  f.run();
  ASSERT_TRUE(f.time->wait_for_sleeps(1));
  EXPECT_EQ(f.time->sleeps().front(), std::chrono::seconds(20));
}

// Own-scheme callback links present at launch become loads of the web callback page, in launch
// order, with next=%2Fjournal appended. The https link between them loads nothing in "main".
TEST(Startup, LinksPresentAtLaunchAreHandledInOrderAfterWindowMainExists) {
  AppFixture f;
  f.build({"murravine://auth-callback?code=first", "https://elsewhere.example/",
           "murravine://auth-callback?code=second"});
  f.run();
  EXPECT_EQ(f.main().loads,
            (std::vector<std::string>{"https://www.murravine.app/auth/callback?code=first&next=%2Fjournal",
                                      "https://www.murravine.app/auth/callback?code=second&next=%2Fjournal"}));
}

// A link delivered after start-up with an error parameter leads to the login page with
// error=oauth_failed.
TEST(Startup, LinksArrivingLaterReachTheListener) {
  AppFixture f;
  f.build();
  f.run([&](MemoryBackend& backend) { backend.fire_opened({"murravine://auth-callback?error=denied"}); });
  EXPECT_EQ(f.main().loads, (std::vector<std::string>{"https://www.murravine.app/login?error=oauth_failed"}));
}

TEST(StartupDeathTest, AWindowThatCannotBeCreatedEndsTheProcess) {
  AppFixture f;
  f.build();
  // Setting `fail_create_window` makes window creation fail, and setup ends the process with this
  // text.
  f.backend->fail_create_window = "no display";
  EXPECT_DEATH(f.run(), "Failed to setup app: no display");
}

// `EXPECT_EXIT` runs this in a child process, so the exit code can be checked without ending the
// test binary.
TEST(StartupDeathTest, RunAppReachesTheEventLoopAndExitsWithItsCode) {
  // On the in-memory backend the whole of run_app runs, its loop ends at
  // once, and the process exits with 0.
  const platform::BackendFactory in_memory = [] {
    // The factory returns the in-memory backend as the base `Backend` pointer that `run_app`
    // expects.
    return std::unique_ptr<platform::Backend>(std::make_unique<MemoryBackend>());
  };
  EXPECT_EXIT(run_app(in_memory), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace murravine::shell
