/*
 * Tests SharedRuntime::block_on, which runs a callable on one of the runtime's worker threads and
 * hands its return value back to the caller, who waits for it.
 */
#include "platform/core/shared_runtime.h"

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <thread>
#include <vector>

namespace murravine::platform {
namespace {

TEST(SharedRuntime, BlockOnReturnsTheTaskResultFromAWorker) {
  SharedRuntime runtime(2);
  auto caller = std::this_thread::get_id();
  // The task returns its own thread id, so the test can show that it did not run on the calling
  // thread.
  auto [value, worker] = runtime.block_on([] { return std::pair{42, std::this_thread::get_id()}; });
  EXPECT_EQ(value, 42);
  EXPECT_NE(worker, caller);
}

TEST(SharedRuntime, CarriesExpectedResults) {
  SharedRuntime runtime(1);
  auto ok = runtime.block_on([]() -> std::expected<int, std::string> { return 1; });
  // A std::expected result, error included, reaches the caller unchanged.
  auto bad = runtime.block_on([]() -> std::expected<int, std::string> { return std::unexpected("no"); });
  EXPECT_EQ(ok.value(), 1);
  EXPECT_EQ(bad.error(), "no");
}

TEST(SharedRuntime, ManyCallersAreServedByFewWorkers) {
  SharedRuntime runtime(2);
  std::vector<std::thread> callers;
  std::vector<int> results(16);
  for (int i = 0; i < 16; ++i)
    callers.emplace_back([&, i] { results[i] = runtime.block_on([i] { return i * i; }); });
  for (auto& t : callers) t.join();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(results[i], i * i);
}

}  // namespace
}  // namespace murravine::platform
