/*
 * Parses, prints and orders semantic versions. Version::parse moves one position through the text:
 * read_number takes major, minor and patch with a dot between them, read_identifiers takes the
 * pre-release after '-' up to '+' and then the build after '+', and any character left over fails
 * the parse. Identifiers are kept as text, so to_string joins back the identifiers that were read.
 * The ordering compares the three numbers, then whether a pre-release exists, then the pre-release
 * and build lists item by item through compare_identifier.
 */
#include "platform/semver/version.h"

#include <algorithm>
#include <limits>

namespace murravine::semver {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only ASCII letters, digits and '-'; read_identifiers checks for the '.' separator and the stop
// character before it calls this.
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         c == '-';
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), is_digit);
}

// Printable ASCII is quoted and anything else is shown as two hex digits, so a tab becomes "byte
// 0x09" and error messages stay readable.
std::string describe(char c) {
  if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f) {
    return std::string("'") + c + "'";
  }
  static constexpr char hex[] = "0123456789abcdef";
  const auto u = static_cast<unsigned char>(c);
  return std::string("byte 0x") + hex[u >> 4] + hex[u & 0xf];
}

// Reads one numeric core part at `pos`, stopping at the first non-digit.
std::expected<std::uint64_t, std::string> read_number(std::string_view text,
                                                      std::size_t& pos,
                                                      const char* what) {
  if (pos >= text.size()) {
    return std::unexpected(std::string("unexpected end of input while parsing ") + what);
  }
  if (!is_digit(text[pos])) {
    return std::unexpected("unexpected character " + describe(text[pos]) + " in " + what);
  }
  const std::size_t start = pos;
  std::uint64_t value = 0;
  while (pos < text.size() && is_digit(text[pos])) {
    const std::uint64_t digit = static_cast<std::uint64_t>(text[pos] - '0');
    // Tested before the multiply, so the value never wraps: with value 1844674407370955161, digit
    // 5 passes and gives the maximum, while digit 6 exceeds (max - 6) / 10 = 1844674407370955160
    // and fails.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      return std::unexpected(std::string("value of ") + what + " exceeds 18446744073709551615");
    }
    value = value * 10 + digit;
    ++pos;
  }
  // Checked only after the whole run of digits has been read: "0" is allowed, "01" is refused.
  if (pos - start > 1 && text[start] == '0') {
    return std::unexpected(std::string("invalid leading zero in ") + what);
  }
  return value;
}

// Reads dot-separated identifiers up to `stop` (or the end).
std::expected<std::vector<std::string>, std::string> read_identifiers(
    std::string_view text, std::size_t& pos, char stop, bool numeric_leading_zero_ok,
    const char* what) {
  std::vector<std::string> out;
  std::size_t start = pos;
  for (;;) {
    // The stop character is not consumed, so pos stays on the '+' that Version::parse looks for
    // next.
    const bool at_end = pos == text.size() || text[pos] == stop;
    if (at_end || text[pos] == '.') {
      const std::string_view ident = text.substr(start, pos - start);
      if (ident.empty()) {
        return std::unexpected(std::string("empty identifier in ") + what);
      }
      // Only purely numeric identifiers are tested: "alpha01" passes, while "01" is refused in a
      // pre-release but allowed in build metadata.
      if (!numeric_leading_zero_ok && all_digits(ident) && ident.size() > 1 &&
          ident[0] == '0') {
        return std::unexpected(std::string("invalid leading zero in ") + what +
                               " identifier");
      }
      out.emplace_back(ident);
      if (at_end) return out;
      // Skips the dot; a trailing dot, as in "1.2.3-a.", then ends on an empty identifier and
      // fails.
      start = ++pos;
      continue;
    }
    if (!is_identifier_char(text[pos])) {
      return std::unexpected("unexpected character " + describe(text[pos]) + " in " + what);
    }
    ++pos;
  }
}

