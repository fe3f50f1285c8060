/*
 * Runs small callables on new threads and checks, from inside each thread, the stack size and name
 * that pthread reports for it. run_on_thread returns either the callable's value or an error text,
 * so a refused stack size becomes a value to inspect. The detached case waits on a promise because
 * it has no handle to join.
 */
#include "platform/core/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <future>
#include <string>

namespace murravine::platform {
namespace {

std::size_t own_stack_size() {
  pthread_attr_t attr;
  pthread_getattr_np(pthread_self(), &attr);
  std::size_t size = 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

// The zeroed buffer keeps the name NUL-terminated even if nothing is written into it.
std::string own_name() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

TEST(Thread, RunsWithTheRequestedStackAndAShortenedName) {
  std::size_t stack = 0;
  std::string name;
  // The 32-byte name is cut to its first 15 bytes, "generated quarn", and 8u << 20 asks for 8 MiB,
  // which is 8388608 bytes.
  auto result = run_on_thread<int>({"generated quarn context creation", 8u << 20}, [&] {
    stack = own_stack_size();
    name = own_name();
    return 5;
  });
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, 5);
  EXPECT_GE(stack, 8u << 20);
  EXPECT_EQ(name, "generated quarn");  // the kernel keeps 15 bytes
}

TEST(Thread, AnImpossibleStackSizeIsReportedNotFatal) {
  // Smaller than PTHREAD_STACK_MIN: pthread refuses it.
  auto result = run_on_thread<int>({std::nullopt, 1}, [] { return 1; });
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().find("os error"), std::string::npos) << result.error();
}

TEST(Thread, JoinableThreadKeepsItsFullName) {
  auto thread = spawn_joinable({"generated quarn context creation", std::nullopt}, [] {});
  ASSERT_TRUE(thread.has_value());
  EXPECT_EQ(*thread->options().name, "generated quarn context creation");
  thread->join();
}

TEST(Thread, DetachedThreadRuns) {
  std::promise<int> done;
  auto future = done.get_future();
  ASSERT_TRUE(spawn_detached({}, [&done] { done.set_value(3); }).has_value());
  EXPECT_EQ(future.get(), 3);
}

}  // namespace
}  // namespace murravine::platform
