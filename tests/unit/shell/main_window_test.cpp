// Finding window "main", bringing it forward, and the application-event
// hook that acts on a reopen request.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "shell/main_window.h"

namespace murravine::shell {
namespace {

using testing::AppFixture;
using testing::MemoryBackend;

// The calls focus_main_window makes on the window, in this order.
const std::vector<std::string> kFocusSteps{"unminimize", "show", "focus"};

// An empty script means setup, then straight to exit.
TEST(MainWindow, StartUpAndExitNeverBringTheWindowForward) {
  // Ready, exit requested and exit all reach the application-event hook.
  AppFixture f;
  f.build();
  f.run();
  EXPECT_TRUE(f.main().calls.empty());
  // A normal run ends with exit code 0.
  EXPECT_EQ(f.backend->exit_code, 0);
}

TEST(MainWindow, FindsWindowMainByItsExactLabel) {
  AppFixture f;
  f.build();
  // Setup has not run yet, so there is no window to find.
  EXPECT_FALSE(main_window(f.handle()).has_value());  // not created before setup
  f.run([&](MemoryBackend&) {
    auto window = main_window(f.handle());
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->label(), "main");
    EXPECT_EQ(window->id(), f.main_id());
    ASSERT_TRUE(window->webview().has_value());
    // The window's webview carries the same label.
    EXPECT_EQ(window->webview()->label(), "main");
  });
}

// "Main" differs from "main" only in case, and the lookup is by exact label. The window is not
// found, and focusing makes no call on it.
TEST(MainWindow, AnotherWindowIsNotWindowMain) {
  AppFixture f;
  f.build();
  f.run([&](MemoryBackend& backend) {
    backend.fire_destroyed(f.main_id());
    platform::WindowConfig config;
    config.label = "Main";
    ASSERT_TRUE(f.handle().create_window(config).has_value());
    EXPECT_FALSE(main_window(f.handle()).has_value());
    EXPECT_FALSE(focus_main_window(f.handle()).has_value());
    EXPECT_TRUE(backend.find("Main")->calls.empty());
  });
}

struct ReopenCase {
  bool has_visible_windows;
  bool fail_steps;
  std::vector<std::string> calls;
};

// A reopen with visible windows does nothing. Without them, all three steps run, even when each
// fails, and nothing is written to standard error.
TEST(MainWindow, AReopenWithNoVisibleWindowRestoresShowsAndFocusesInOrder) {
  const ReopenCase cases[] = {
      {false, false, kFocusSteps},
      // Each step runs even when the one before failed.
      {false, true, kFocusSteps},
      {true, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "visible " << c.has_visible_windows << ", failing " << c.fail_steps);
    AppFixture f;
    f.build();
    f.run([&](MemoryBackend& backend) {
      f.main().minimized = true;
      f.main().visible = false;
      backend.fail_restore_steps = c.fail_steps;
      ::testing::internal::CaptureStderr();
      backend.fire_reopen(c.has_visible_windows);
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
      EXPECT_EQ(f.main().calls, c.calls);
      // The window ends up restored only when the steps ran and succeeded. Otherwise it stays
      // minimized and hidden, as set above.
      bool restored = !c.calls.empty() && !c.fail_steps;
      EXPECT_EQ(f.main().minimized, !restored);
      EXPECT_EQ(f.main().visible, restored);
      EXPECT_EQ(f.main().focused, restored);
    });
  }
}

// A window already in focus still gets all three calls, and the window is returned.
TEST(MainWindow, FocusingAWindowAlreadyInFrontRunsAllThreeStepsAndReturnsIt) {
  AppFixture f;
  f.build();
  f.run([&](MemoryBackend&) {
    f.main().focused = true;
    auto window = focus_main_window(f.handle());
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->id(), f.main_id());
    EXPECT_EQ(f.main().calls, kFocusSteps);
    EXPECT_TRUE(f.main().visible && f.main().focused && !f.main().minimized);
  });
}

// Once "main" is destroyed, a sign-in link, a reopen and the home and reload commands must ask the
// backend for nothing. Reopen does not recreate the window either.
TEST(MainWindow, OnceWindowMainIsGoneNothingReachesIt) {
  AppFixture f;
  f.build();
  f.run([&](MemoryBackend& backend) {
    auto id = f.main_id();
    backend.fire_destroyed(id);
    auto app = f.handle();
    EXPECT_FALSE(main_window(app).has_value());
    EXPECT_FALSE(focus_main_window(app).has_value());
    // Snapshot of the log, so any backend request from the events below shows as growth.
    std::size_t logged = backend.log.size();
    ::testing::internal::CaptureStderr();
    backend.fire_opened({"murravine://auth-callback?code=abc"});
    backend.fire_reopen(false);
    backend.fire_menu("home");
    backend.fire_menu("reload");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // No load and no script: the backend was asked for nothing.
    EXPECT_EQ(backend.log.size(), logged);
    EXPECT_TRUE(backend.windows.empty());
    // The window is never created a second time.
    EXPECT_EQ(std::count(backend.log.begin(), backend.log.end(), "window main"), 1);
  });
}

}  // namespace
}  // namespace murravine::shell