// Orders two identifiers: numeric ones by value and below alphanumeric ones,
// alphanumeric ones by their ASCII bytes. Build identifiers may carry leading
// zeros ("01"); equal values are then told apart by their text so that the
// order never calls two different versions equal.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool an = all_digits(a);
  const bool bn = all_digits(b);
  if (an && bn) {
    const auto strip = [](std::string_view s) {
      const auto nz = s.find_first_not_of('0');
      return nz == std::string_view::npos ? std::string_view{} : s.substr(nz);
    };
    const std::string_view as = strip(a);
    const std::string_view bs = strip(b);
    // The lengths of the zero-stripped digits decide first, so "10" beats "9" without any
    // conversion; "007" and "7" both strip to "7", so the raw text then ranks "007" below "7".
    if (auto c = as.size() <=> bs.size(); c != 0) return c;
    if (auto c = as.compare(bs) <=> 0; c != 0) return c;
    return a.compare(b) <=> 0;
  }
  if (an) return std::strong_ordering::less;
  if (bn) return std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifiers(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
  }
  // When one list is a prefix of the other, the longer list is greater: "alpha" < "alpha.1".
  return a.size() <=> b.size();
}

void append_joined(std::string& out, const std::vector<std::string>& ids) {
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) out += '.';
    out += ids[i];
  }
}

}  // namespace

std::expected<Version, std::string> Version::parse(std::string_view text) {
  if (text.empty()) return std::unexpected(std::string("empty string, expected a semver version"));
  Version v;
  std::size_t pos = 0;
  const auto expect_dot = [&](const char* after) -> std::expected<void, std::string> {
    if (pos >= text.size()) {
      return std::unexpected(std::string("unexpected end of input after ") + after);
    }
    if (text[pos] != '.') {
      return std::unexpected("unexpected character " + describe(text[pos]) + " after " + after);
    }
    ++pos;
    return {};
  };

  auto major = read_number(text, pos, "major version");
  if (!major) return std::unexpected(major.error());
  v.major = *major;
  if (auto r = expect_dot("major version"); !r) return std::unexpected(r.error());
  auto minor = read_number(text, pos, "minor version");
  if (!minor) return std::unexpected(minor.error());
  v.minor = *minor;
  if (auto r = expect_dot("minor version"); !r) return std::unexpected(r.error());
  auto patch = read_number(text, pos, "patch version");
  if (!patch) return std::unexpected(patch.error());
  v.patch = *patch;

  if (pos < text.size() && text[pos] == '-') {
    ++pos;
    // Reads up to the '+' of the build metadata or to the end, and refuses leading zeros in
    // numeric identifiers.
    auto pre = read_identifiers(text, pos, '+', false, "pre-release");
    if (!pre) return std::unexpected(pre.error());
    v.pre_release = std::move(*pre);
  }
  if (pos < text.size() && text[pos] == '+') {
    ++pos;
    // The build is the last part of the text, so '\0' is used as its stop, and leading zeros are
    // allowed here.
    auto build = read_identifiers(text, pos, '\0', true, "build metadata");
    if (!build) return std::unexpected(build.error());
    v.build = std::move(*build);
  }
  // For "1.2.3x", read_number stopped at 'x', which is neither '-' nor '+', so the error is
  // "unexpected character 'x' after patch version".
  if (pos < text.size()) {
    return std::unexpected("unexpected character " + describe(text[pos]) +
                           " after patch version");
  }
  return v;
}

std::string Version::to_string() const {
  std::string out = std::to_string(major) + '.' + std::to_string(minor) + '.' +
                    std::to_string(patch);
  if (!pre_release.empty()) {
    out += '-';
    append_joined(out, pre_release);
  }
  if (!build.empty()) {
    out += '+';
    append_joined(out, build);
  }
  return out;
}

std::strong_ordering operator<=>(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release is newer than any of its pre-releases.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    return a.pre_release.empty() ? std::strong_ordering::greater
                                 : std::strong_ordering::less;
  }
  // At this point both versions have a pre-release or neither does; two empty lists compare equal,
  // and "1.0.0-alpha.1" sorts below "1.0.0-beta" on the first identifier.
  if (auto c = compare_identifiers(a.pre_release, b.pre_release); c != 0) return c;
  // Build metadata decides last; no metadata sorts below any metadata, which
  // is what an empty identifier list does in compare_identifiers.
  return compare_identifiers(a.build, b.build);
}

std::string_view strip_leading_v(std::string_view text) {
  const auto first = text.find_first_not_of('v');
  // Text that is empty or made only of 'v' gives an empty view, which Version::parse rejects as an
  // empty string.
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

}  // namespace murravine::semver
