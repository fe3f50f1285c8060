// Running a program with its arguments as separate entries, its output read
// back through a pipe. pkexec itself is left out: it would ask for a password.
#include <gtest/gtest.h>

#include "platform/self_updater/privileged_runner.h"
#include "test_key.h"

namespace murravine::self_updater {
namespace {

TEST(PrivilegedRunner, ReturnsTheStatusAndTheStandardOutput) {
  const auto run = run_directly({"/bin/sh", "-c", "printf 'one line\\n'; echo error >&2; exit 3"});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.output, "one line\n");
}

TEST(PrivilegedRunner, ArgumentsArriveAsTheyAre) {
  const auto run = run_directly({"/usr/bin/printf", "[%s]", "a b", "$(touch x)", "'\"", "", "-rf"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "[a b][$(touch x)]['\"][][-rf]");
}

// More than a pipe holds: the program never blocks on its output.
TEST(PrivilegedRunner, ReadsOutputLargerThanAPipe) {
  const auto run = run_directly({"/bin/sh", "-c", "head -c 300000 /dev/zero; exit 0"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output.size(), 300000u);
}

TEST(PrivilegedRunner, NoStatusWithoutANormalExit) {
  EXPECT_EQ(run_directly({"/nonexistent/program"}).status, -1);
  EXPECT_EQ(run_directly({"/bin/sh", "-c", "kill -KILL $$"}).status, -1);
  EXPECT_EQ(run_directly({}).status, -1);
}

// The helper itself, as the user side runs it: a refusal is status 1 and
// nothing on standard output (which would name a bundle left aside).
TEST(PrivilegedRunner, HelperRefusalHasNoOutput) {
  const auto run = run_directly({test::testkey_helper().string(), "relative", "signature", "1.0.0"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "");
}

}  // namespace
}  // namespace murravine::self_updater
