// The update flow against a scripted self-updater: what the user is told,
// what is installed, the deferred version, the one-check-at-a-time flag and
// the background loop's pauses.
//
// The application is built with every registration but its event loop is
// not run: start-up would launch the background thread with the real
// self-updater. The test thread is the main thread; it presents the boxes
// that the update threads post by pumping the in-memory backend, and it
// answers them as the user would.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app_fixture.h"
#include "updater/update_flow.h"
#include "updater/updater_state.h"

namespace murravine::updater {
namespace {

using namespace std::chrono_literals;
using testing::AppFixture;
using testing::FakeTime;
using testing::MemoryBackend;

constexpr const char* kHint = "You can always download the latest version from https://www.murravine.app/download/mac.";

UpdateOffer offer_of(std::string version) {
  UpdateOffer offer;
  offer.version = std::move(version);
  offer.download_url = "https://www.murravine.app/desktop/murravine.tar.gz";
  return offer;
}

// The self-updater as the flow sees it: scripted check results and install
// outcomes, and a record of every call. Shared with the flow's threads,
// which may outlive a test (a restart parks its thread for good).
struct FakeUpdater : std::enable_shared_from_this<FakeUpdater> {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<CheckResult> results;  // one per check, in order
  InstallResult install_result;
  int checks = 0;
  std::vector<std::string> installs;
  std::vector<std::thread::id> install_threads;
  std::vector<std::size_t> sleeps_seen_by_check;  // recorded sleeps when each check began
  std::shared_ptr<FakeTime> time;
  bool hold_checks = false;  // a check waits until released

  void release_checks() {
    std::lock_guard lock(mutex);
    hold_checks = false;
    changed.notify_all();
  }
  bool wait_for_checks(int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 5s, [&] { return checks >= count; });
  }
  int check_count() {
    std::lock_guard lock(mutex);
    return checks;
  }
  std::vector<std::string> installed() {
    std::lock_guard lock(mutex);
    return installs;
  }

  UpdaterEnvironment env() {
    auto self = shared_from_this();
    UpdaterEnvironment e;
    e.check_remote_update = [self](const platform::ShellHandle&) -> CheckResult {
      std::unique_lock lock(self->mutex);
      ++self->checks;
      if (self->time) self->sleeps_seen_by_check.push_back(self->time->sleeps().size());
      self->changed.notify_all();
      self->changed.wait(lock, [&] { return !self->hold_checks; });
      if (self->results.empty()) return std::optional<UpdateOffer>{};
      CheckResult result = std::move(self->results.front());
      self->results.pop_front();
      return result;
    };
    e.install_update = [self](const platform::ShellHandle&, const UpdateOffer& offer) -> InstallResult {
      std::lock_guard lock(self->mutex);
      self->installs.push_back(offer.version);
      self->install_threads.push_back(std::this_thread::get_id());
      return self->install_result;
    };
    return e;
  }
};

// One run of a flow on its own thread.
class FlowThread {
 public:
  FlowThread(MemoryBackend& backend, std::function<void()> body) : backend_(backend) {
    auto done = done_;
    auto* b = &backend;
    thread_ = std::thread([done, b, body = std::move(body)] {
      body();
      done->store(true);
      b->post([] {});  // wakes the pumping main thread
    });
    id_ = thread_.get_id();
  }
  ~FlowThread() {
    if (thread_.joinable()) thread_.detach();  // a flow that hangs must not hang the test too
  }
  // Presents what the flow posts until it returns.
  bool finish() {
    if (!backend_.pump_until([&] { return done_->load(); })) return false;
    thread_.join();
    backend_.drain();
    return true;
  }
  std::thread::id id() const { return id_; }

 private:
  MemoryBackend& backend_;
  std::shared_ptr<std::atomic<bool>> done_ = std::make_shared<std::atomic<bool>>(false);
  std::thread thread_;
  std::thread::id id_;
};

struct UpdateFixture {
  AppFixture f;
  std::shared_ptr<FakeUpdater> updater = std::make_shared<FakeUpdater>();

  UpdateFixture() {
    f.time = std::make_shared<FakeTime>(/*park=*/false);
    f.build();
  }
  MemoryBackend& backend() { return *f.backend; }
  platform::ShellHandle app() { return f.handle(); }
  UpdaterState& state() { return f.handle().state<UpdaterState>(); }

