#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/gtk/task_queue.h"

namespace murravine::platform::gtk {
namespace {

using Push = TaskQueue::Push;

TEST(TaskQueue, OneWakeUpPerBatchAndTasksInOrder) {
  TaskQueue queue;
  std::vector<int> ran;
  EXPECT_EQ(queue.push([&] { ran.push_back(1); }), Push::queued_wake);
  EXPECT_EQ(queue.push([&] { ran.push_back(2); }), Push::queued);
  EXPECT_EQ(queue.push([&] { ran.push_back(3); }), Push::queued);
  for (auto& task : queue.take_all()) task();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  // The batch is taken: the next task needs a wake-up of its own.
  EXPECT_EQ(queue.push([&] { ran.push_back(4); }), Push::queued_wake);
  auto rest = queue.take_all();
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_TRUE(queue.take_all().empty());
}

TEST(TaskQueue, ClosingRejectsLaterTasksAndDropsQueuedOnes) {
  TaskQueue queue;
  auto witness = std::make_shared<int>(0);
  std::weak_ptr<int> alive = witness;
  bool ran = false;
  ASSERT_EQ(queue.push([witness = std::move(witness), &ran] { ran = true; }), Push::queued_wake);
  queue.close();
  EXPECT_TRUE(queue.closed());
  // Dropped unrun, and destroyed: whoever waits for it learns it never runs.
  EXPECT_TRUE(alive.expired());
  EXPECT_TRUE(queue.take_all().empty());
  EXPECT_EQ(queue.push([&] { ran = true; }), Push::rejected);
  EXPECT_FALSE(ran);
}

TEST(TaskQueue, TasksFromManyThreadsRunExactlyOnce) {
  constexpr int kThreads = 8;
  constexpr int kEach = 2000;
  TaskQueue queue;
  std::atomic<int> wakes{0};
  std::vector<int> counts(kThreads, 0);  // touched only by the "main thread" below
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        if (queue.push([&counts, t] { ++counts[t]; }) == Push::queued_wake) ++wakes;
    });
  // The main thread drains while the others push.
  std::size_t drained = 0;
  while (drained < std::size_t{kThreads} * kEach)
    for (auto& task : queue.take_all()) {
      task();
      ++drained;
    }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(counts[t], kEach) << t;
  EXPECT_TRUE(queue.take_all().empty());
  EXPECT_GE(wakes.load(), 1);
}

}  // namespace
}  // namespace murravine::platform::gtk
