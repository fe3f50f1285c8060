/*
 * Tests ShellBuilder::build and ShellApp::run_return against a MemoryBackend, whose script fires
 * focus, menu, navigation and destroy events from inside the loop. Build calls the menu hook
 * before any window exists, then initialises components in the order they were added and stops at
 * the first error. During run_return, setup runs on ready before the components and the app
 * callback see ReadyEvent. Recorder components append to a shared journal, so each test can
 * compare the exact order of these steps.
 */
#include "platform/core/shell.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "context/record.h"
#include "memory_backend.h"

namespace murravine::platform {
namespace {

using testing::MemoryBackend;

// Records what happens to it into a shared journal.
class Recorder final : public Component {
 public:
  // Holds the journal by reference. Each test declares its Fixture, which owns the journal, before
  // the app, so the journal outlives the component.
  Recorder(std::string name, std::vector<std::string>& journal, bool fail = false)
      : name_(std::move(name)), journal_(journal), fail_(fail) {}
  std::string_view name() const override { return name_; }
  // Notes whether settings were passed. The first test expects settings only for the component
  // named updater.
  std::expected<void, std::string> initialize(const ShellHandle&, const nlohmann::json* settings) override {
    journal_.push_back("init " + name_ + (settings ? " with settings" : ""));
    // A refusal comes back from build prefixed with the component's name, as "first: refused".
    if (fail_) return std::unexpected(std::string("refused"));
    return {};
  }
  void on_event(const ShellHandle&, const ShellEvent& event) override {
    // Only ReadyEvent is written to the journal; every other event is ignored.
    if (std::holds_alternative<ReadyEvent>(event)) journal_.push_back("component ready " + name_);
  }

 private:
  std::string name_;
  std::vector<std::string>& journal_;
  bool fail_;
};

// Drops the window handle and keeps only success or the error text, the shape that setup hooks
// return.
std::expected<void, std::string> create(ShellApp& app, const WindowConfig& config) {
  auto window = app.handle().create_window(config);
  if (!window) return std::unexpected(window.error());
  return {};
}

struct Fixture {
  std::vector<std::string> journal;
  // Set in build to the backend that the app then owns, so it is valid only while that app lives.
  MemoryBackend* backend = nullptr;

  ShellBuilder builder() {
    ShellBuilder b;
    b.component(std::make_unique<Recorder>("first", journal))
        .component(std::make_unique<Recorder>("updater", journal));
    b.menu([this](const ShellHandle&) -> std::expected<MenuBar, std::string> {
      // Records how many windows the backend holds when the hook runs; the expected zero shows the
      // hook runs before any window is created.
      journal.push_back("menu hook, windows: " + std::to_string(backend->windows.size()));
      MenuBar bar;
      Submenu view("View");
      (void)view.append_custom("reload", "Reload", "CmdOrCtrl+R");
      (void)bar.append(std::move(view));
      // The returned bar ends up as backend->menu, where the first test finds "reload".
      return bar;
    });
    return b;
  }

