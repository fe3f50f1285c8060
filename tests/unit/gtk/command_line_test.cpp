#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gtk/command_line.h"

namespace murravine::platform::gtk {
namespace {

using Args = std::vector<std::string>;
using namespace std::string_literals;

TEST(SplitCommandLine, NulEndedArgumentsKeepEveryByte) {
  const std::vector<std::pair<std::string, Args>> cases = {
      {""s, {}},
      {"murravine\0"s, {"murravine"}},
      {"murravine\0murravine://auth-callback?code=a%20b&x=1 2\0"s,
       {"murravine", "murravine://auth-callback?code=a%20b&x=1 2"}},
      {"a\0\0b\0"s, {"a", "", "b"}},
      // The kernel cuts a very long command line without its last NUL.
      {"a\0bc"s, {"a", "bc"}},
  };
  for (const auto& [raw, args] : cases) EXPECT_EQ(split_command_line(raw), args);
}

TEST(ProcessArguments, ReadsThisProcesssOwnCommandLine) {
  Args args = process_arguments("fallback");
  ASSERT_FALSE(args.empty());
  // gtest passes no arguments unless asked; the program name is ours.
  EXPECT_NE(args[0].find("gtk_test"), std::string::npos) << args[0];
}

}  // namespace
}  // namespace murravine::platform::gtk
