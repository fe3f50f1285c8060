/*
 * Tests parse_rfc3339, which reads a full date-time with a required 'T' and time zone into numeric
 * fields. On failure it returns an exact error text naming the part that failed, and for syntax
 * errors the byte offset where reading stopped.
 */
#include "platform/self_updater/rfc3339.h"

#include <gtest/gtest.h>

namespace murravine::self_updater {
namespace {

TEST(Rfc3339, ReadsTheParts) {
  // ".25" becomes 250,000,000 ns, scaled to nine digits. The offset -02:30 becomes -(2*60+30) =
  // -150 minutes.
  const auto t = parse_rfc3339("2024-05-01T12:30:45.25-02:30");
  ASSERT_TRUE(t.has_value()) << t.error();
  EXPECT_EQ(t->year, 2024);
  EXPECT_EQ(t->month, 5);
  EXPECT_EQ(t->day, 1);
  EXPECT_EQ(t->hour, 12);
  EXPECT_EQ(t->minute, 30);
  EXPECT_EQ(t->second, 45);
  EXPECT_EQ(t->nanosecond, 250'000'000u);
  EXPECT_EQ(t->offset_minutes, -150);
}

TEST(Rfc3339, AcceptsTheValidForms) {
  // A lower-case t and z are accepted, as are second 60, more than nine fraction digits, year
  // 0001, and the largest offset, +23:59.
  for (const char* text :
       {"2024-05-01T12:30:45Z", "2024-05-01t12:30:45z", "2024-05-01T12:30:45+00:00",
        "2000-02-29T00:00:00Z", "2024-12-31T23:59:60Z", "2024-05-01T12:30:45.123456789123Z",
        "0001-01-01T00:00:00+23:59"}) {
    const auto t = parse_rfc3339(text);
    EXPECT_TRUE(t.has_value()) << text << ": " << t.error();
  }
}

TEST(Rfc3339, RefusesWithAReason) {
  // 1900 is no leap year, being divisible by 100 but not by 400, while 2000 above is one. Offsets
  // count bytes from zero, e.g. the space at 10. Range failures give the value instead of an
  // offset.
  const std::pair<const char*, const char*> cases[] = {
      {"", "unexpected end of input in year"},
      {"2024-05-01", "unexpected end of input, expected 'T' between date and time"},
      {"2024-05-01 12:30:45Z", "expected 'T' between date and time at offset 10"},
      {"2024-5-01T12:30:45Z", "expected a digit in month at offset 6"},
      {"2024-00-01T12:30:45Z", "month out of range: 0"},
      {"2024-04-31T12:30:45Z", "day out of range: 31"},
      {"1900-02-29T12:30:45Z", "day out of range: 29"},
      {"2024-05-01T24:00:00Z", "hour out of range: 24"},
      {"2024-05-01T12:60:00Z", "minute out of range: 60"},
      {"2024-05-01T12:30:61Z", "second out of range: 61"},
      {"2024-05-01T12:30:45.Z", "expected a digit in fraction of a second at offset 20"},
      {"2024-05-01T12:30:45+0200", "expected ':' in the UTC offset at offset 22"},
      {"2024-05-01T12:30:45+24:00", "offset hour out of range: 24"},
      {"2024-05-01T12:30:45Zjunk", "unexpected trailing characters at offset 20"},
  };
  for (const auto& [text, error] : cases) {
    const auto t = parse_rfc3339(text);
    ASSERT_FALSE(t.has_value()) << text;
    EXPECT_EQ(t.error(), error) << text;
  }
}

}  // namespace
}  // namespace murravine::self_updater
