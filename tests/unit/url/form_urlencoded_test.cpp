// The form-urlencoded reader and writer that sign-in links go through.
#include <gtest/gtest.h>

#include <string>

#include "platform/url/url.h"

namespace {

using murravine::url::form_urlencoded_byte_serialize;
using murravine::url::form_urlencoded_parse;
using murravine::url::form_urlencoded_serialize;
using murravine::url::FormPairs;

struct ParseCase {
  const char* name;
  std::string input;
  FormPairs expected;
};

class FormParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(FormParse, Pairs) {
  EXPECT_EQ(form_urlencoded_parse(GetParam().input), GetParam().expected);
}

const std::string kReplacement = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Cases, FormParse,
    ::testing::Values(
        ParseCase{"empty", "", {}},
        ParseCase{"empty_pieces_skipped", "&&a=1&&", {{"a", "1"}}},
        ParseCase{"split_at_first_equals",
                  "code=a=b&x==",
                  {{"code", "a=b"}, {"x", "="}}},
        ParseCase{"piece_without_equals_has_empty_value",
                  "error&code=",
                  {{"error", ""}, {"code", ""}}},
        ParseCase{"empty_name", "=v", {{"", "v"}}},
        ParseCase{"duplicates_kept_in_order",
                  "code=1&code=2",
                  {{"code", "1"}, {"code", "2"}}},
        ParseCase{"plus_is_space_but_encoded_plus_is_plus",
                  "a+b=c+d&e=%2B",
                  {{"a b", "c d"}, {"e", "+"}}},
        ParseCase{"percent_decoding", "code=%41bc%2d_", {{"code", "Abc-_"}}},
        ParseCase{"bad_escapes_kept", "a=%zz%4&b=%", {{"a", "%zz%4"}, {"b", "%"}}},
        ParseCase{"utf8_decoded", "n=%C3%A9t%C3%A9", {{"n", "\xC3\xA9t\xC3\xA9"}}},
        ParseCase{"invalid_utf8_after_decoding_is_replaced",
                  "a=%E2%82&b=%FF%FE",
                  {{"a", kReplacement}, {"b", kReplacement + kReplacement}}},
        ParseCase{"raw_invalid_utf8_is_replaced", "a=\xC3", {{"a", kReplacement}}},
        ParseCase{"nul_decoded", "a=%00", {{"a", std::string("\0", 1)}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormSerialize, KeepsOnlyTheSafeBytes) {
  EXPECT_EQ(form_urlencoded_byte_serialize("abc-123_X"), "abc-123_X");
  EXPECT_EQ(form_urlencoded_byte_serialize("/journal"), "%2Fjournal");
  EXPECT_EQ(form_urlencoded_byte_serialize("a b+c"), "a+b%2Bc");
  EXPECT_EQ(form_urlencoded_byte_serialize("*-._~!'()"), "*-._%7E%21%27%28%29");
  EXPECT_EQ(form_urlencoded_byte_serialize("\xC3\xA9"), "%C3%A9");
  EXPECT_EQ(form_urlencoded_byte_serialize(std::string("\0\x7F", 2)), "%00%7F");
  EXPECT_EQ(form_urlencoded_byte_serialize("&=%#?"), "%26%3D%25%23%3F");
}

TEST(FormSerialize, PairsJoinedWithAmpersand) {
  EXPECT_EQ(form_urlencoded_serialize({}), "");
  EXPECT_EQ(form_urlencoded_serialize({{"code", "abc"}, {"next", "/journal"}}),
            "code=abc&next=%2Fjournal");
  EXPECT_EQ(form_urlencoded_serialize({{"", ""}}), "=");
}

TEST(FormRoundTrip, EveryByteValueSurvivesSerializeThenParse) {
  // All ASCII bytes plus a multi-byte character, in names and values.
  std::string all;
  for (int c = 0; c < 0x80; ++c) all.push_back(static_cast<char>(c));
  all += "\xE2\x82\xAC";
  const FormPairs pairs = {{all, all}, {"", "x"}, {"k", ""}};
  EXPECT_EQ(form_urlencoded_parse(form_urlencoded_serialize(pairs)), pairs);
}

}  // namespace