  std::expected<ShellApp, std::string> build(ShellBuilder b) {
    auto owned = std::make_unique<MemoryBackend>();
    // The pointer is taken before ownership moves into build, so tests can still inspect the
    // backend.
    backend = owned.get();
    return std::move(b).build(context::build_app_context(context::built_in_assets()), std::move(owned));
  }
};

TEST(ShellBuilder, BuildCallsTheMenuHookBeforeAnyWindowThenInitialisesComponentsInOrder) {
  Fixture f;
  auto app = f.build(f.builder());
  ASSERT_TRUE(app.has_value()) << app.error();
  EXPECT_EQ(f.journal, (std::vector<std::string>{"menu hook, windows: 0", "init first",
                                                 "init updater with settings"}));
  ASSERT_TRUE(f.backend->menu.has_value());
  EXPECT_NE(f.backend->menu->find("reload"), nullptr);
  // The backend log shows it was initialised before the menu was installed.
  EXPECT_EQ(f.backend->log, (std::vector<std::string>{"init", "menu"}));
}

TEST(ShellBuilder, AMenuHookErrorFailsTheBuild) {
  Fixture f;
  ShellBuilder b = f.builder();
  b.menu([](const ShellHandle&) -> std::expected<MenuBar, std::string> { return std::unexpected("bad menu"); });
  auto app = f.build(std::move(b));
  ASSERT_FALSE(app.has_value());
  EXPECT_EQ(app.error(), "bad menu");
  // The replacement hook writes nothing, so an empty journal shows that no component was
  // initialised once the menu failed.
  EXPECT_TRUE(f.journal.empty()) << "components must not be initialised after a failed menu";
}

TEST(ShellBuilder, AComponentErrorFailsTheBuildAndStopsLaterComponents) {
  Fixture f;
  ShellBuilder b;
  b.component(std::make_unique<Recorder>("first", f.journal, /*fail=*/true))
      .component(std::make_unique<Recorder>("second", f.journal));
  auto app = f.build(std::move(b));
  ASSERT_FALSE(app.has_value());
  EXPECT_EQ(app.error(), "first: refused");
  // Only the failing component appears in the journal; "second" was never initialised.
  EXPECT_EQ(f.journal, (std::vector<std::string>{"init first"}));
}

TEST(ShellBuilder, SetupRunsOnceOnReadyBeforeComponentsAndTheAppHookSeeReady) {
  Fixture f;
  ShellBuilder b = f.builder();
  b.setup([&](ShellApp& app) -> std::expected<void, std::string> {
    f.journal.push_back("setup");
    WindowConfig config;
    config.label = "main";
    return create(app, config);
  });
  auto app = f.build(std::move(b));
  ASSERT_TRUE(app.has_value());
  // Drops the build-time entries so that only events from the run are compared.
  f.journal.clear();
  int code = app->run_return([&](const ShellHandle&, const ShellEvent& event) {
    if (std::holds_alternative<ReadyEvent>(event)) f.journal.push_back("app ready");
    if (std::holds_alternative<ExitEvent>(event)) f.journal.push_back("app exit");
  });
  EXPECT_EQ(code, 0);
  // Setup comes first, then each component's ready in the order added, then the app callback's
  // ready and exit.
  EXPECT_EQ(f.journal, (std::vector<std::string>{"setup", "component ready first", "component ready updater",
                                                 "app ready", "app exit"}));
  EXPECT_NE(f.backend->find("main"), nullptr);
}

TEST(ShellBuilderDeathTest, ASetupErrorEndsTheProcessWithItsText) {
  Fixture f;
  ShellBuilder b = f.builder();
  b.setup([](ShellApp&) -> std::expected<void, std::string> { return std::unexpected("no display"); });
  auto app = f.build(std::move(b));
  ASSERT_TRUE(app.has_value());
  // A setup error does not fail build; instead the process ends during run_return, with the error
  // behind the prefix "Failed to setup app: ".
  EXPECT_DEATH(app->run_return([](const ShellHandle&, const ShellEvent&) {}), "Failed to setup app: no display");
}

TEST(ShellBuilder, WindowAndMenuEventsReachTheirHooksWithTheWindowLabel) {
  Fixture f;
  ShellBuilder b = f.builder();
  std::vector<std::string> seen;
  // The hook receives the HostWindow itself, so it can name the window by its label.
  b.on_window_event([&](const HostWindow& window, const WindowEvent& event) {
    if (auto* focus = std::get_if<WindowFocused>(&event.kind))
      seen.push_back(window.label() + (focus->focused ? " gained" : " lost"));
  });
  b.on_menu_event([&](const ShellHandle&, const MenuEvent& event) { seen.push_back("menu " + event.id); });
  b.setup([](ShellApp& app) -> std::expected<void, std::string> {
    WindowConfig config;
    config.label = "main";
    return create(app, config);
  });
  auto app = f.build(std::move(b));
  ASSERT_TRUE(app.has_value());
  f.backend->set_script([](MemoryBackend& backend) {
    auto id = *backend.id_of("main");
    backend.fire_focus(id, false);
    backend.fire_focus(id, true);
    backend.fire_menu("reload");
    backend.fire_focus(999, true);  // unknown windows are ignored
  });
  app->run_return([](const ShellHandle&, const ShellEvent&) {});
  EXPECT_EQ(seen, (std::vector<std::string>{"main lost", "main gained", "menu reload"}));
}

TEST(ShellBuilder, PolicyHooksGetParsedUrlsAndUnparseableOnesAreRefused) {
  Fixture f;
  ShellBuilder b = f.builder();
  std::vector<std::string> asked;
  b.setup([&](ShellApp& app) -> std::expected<void, std::string> {
    WindowConfig config;
    config.label = "main";
    // Returning true allows the navigation. The hook receives a parsed URL rather than raw text.
    config.on_navigation = [&](const url::Url& url) {
      asked.push_back(url.href());
      return url.scheme() == "https";
    };
    WindowConfig plain;
    plain.label = "plain";
    (void)app.handle().create_window(plain);
    return create(app, config);
  });
  auto app = f.build(std::move(b));
  ASSERT_TRUE(app.has_value());
  std::vector<bool> answers;
  f.backend->set_script([&](MemoryBackend& backend) {
    auto main = *backend.id_of("main");
    // The URL is normalised before the hook sees it: the scheme and host are lowercased, as the
    // asked list shows.
    answers.push_back(backend.fire_navigation(main, "HTTPS://Example.COM/a"));
    answers.push_back(backend.fire_navigation(main, "http://example.com/"));
    answers.push_back(backend.fire_navigation(main, "http://[::1"));  // not a URL
    answers.push_back(backend.fire_navigation(*backend.id_of("plain"), "http://[::1"));  // no hook
  });
  app->run_return([](const ShellHandle&, const ShellEvent&) {});
  // The unparseable URL is refused without calling the hook on main, while the window with no hook
  // allows even that URL.
  EXPECT_EQ(answers, (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(asked, (std::vector<std::string>{"https://example.com/a", "http://example.com/"}));
}

TEST(ShellBuilder, OtherThreadsReachTheMainThreadUntilTheLoopEnds) {
  Fixture f;
  auto app = f.build(f.builder());
  ASSERT_TRUE(app.has_value());
  ShellHandle handle = app->handle();
  std::thread::id ran_on;
  f.backend->set_script([&](MemoryBackend& backend) {
    std::thread worker([&] {
      EXPECT_FALSE(handle.on_main_thread());
      // From a worker, the call queues the lambda for the loop thread and reports success right
      // away.
      EXPECT_TRUE(handle.run_on_main_thread([&] { ran_on = std::this_thread::get_id(); }).has_value());
    });
    worker.join();
    // Runs the queued call on the loop thread while the loop is still running.
    backend.drain();
  });
  app->run_return([](const ShellHandle&, const ShellEvent&) {});
  // The loop runs on the test's own thread, so that thread is the main thread.
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  // Once run_return has returned, posting to the main thread fails.
  EXPECT_FALSE(handle.run_on_main_thread([] {}).has_value());
}

TEST(ShellBuilder, WindowLookupFollowsCreationAndDestruction) {
  Fixture f;
  ShellBuilder b = f.builder();
  b.setup([](ShellApp& app) -> std::expected<void, std::string> {
    WindowConfig config;
    config.label = "main";
    if (auto w = app.handle().create_window(config); !w) return std::unexpected(w.error());
    auto again = app.handle().create_window(config);
    // Labels must be unique: setup turns a second successful creation under "main" into an error.
    if (again) return std::unexpected(std::string("a second window with the same label was created"));
    return {};
  });
  auto app = f.build(std::move(b));
  ASSERT_TRUE(app.has_value());
  ShellHandle handle = app->handle();
  bool before = false, after = true;
  f.backend->set_script([&](MemoryBackend& backend) {
    // Lookup compares labels by exact case, so "Main" is not found.
    before = handle.get_webview("main").has_value() && !handle.get_webview("Main").has_value();
    backend.fire_destroyed(*backend.id_of("main"));
    // After the destroyed event, the label no longer resolves to a webview.
    after = handle.get_webview("main").has_value();
  });
  app->run_return([](const ShellHandle&, const ShellEvent&) {});
  EXPECT_TRUE(before);
  EXPECT_FALSE(after);
}

}  // namespace
}  // namespace murravine::platform