  void script(CheckResult result) {
    std::lock_guard lock(updater->mutex);
    updater->results.push_back(std::move(result));
  }
  std::unique_ptr<FlowThread> start(bool user_initiated) {
    auto app = f.handle();
    auto env = updater->env();
    return std::make_unique<FlowThread>(backend(),
                                        [app, env, user_initiated] { check_for_updates(app, user_initiated, env); });
  }
  // Waits for the next box; nullptr when none came.
  MemoryBackend::Box* next_box(std::size_t index) {
    if (!backend().pump_until([&] { return backend().boxes.size() > index; })) return nullptr;
    return &backend().boxes[index];
  }
  // A whole check whose offer box the user answers with `restart`.
  void deferred(const std::string& version) {
    script(offer_of(version));
    auto flow = start(/*user_initiated=*/true);
    std::size_t index = backend().boxes.size();
    auto* box = next_box(index);
    ASSERT_NE(box, nullptr);
    box->answer(false);
    ASSERT_TRUE(flow->finish());
  }
  bool restart_asked() {
    return std::find(backend().log.begin(), backend().log.end(), "quit 0") != backend().log.end();
  }
};

void expect_notice(const MemoryBackend::Box& box, const std::string& title, const std::string& text,
                   platform::MessageKind kind) {
  EXPECT_EQ(box.request.title, title);
  EXPECT_EQ(box.request.text, text);
  EXPECT_EQ(box.request.kind, kind);
  EXPECT_FALSE(box.request.buttons.has_value()) << "a notice has one OK button";
}

TEST(ManualDownloadHint, NamesTheDownloadPage) {
  EXPECT_EQ(manual_download_hint(), kHint);
  EXPECT_EQ(manual_download_hint().size(), 87u);
}

struct OutcomeCase {
  bool user_initiated;
  CheckResult result;
  std::string err;
  std::optional<std::string> title;  // the notice shown, if any
  std::string text;
  platform::MessageKind kind;
};

TEST(CheckForUpdates, TellsTheUserOnlyAboutChecksStartedFromTheMenu) {
  const std::vector<OutcomeCase> cases = {
      {false, std::optional<UpdateOffer>{}, "", std::nullopt, "", {}},
      {false, std::unexpected(std::string("could not resolve host www.murravine.app")),
       "[desktop] update check failed: could not resolve host www.murravine.app\n", std::nullopt, "", {}},
      {true, std::unexpected(std::string("could not resolve host www.murravine.app")),
       "[desktop] update check failed: could not resolve host www.murravine.app\n", "Could not check for updates",
       std::string("Check your internet connection and try again. ") + kHint, platform::MessageKind::warning},
      {true, std::optional<UpdateOffer>{}, "", "Murravine is up to date",
       "You are running the latest version (0.1.2).", platform::MessageKind::info},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "user_initiated " << c.user_initiated << ", " << c.err);
    UpdateFixture u;
    u.script(c.result);
    ::testing::internal::CaptureStderr();
    auto flow = u.start(c.user_initiated);
    ASSERT_TRUE(flow->finish());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err);
    if (c.title) {
      ASSERT_EQ(u.backend().boxes.size(), 1u);
      expect_notice(u.backend().boxes[0], *c.title, c.text, c.kind);
    } else {
      EXPECT_TRUE(u.backend().boxes.empty());
    }
    EXPECT_EQ(u.updater->check_count(), 1);
    EXPECT_TRUE(u.updater->installed().empty());
    EXPECT_FALSE(u.state().pending_version().has_value());
    EXPECT_FALSE(u.state().check_in_progress());
  }
}

TEST(CheckForUpdates, AManualCheckFromItsThreadFunctionShowsTheUpToDateBox) {
  UpdateFixture u;
  auto app = u.app();
  auto env = u.updater->env();
  FlowThread flow(u.backend(), [app, env] { manual_update_check(app, env); });
  ASSERT_TRUE(flow.finish());
  ASSERT_EQ(u.backend().boxes.size(), 1u);
  EXPECT_EQ(u.backend().boxes[0].request.title, "Murravine is up to date");
}

