/*
 * Checks and parses an RFC 3339 date-time with a small cursor class. parse_rfc3339 reads the
 * fixed-width fields and separators in order, then the optional fraction and the offset. It
 * requires the input to end there, and only then checks the ranges, so a syntax error is always
 * reported before a range error.
 */
#include "platform/self_updater/rfc3339.h"

namespace murravine::self_updater {
namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Reads exactly count digits, with no sign: digits(4, "year") on "2024-" gives 2024 and leaves
  // the cursor on '-'.
  std::expected<int, std::string> digits(int count, const char* what) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
      if (pos_ >= text_.size()) {
        return std::unexpected(std::string("unexpected end of input in ") + what);
      }
      const char c = text_[pos_];
      if (c < '0' || c > '9') {
        return std::unexpected(std::string("expected a digit in ") + what + " at offset " +
                               std::to_string(pos_));
      }
      value = value * 10 + (c - '0');
      ++pos_;
    }
    return value;
  }

  // Consumes one character that must be one of choices; the error names what was wanted and its
  // offset.
  std::expected<void, std::string> literal(std::string_view choices, const char* what) {
    if (pos_ >= text_.size()) {
      return std::unexpected(std::string("unexpected end of input, expected ") + what);
    }
    if (choices.find(text_[pos_]) == std::string_view::npos) {
      return std::unexpected(std::string("expected ") + what + " at offset " +
                             std::to_string(pos_));
    }
    ++pos_;
    return {};
  }

  bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  bool done() const { return pos_ == text_.size(); }
  // Returning '\0' past the end lets the fraction loop stop without a separate bounds check.
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  void skip() { ++pos_; }
  std::size_t pos() const { return pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Only called after the month is known to be 1 to 12, which keeps the index in range.
  return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

std::unexpected<std::string> out_of_range(const char* what, int value) {
  return std::unexpected(std::string(what) + " out of range: " + std::to_string(value));
}

}  // namespace

std::expected<DateTime, std::string> parse_rfc3339(std::string_view text) {
  Reader r(text);
  DateTime dt;
// Each macro returns the helper's error from parse_rfc3339 itself, which a helper function could
// not do.
#define READ(field, n, what)                          \
  do {                                                \
    auto v = r.digits(n, what);                       \
    if (!v) return std::unexpected(v.error());        \
    field = *v;                                       \
  } while (0)
#define EXPECT(choices, what)                         \
  do {                                                \
    auto ok = r.literal(choices, what);               \
    if (!ok) return std::unexpected(ok.error());      \
  } while (0)

  READ(dt.year, 4, "year");
  EXPECT("-", "'-' after the year");
  READ(dt.month, 2, "month");
  EXPECT("-", "'-' after the month");
  READ(dt.day, 2, "day");
  EXPECT("Tt", "'T' between date and time");
  READ(dt.hour, 2, "hour");
  EXPECT(":", "':' after the hour");
  READ(dt.minute, 2, "minute");
  EXPECT(":", "':' after the minute");
  READ(dt.second, 2, "second");

  if (r.at('.')) {
    r.skip();
    const std::size_t start = r.pos();
    std::uint32_t nanos = 0;
    int scale = 0;
    while (r.peek() >= '0' && r.peek() <= '9') {
      // Digits after the ninth are still consumed but dropped, so precision stops at nanoseconds.
      if (scale < 9) {
        nanos = nanos * 10 + static_cast<std::uint32_t>(r.peek() - '0');
        ++scale;
      }
      r.skip();
    }
    if (r.pos() == start) {
      return std::unexpected("expected a digit in fraction of a second at offset " +
                             std::to_string(start));
    }
    // Scales to nanoseconds: ".5" reads 5 with scale 1 and becomes 500000000.
    for (; scale < 9; ++scale) nanos *= 10;
    dt.nanosecond = nanos;
  }

  if (r.at('Z') || r.at('z')) {
    r.skip();
  } else {
    // The sign is peeked before EXPECT consumes it: "-05:30" gives -330.
    const char sign = r.peek();
    EXPECT("+-", "'Z' or a UTC offset");
    int oh = 0, om = 0;
    READ(oh, 2, "offset hour");
    EXPECT(":", "':' in the UTC offset");
    READ(om, 2, "offset minute");
    if (oh > 23) return out_of_range("offset hour", oh);
    if (om > 59) return out_of_range("offset minute", om);
    dt.offset_minutes = (sign == '-' ? -1 : 1) * (oh * 60 + om);
  }
  if (!r.done()) {
    return std::unexpected("unexpected trailing characters at offset " + std::to_string(r.pos()));
  }
#undef READ
#undef EXPECT

  if (dt.month < 1 || dt.month > 12) return out_of_range("month", dt.month);
  // The day is checked against its month and year, so 2023-02-29 fails while 2024-02-29 passes.
  if (dt.day < 1 || dt.day > days_in_month(dt.year, dt.month)) return out_of_range("day", dt.day);
  if (dt.hour > 23) return out_of_range("hour", dt.hour);
  if (dt.minute > 59) return out_of_range("minute", dt.minute);
  // 60 is allowed for a leap second, without checking that one occurred at that time.
  if (dt.second > 60) return out_of_range("second", dt.second);
  return dt;
}

}  // namespace murravine::self_updater
