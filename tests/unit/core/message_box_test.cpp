#include "platform/components/message_box.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>

#include "context/record.h"
#include "memory_backend.h"

namespace murravine::platform {
namespace {

using testing::MemoryBackend;

struct Fixture {
  MemoryBackend* backend = nullptr;

  ShellApp build() {
    auto owned = std::make_unique<MemoryBackend>();
    backend = owned.get();
    ShellBuilder b;
    b.component(std::make_unique<MessageBox>());
    auto app = std::move(b).build(context::build_app_context(context::built_in_assets()), std::move(owned));
    EXPECT_TRUE(app.has_value()) << app.error();
    return std::move(*app);
  }
};

// Another thread waits for the answer that the main thread's box gets.
TEST(MessageBox, ABlockingBoxOffTheMainThreadWaitsForTheAnswer) {
  for (bool answer : {true, false}) {
    Fixture f;
    ShellApp app = f.build();
    ShellHandle handle = app.handle();
    std::optional<bool> got;
    std::thread worker;
    f.backend->set_script([&](MemoryBackend& backend) {
      worker = std::thread([&] {
        got = handle.component<MessageBox>().message("Install?").buttons("Yes", "No").blocking_show();
      });
      if (backend.pump_until([&] { return !backend.boxes.empty(); })) {
        EXPECT_FALSE(got.has_value());  // still waiting
        backend.boxes.front().answer(answer);
      } else {
        ADD_FAILURE() << "the box was never presented";
      }
      backend.quit(0);
    });
    app.run_return([](const ShellHandle&, const ShellEvent&) {});
    worker.join();
    EXPECT_EQ(got, answer);
  }
}

// The main thread presents the boxes: a blocking one asked for there could
// never be answered, so the process ends at once and says why instead of
// hanging with no window responding.
TEST(MessageBoxDeathTest, ABlockingBoxOnTheMainThreadEndsTheProcessWithTheReason) {
  // The application runs threads of its own: the child starts afresh rather
  // than forking them mid-flight.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Fixture f;
  ShellApp app = f.build();
  ShellHandle handle = app.handle();
  f.backend->set_script([&](MemoryBackend& backend) {
    (void)handle.component<MessageBox>().message("Install?").title("Update").blocking_show();
    backend.quit(0);
  });
  EXPECT_DEATH(app.run_return([](const ShellHandle&, const ShellEvent&) {}),
               "A blocking message box \\(\"Update\"\\) was asked for on the main thread.*"
               "wait for its own answer forever");
}

}  // namespace
}  // namespace murravine::platform
