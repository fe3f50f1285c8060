/*
 * Tests diagnostic_line, which writes its text to standard error as one line behind the prefix
 * "[desktop] ", and checks that lines written from many threads at once each stay whole.
 */
#include "platform/core/diagnostics.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace murravine::platform {
namespace {

TEST(Diagnostics, WritesOnePrefixedLine) {
  ::testing::internal::CaptureStderr();
  diagnostic_line("update check failed: no route");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[desktop] update check failed: no route\n");
}

TEST(Diagnostics, LinesFromManyThreadsNeverInterleave) {
  ::testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      // Each thread writes 50 lines of 200 copies of its own letter, so any interleaving would
      // show up as a line of the wrong length or of mixed letters.
      for (int i = 0; i < 50; ++i) diagnostic_line(std::string(200, static_cast<char>('a' + t)));
    });
  for (auto& t : threads) t.join();
  std::string out = ::testing::internal::GetCapturedStderr();
  std::size_t lines = 0;
  for (std::size_t pos = 0; pos < out.size();) {
    std::size_t end = out.find('\n', pos);
    ASSERT_NE(end, std::string::npos);
    std::string line = out.substr(pos, end - pos);
    // Ten prefix characters plus 200 letters give 210.
    ASSERT_EQ(line.size(), 210u);
    EXPECT_EQ(line.substr(0, 10), "[desktop] ");
    EXPECT_EQ(line.find_first_not_of(line[10], 10), std::string::npos) << "mixed line";
    pos = end + 1;
    ++lines;
  }
  // Eight threads times 50 lines give 400.
  EXPECT_EQ(lines, 400u);
}

}  // namespace
}  // namespace murravine::platform
