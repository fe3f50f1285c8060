#include "platform/core/inherited_children.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace murravine::platform {
namespace {

bool is_child(pid_t pid) {
  const auto children = current_children();
  return std::ranges::find(children, pid) != children.end();
}

// True once `pid` is no longer our child, ended and collected. WNOWAIT: the
// question itself must not collect it.
bool collected(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0 &&
         errno == ECHILD;
}

// A child that ends when `release` is closed, and says so on `report`
// first: a child that was killed instead never writes.
pid_t child_until_released(int release, int report) {
  const pid_t pid = fork();
  if (pid == 0) {
    // Only its own two ends: a write end kept open here would keep another
    // child's release from ever being seen.
    for (int fd = 3; fd < 256; ++fd) {
      if (fd != release && fd != report) close(fd);
    }
    char c;
    while (read(release, &c, 1) > 0) {
    }
    (void)!write(report, "e", 1);
    _exit(0);
  }
  return pid;
}

TEST(InheritedChildren, ListsEndedAndRunningChildren) {
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  int release[2];
  ASSERT_EQ(pipe(release), 0);
  const pid_t running = fork();
  if (running == 0) {
    close(release[1]);
    char c;
    (void)!read(release[0], &c, 1);
    _exit(0);
  }
  close(release[0]);
  EXPECT_TRUE(is_child(ended));  // a zombie until collected
  EXPECT_TRUE(is_child(running));
  close(release[1]);
  reap_all({ended, running});
  EXPECT_TRUE(collected(ended));
  EXPECT_TRUE(collected(running));
  EXPECT_FALSE(is_child(ended));
  EXPECT_FALSE(is_child(running));
}

// A child that lives long does not hold up the others, and nobody is
// signalled: each child ends when it chooses to.
TEST(InheritedChildren, CollectsEachAsItEndsWithoutSignals) {
  int first[2], second[2], report[2];
  ASSERT_EQ(pipe(first), 0);
  ASSERT_EQ(pipe(second), 0);
  ASSERT_EQ(pipe(report), 0);
  const pid_t slow = child_until_released(first[0], report[1]);
  const pid_t quick = child_until_released(second[0], report[1]);
  close(first[0]);
  close(second[0]);
  close(report[1]);

  std::thread reaper([=] { reap_all({slow, quick}); });
  close(second[1]);  // `quick` ends while `slow` still runs
  char c = 0;
  ASSERT_EQ(read(report[0], &c, 1), 1);
  // Once `quick` has ended, it must be collected while `slow` still runs.
  // The reaper's progress is only observable from here by asking the kernel.
  while (!collected(quick)) std::this_thread::yield();
  EXPECT_TRUE(is_child(slow));
  close(first[1]);
  reaper.join();
  EXPECT_TRUE(collected(slow));
  // Both wrote their report: neither was killed.
  ASSERT_EQ(read(report[0], &c, 1), 1);
  close(report[0]);
}

}  // namespace
}  // namespace murravine::platform
