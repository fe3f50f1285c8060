// The reload of window "main" after a checkout done in the browser, driven
// by focus events and the fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "shell/checkout_refresh.h"

namespace murravine::shell {
namespace {

using namespace std::chrono_literals;
using testing::AppFixture;
using testing::MemoryBackend;

// A reload is made by evaluating this script in window "main", so each reload adds exactly one
// entry to the window's scripts.
const std::vector<std::string> kOneReload{"window.location.reload()"};
const std::vector<std::string> kNoReload{};

// The application on the main thread, with helpers that play the user.
struct Checkout {
  AppFixture& f;
  MemoryBackend& backend;

  // Reads the CheckoutRefresh state the application keeps between events, so tests can inspect the
  // stamp and the recorded focus loss directly.
  CheckoutRefresh& state() { return f.handle().state<CheckoutRefresh>(); }
  // A payment page leaves the window and stamps the checkout time.
  void stamp() { ASSERT_FALSE(backend.fire_navigation(f.main_id(), "https://checkout.payvela.io/c/pay/cs_1")); }
  // One loss and one regain of focus with the fake clock moved by d in between, so the measured
  // absence is exactly d.
  void away(std::chrono::nanoseconds d) {
    backend.fire_focus(f.main_id(), false);
    f.time->advance(d);
    backend.fire_focus(f.main_id(), true);
  }
  const std::vector<std::string>& scripts() { return f.main().scripts; }
};

// Each call builds a fresh application and runs body on the main thread after setup, so no stamp
// or loss carries over between calls.
void with_checkout(const std::function<void(Checkout&)>& body) {
  AppFixture f;
  f.build();
  f.run([&](MemoryBackend& backend) {
    Checkout c{f, backend};
    body(c);
  });
}

// 19.999 s is under the 20 s threshold: no reload, the stamp survives and the loss is cleared. Ten
// minutes later the stamp is still young enough, so a 20 s absence reloads and consumes it.
TEST(CheckoutRefresh, AShortAbsenceKeepsTheStampForALaterLongerOne) {
  with_checkout([](Checkout& c) {
    c.stamp();
    auto stamped_at = c.state().checkout_opened_at();
    c.away(19'999ms);
    EXPECT_EQ(c.scripts(), kNoReload);
    EXPECT_EQ(c.state().checkout_opened_at(), stamped_at);
    EXPECT_FALSE(c.state().blurred_at().has_value());
    c.f.time->advance(10min);
    c.away(20s);
    EXPECT_EQ(c.scripts(), kOneReload);
    EXPECT_FALSE(c.state().checkout_opened_at().has_value());
  });
}

struct Timing {
  // The absence length is set in `away`.
  std::chrono::nanoseconds before_leaving;  // time from the stamp to the loss of focus
  std::chrono::nanoseconds away;
  bool reloads;
  bool stamp_left;
};

// The stamp's age is taken at the return, not at the loss. Case four leaves at 7180 s and returns
// at 7200 s, which is still accepted. Case five returns at 7200 s plus 1 ns, so the stamp is
// dropped even though the loss came earlier. Once the stamp is too old it is cleared whether or
// not the absence was long enough, as with 3 h away.
TEST(CheckoutRefresh, ReloadsOnlyAfterTwentySecondsAwayWithinTwoHoursOfTheStamp) {
  const Timing cases[] = {
      {0s, 20s, true, false},
      {0s, 20s - 1ns, false, true},
      {0s, 3h, false, false},
      {7200s - 20s, 20s, true, false},        // exactly 7200 s old: still reloads
      {7200s - 20s, 20s + 1ns, false, false},  // 7200 s and 1 ns old: dropped
      {7200s, 20s, false, false},
      {1h, 1h, true, false},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(::testing::Message() << "before " << t.before_leaving.count() << " ns, away "
                                      << t.away.count() << " ns");
    with_checkout([&](Checkout& c) {
      c.stamp();
      c.f.time->advance(t.before_leaving);
      c.away(t.away);
      EXPECT_EQ(c.scripts(), t.reloads ? kOneReload : kNoReload);
      EXPECT_EQ(c.state().checkout_opened_at().has_value(), t.stamp_left);
      // Every return clears the recorded loss, whether or not it reloaded.
      EXPECT_FALSE(c.state().blurred_at().has_value());
    });
  }
}

// The second loss, 15 s in, must not move blurred_at. The return 20 s after the first loss
// therefore reloads; had the second loss counted, the absence would be only 5 s.
TEST(CheckoutRefresh, TheFirstLossOfFocusCounts) {
  with_checkout([](Checkout& c) {
    c.stamp();
    c.backend.fire_focus(c.f.main_id(), false);
    auto first_loss = c.f.time->now();
    c.f.time->advance(15s);
    c.backend.fire_focus(c.f.main_id(), false);
    EXPECT_EQ(c.state().blurred_at(), first_loss);
    c.f.time->advance(5s);
    c.backend.fire_focus(c.f.main_id(), true);
    EXPECT_EQ(c.scripts(), kOneReload);
  });
}

// A stamp with no recorded loss is left alone: even an hour later, a gain of focus neither reloads
// nor clears it.
TEST(CheckoutRefresh, AFocusGainWithoutARecordedLossDoesNothing) {
  with_checkout([](Checkout& c) {
    c.stamp();
    c.f.time->advance(1h);
    c.backend.fire_focus(c.f.main_id(), true);
    EXPECT_EQ(c.scripts(), kNoReload);
    EXPECT_TRUE(c.state().checkout_opened_at().has_value());
  });
}

// Without a stamp, a loss is still recorded, and the return only clears it.
TEST(CheckoutRefresh, AReturnWithoutAStampOnlyClearsTheLoss) {
  with_checkout([](Checkout& c) {
    c.backend.fire_focus(c.f.main_id(), false);
    EXPECT_TRUE(c.state().blurred_at().has_value());
    c.f.time->advance(1min);
    c.backend.fire_focus(c.f.main_id(), true);
    EXPECT_FALSE(c.state().blurred_at().has_value());
    EXPECT_EQ(c.scripts(), kNoReload);
  });
}

// The label "main-2" is not "main". Its focus events record no loss, reload no window and leave
// the stamp in place.
TEST(CheckoutRefresh, FocusOfAnotherWindowIsIgnored) {
  with_checkout([](Checkout& c) {
    platform::WindowConfig config;
    config.label = "main-2";
    ASSERT_TRUE(c.f.handle().create_window(config).has_value());
    auto other = *c.backend.id_of("main-2");
    c.stamp();
    c.backend.fire_focus(other, false);
    EXPECT_FALSE(c.state().blurred_at().has_value());
    c.f.time->advance(1min);
    c.backend.fire_focus(other, true);
    EXPECT_EQ(c.scripts(), kNoReload);
    EXPECT_TRUE(c.backend.find("main-2")->scripts.empty());
    EXPECT_TRUE(c.state().checkout_opened_at().has_value());
  });
}

// One stamp gives at most one reload; later absences, even 3 h long, do nothing until a new stamp
// arms it again.
TEST(CheckoutRefresh, OneStampReloadsOnce) {
  with_checkout([](Checkout& c) {
    c.stamp();
    c.away(25s);
    c.away(25s);
    c.away(3h);
    EXPECT_EQ(c.scripts(), kOneReload);
    // A new checkout earns a new reload.
    c.stamp();
    c.away(25s);
    EXPECT_EQ(c.scripts(), (std::vector<std::string>{"window.location.reload()", "window.location.reload()"}));
  });
}

// The failed eval writes nothing and is tried exactly once. The stamp is still consumed, so a
// later return does not retry the reload.
TEST(CheckoutRefresh, AFailedReloadIsIgnoredAndTheStampIsConsumed) {
  with_checkout([](Checkout& c) {
    c.backend.fail_eval = "no page";
    c.stamp();
    ::testing::internal::CaptureStderr();
    c.away(30s);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(std::count(c.backend.log.begin(), c.backend.log.end(), "eval window.location.reload()"), 1);
    EXPECT_FALSE(c.state().checkout_opened_at().has_value());
  });
}

}  // namespace
}  // namespace murravine::shell