TEST(CheckForUpdates, AnOfferAsksAndLaterInstallsOnTheSameThreadWithoutRestarting) {
  for (bool user_initiated : {false, true}) {
    SCOPED_TRACE(user_initiated ? "from the menu" : "in the background");
    UpdateFixture u;
    u.script(offer_of("1.0.0"));
    ::testing::internal::CaptureStderr();
    auto flow = u.start(user_initiated);
    auto* box = u.next_box(0);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->request.title, "Update available");
    EXPECT_EQ(box->request.text,
              "Murravine 1.0.0 is available. Restart to install it.\n\n"
              "Choose Later and it will be ready the next time you open Murravine.");
    EXPECT_EQ(box->request.kind, platform::MessageKind::info);
    EXPECT_EQ(box->request.buttons, (std::pair<std::string, std::string>{"Restart now", "Later"}));
    // Nothing is installed while the box is open.
    EXPECT_TRUE(u.updater->installed().empty());
    EXPECT_TRUE(u.state().check_in_progress());

    box->answer(false);
    ASSERT_TRUE(flow->finish());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(u.state().pending_version(), "1.0.0");
    EXPECT_EQ(u.updater->installed(), (std::vector<std::string>{"1.0.0"}));
    EXPECT_EQ(u.updater->install_threads, (std::vector<std::thread::id>{flow->id()}));
    EXPECT_EQ(u.backend().boxes.size(), 1u);
    EXPECT_FALSE(u.restart_asked());
    EXPECT_FALSE(u.state().check_in_progress());
  }
}

struct AfterLaterCase {
  bool user_initiated;
  std::string offered;
  bool asks;
};

TEST(CheckForUpdates, ADeferredVersionSilencesOnlyBackgroundChecksOfThatVersion) {
  const AfterLaterCase cases[] = {
      {false, "1.0.0", false},
      {false, "1.0.1", true},
      {true, "1.0.0", true},
      // Compared byte for byte.
      {false, "1.0.0+build.7", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.user_initiated ? "menu, " : "background, ") << c.offered);
    UpdateFixture u;
    u.deferred("1.0.0");
    ASSERT_EQ(u.updater->installed().size(), 1u);

    u.script(offer_of(c.offered));
    ::testing::internal::CaptureStderr();
    auto flow = u.start(c.user_initiated);
    if (c.asks) {
      auto* box = u.next_box(1);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->request.title, "Update available");
      EXPECT_NE(box->request.text.find("Murravine " + c.offered + " is available."), std::string::npos);
      box->answer(false);
    }
    ASSERT_TRUE(flow->finish());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(u.backend().boxes.size(), c.asks ? 2u : 1u);
    EXPECT_EQ(u.updater->installed().size(), c.asks ? 2u : 1u);
    EXPECT_EQ(u.state().pending_version(), c.asks ? c.offered : "1.0.0");
    EXPECT_FALSE(u.state().check_in_progress());
  }
}

TEST(CheckForUpdates, AFailedInstallAfterLaterOnlyWritesALine) {
  UpdateFixture u;
  u.updater->install_result = std::unexpected(std::string("signature does not match"));
  u.script(offer_of("1.0.0"));
  ::testing::internal::CaptureStderr();
  auto flow = u.start(/*user_initiated=*/false);
  auto* box = u.next_box(0);
  ASSERT_NE(box, nullptr);
  box->answer(false);
  ASSERT_TRUE(flow->finish());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[desktop] background update install failed: signature does not match\n");
  EXPECT_EQ(u.backend().boxes.size(), 1u);
  EXPECT_EQ(u.state().pending_version(), "1.0.0");
  EXPECT_FALSE(u.state().check_in_progress());
  EXPECT_FALSE(u.restart_asked());
}

