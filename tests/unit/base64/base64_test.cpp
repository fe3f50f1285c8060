#include "platform/base64/base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "spelled_test_name.h"

namespace murravine::base64 {
namespace {

struct DecodeCase {
  std::string input;
  bool ok;
  std::string expected;  // decoded bytes, or the error text
};

class Base64Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Base64Decode, GivesBytesOrTheExactError) {
  const DecodeCase& c = GetParam();
  const auto result = decode(c.input);
  if (c.ok) {
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, c.expected);
  } else {
    ASSERT_FALSE(result.has_value()) << "decoded to " << *result;
    EXPECT_EQ(result.error(), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Base64Decode,
    ::testing::Values(
        // The test vectors of RFC 4648, section 10.
        DecodeCase{"", true, ""}, DecodeCase{"Zg==", true, "f"},
        DecodeCase{"Zm8=", true, "fo"}, DecodeCase{"Zm9v", true, "foo"},
        DecodeCase{"Zm9vYg==", true, "foob"}, DecodeCase{"Zm9vYmE=", true, "fooba"},
        DecodeCase{"Zm9vYmFy", true, "foobar"},
        DecodeCase{"+/+/", true, "\xfb\xff\xbf"},
        // Bytes outside the alphabet: the byte's value and its index.
        DecodeCase{"Zm9.", false, "Invalid symbol 46, offset 3."},
        DecodeCase{"-_8=", false, "Invalid symbol 45, offset 0."},
        DecodeCase{"Zm9v\nYmFy", false, "Invalid symbol 10, offset 4."},
        DecodeCase{" Zm9v", false, "Invalid symbol 32, offset 0."},
        DecodeCase{"Zm9\xc3\xa9", false, "Invalid symbol 195, offset 3."},
        // "=" followed by more symbols is a misplaced "=".
        DecodeCase{"Zg=a", false, "Invalid symbol 61, offset 2."},
        DecodeCase{"Zg==Zm9v", false, "Invalid symbol 61, offset 2."},
        // Bits left over in the last symbol must be zero.
        DecodeCase{"Zh==", false, "Invalid last symbol 104, offset 1."},
        DecodeCase{"Zm9=", false, "Invalid last symbol 57, offset 2."},
        // One symbol alone cannot hold a byte.
        DecodeCase{"Z", false, "Invalid input length: 1"},
        DecodeCase{"Zm9vY", false, "Invalid input length: 5"},
        DecodeCase{"Zm9vY===", false, "Invalid input length: 5"},
        // Missing, excess or lone padding.
        DecodeCase{"Zg", false, "Invalid padding"},
        DecodeCase{"Zm8", false, "Invalid padding"},
        DecodeCase{"Zg=", false, "Invalid padding"},
        DecodeCase{"Zg===", false, "Invalid padding"},
        DecodeCase{"Zm9v=", false, "Invalid padding"},
        DecodeCase{"====", false, "Invalid padding"},
        DecodeCase{"=", false, "Invalid padding"}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) {
      return ::murravine::test::spelled_test_name(info.param.input);
    });

TEST(Base64, RoundTripsEveryLengthAndByte) {
  std::mt19937 rng(7);
  for (std::size_t len = 0; len < 200; ++len) {
    std::string bytes(len, '\0');
    for (auto& b : bytes) b = static_cast<char>(rng() & 0xff);
    const std::string text = encode(bytes);
    EXPECT_EQ(text.size() % 4, 0u);
    const auto back = decode(text);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, bytes) << "length " << len;
  }
}

// The update key setting: a 114-byte key file is 152 symbols with no padding.
TEST(Base64, KeyFileLengthNeedsNoPadding) {
  const std::string key_file(114, 'k');
  const std::string text = encode(key_file);
  EXPECT_EQ(text.size(), 152u);
  EXPECT_EQ(text.find('='), std::string::npos);
  EXPECT_EQ(decode(text).value(), key_file);
}

}  // namespace
}  // namespace murravine::base64
