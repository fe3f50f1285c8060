// Reads an RFC 3339 date-time ("2024-05-01T12:30:00Z", "2024-05-01T12:30:00.5+02:00").
//
// The manifest's "pub_date" must have this form; its value is not used
// otherwise. Accepted: "T" or "t" between date and time, "Z" or "z" or a
// numeric offset, an optional fraction of any length, second 60 (a leap
// second). Ranges are checked, days against the month and leap years.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace murravine::self_updater {

struct DateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::uint32_t nanosecond = 0;
  int offset_minutes = 0;  // east of UTC
};

// The error says what is wrong, e.g. "month out of range: 13".
std::expected<DateTime, std::string> parse_rfc3339(std::string_view text);

}  // namespace murravine::self_updater