TEST(CheckForUpdates, AFailedInstallAfterRestartNowShowsTheErrorBoxAndClearsTheFlag) {
  UpdateFixture u;
  u.updater->install_result = std::unexpected(std::string("no space left on device"));
  u.script(offer_of("1.0.0"));
  ::testing::internal::CaptureStderr();
  // Found by the background loop: the box is shown all the same.
  auto flow = u.start(/*user_initiated=*/false);
  auto* box = u.next_box(0);
  ASSERT_NE(box, nullptr);
  box->answer(true);
  ASSERT_TRUE(flow->finish());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[desktop] update install failed: no space left on device\n");
  ASSERT_EQ(u.backend().boxes.size(), 2u);
  expect_notice(u.backend().boxes[1], "Update failed", std::string("The update could not be installed. ") + kHint,
                platform::MessageKind::error);
  EXPECT_EQ(u.updater->installed(), (std::vector<std::string>{"1.0.0"}));
  EXPECT_FALSE(u.state().pending_version().has_value());
  EXPECT_FALSE(u.restart_asked());
  EXPECT_FALSE(u.state().check_in_progress());

  // The next check runs.
  auto next = u.start(/*user_initiated=*/false);
  ASSERT_TRUE(next->finish());
  EXPECT_EQ(u.updater->check_count(), 2);
}

TEST(CheckForUpdates, RestartNowWithASuccessfulInstallRestartsTheApplication) {
  UpdateFixture u;
  u.script(offer_of("1.0.0"));
  // The restart parks a thread that is not the main one for good, so this
  // flow runs on a detached thread that owns everything it uses.
  auto app = u.app();
  auto env = u.updater->env();
  std::thread([app, env] { check_for_updates(app, /*user_initiated=*/true, env); }).detach();
  auto* box = u.next_box(0);
  ASSERT_NE(box, nullptr);
  ::testing::internal::CaptureStderr();
  box->answer(true);
  ASSERT_TRUE(u.backend().pump_until([&] { return u.restart_asked(); }));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(u.updater->installed(), (std::vector<std::string>{"1.0.0"}));
  EXPECT_EQ(u.backend().boxes.size(), 1u);
  EXPECT_FALSE(u.state().pending_version().has_value());
  // The process is being replaced: no later check may start in between.
  EXPECT_TRUE(u.state().check_in_progress());
}

TEST(CheckForUpdates, RequestsWhileACheckRunsAreRefusedAndTheNextOneRuns) {
  UpdateFixture u;
  u.updater->hold_checks = true;
  u.script(offer_of("1.0.0"));
  ::testing::internal::CaptureStderr();
  auto running = u.start(/*user_initiated=*/false);
  ASSERT_TRUE(u.updater->wait_for_checks(1));

  // While the check itself runs ...
  for (int i = 0; i < 3; ++i) {
    auto refused = u.start(/*user_initiated=*/true);
    ASSERT_TRUE(refused->finish());
  }
  EXPECT_EQ(u.updater->check_count(), 1);
  EXPECT_TRUE(u.backend().boxes.empty());

  // ... and while its offer box is open.
  u.updater->release_checks();
  auto* box = u.next_box(0);
  ASSERT_NE(box, nullptr);
  for (int i = 0; i < 3; ++i) {
    auto refused = u.start(/*user_initiated=*/true);
    ASSERT_TRUE(refused->finish());
  }
  EXPECT_EQ(u.updater->check_count(), 1);
  EXPECT_EQ(u.backend().boxes.size(), 1u);
  EXPECT_TRUE(u.state().check_in_progress());

  u.backend().boxes[0].answer(false);
  ASSERT_TRUE(running->finish());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(u.state().check_in_progress());

  auto next = u.start(/*user_initiated=*/true);
  ASSERT_TRUE(next->finish());
  EXPECT_EQ(u.updater->check_count(), 2);
  ASSERT_EQ(u.backend().boxes.size(), 2u);
  EXPECT_EQ(u.backend().boxes[1].request.title, "Murravine is up to date");
}

TEST(BackgroundUpdateLoop, WaitsTwentySecondsThenSixHoursAfterEachCheck) {
  UpdateFixture u;
  u.updater->time = u.f.time;
  auto app = u.app();
  auto env = u.updater->env();
  FlowThread loop(u.backend(), [app, env] { background_update_loop(app, env, /*rounds=*/2); });
  ASSERT_TRUE(loop.finish());
  EXPECT_EQ(u.f.time->sleeps(), (std::vector<std::chrono::nanoseconds>{20s, 21'600s, 21'600s}));
  // Each check began after the pauses before it, never during one.
  EXPECT_EQ(u.updater->sleeps_seen_by_check, (std::vector<std::size_t>{1, 2}));
  EXPECT_TRUE(u.backend().boxes.empty());
}

}  // namespace
}  // namespace murravine::updater
