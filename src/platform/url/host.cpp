#include "platform/url/host.h"

#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/url/percent_encode.h"

namespace murravine::url::detail {
namespace {

std::unexpected<ParseError> fail(const char* message) {
  return std::unexpected(ParseError{message});
}

// Characters that can never be part of any host.
bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/':
    case ':': case '<': case '>': case '?': case '@': case '[': case '\\':
    case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// Domains are stricter still: no controls, no "%" and no DEL.
bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' ||
         c == 0x7F;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t pos = s.find(sep, start);
    if (pos == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, pos - start));
    start = pos + 1;
  }
}

// One IPv4 part: decimal, "0x"/"0X" hex or "0"-prefixed octal; an empty
// number after a prefix is zero. Values saturate above 2^32, which no
// caller accepts anyway, so arbitrarily long digit strings stay cheap.
std::expected<std::uint64_t, ParseError> parse_ipv4_number(
    std::string_view input) {
  if (input.empty()) return fail("invalid IPv4 address");
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' &&
      (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  constexpr std::uint64_t kCap = std::uint64_t{1} << 40;
  for (char ch : input) {
    const auto c = static_cast<unsigned char>(ch);
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (radix == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (radix == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return fail("invalid IPv4 address");
    }
    if (digit >= radix) return fail("invalid IPv4 address");
    value = std::min(value * radix + digit, kCap);
  }
  return value;
}

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80;
  });
}

// The web engine converts hosts with ICU's UTS #46 processing, so the
// navigation policy does the same, with the options URLs use:
// non-transitional (ß, ς and the joiners stay), the bidi and joiner rules
// on, and neither the STD3 ASCII rules (URLs forbid their own set of
// characters afterwards) nor hyphen or DNS length checks.
constexpr std::uint32_t kUts46Options =
    UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE |
    UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ;

// ICU reports these whatever the options; they are the hyphen and DNS
// length checks that URLs leave out, so they do not fail a host. Empty
// labels ("a..b") belong to the length checks.
constexpr std::uint32_t kIgnoredErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
    UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// One converter for the process: it holds no state between calls, and
// ICU's conversions on it are safe from several threads at once.
const UIDNA* uts46() {
  static const std::unique_ptr<UIDNA, IdnaCloser> idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* opened = uidna_openUTS46(kUts46Options, &status);
    if (U_FAILURE(status)) {
      if (opened != nullptr) uidna_close(opened);
      opened = nullptr;
    }
    return std::unique_ptr<UIDNA, IdnaCloser>(opened);
  }();
  return idna.get();
}

// Names the first error that failed a host, for the parse error's message.
const char* idna_error_name(std::uint32_t errors) {
  static constexpr std::pair<std::uint32_t, const char*> kNames[] = {
      {UIDNA_ERROR_DISALLOWED, "disallowed code point"},
      {UIDNA_ERROR_PUNYCODE, "invalid punycode"},
      {UIDNA_ERROR_INVALID_ACE_LABEL, "invalid xn-- label"},
      {UIDNA_ERROR_LABEL_HAS_DOT, "label has a dot"},
      {UIDNA_ERROR_LEADING_COMBINING_MARK, "leading combining mark"},
      {UIDNA_ERROR_BIDI, "bidi rule"},
      {UIDNA_ERROR_CONTEXTJ, "joiner rule"},
      {UIDNA_ERROR_CONTEXTO_PUNCTUATION, "context rule"},
      {UIDNA_ERROR_CONTEXTO_DIGITS, "context rule"},
  };
  for (const auto& [bit, name] : kNames) {
    if ((errors & bit) != 0) return name;
  }
  return "error";
}

// UTS #46 ToASCII of a whole domain (ICU splits it into labels and maps
// the full stops U+3002, U+FF0E and U+FF61 to ".").
std::expected<std::string, ParseError> uts46_to_ascii(std::string_view domain) {
  const UIDNA* idna = uts46();
  if (idna == nullptr) {
    return fail("international domain names unavailable (ICU data missing)");
  }
  // ICU takes 32-bit lengths; no usable host comes near that.
  if (domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) {
    return fail("domain too long");
  }
  // Punycode output is seldom longer than the UTF-8 input; a second call
  // with the exact size covers the rest.
  std::string output(domain.size() + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const std::int32_t length = uidna_nameToASCII_UTF8(
        idna, domain.data(), static_cast<std::int32_t>(domain.size()),
        output.data(), static_cast<std::int32_t>(output.size()), &info,
        &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      output.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status)) {
      return std::unexpected(ParseError{
          std::string("invalid international domain name (") +
          u_errorName(status) + ")"});
    }
    const std::uint32_t errors = info.errors & ~kIgnoredErrors;
    if (errors != 0) {
      return std::unexpected(
          ParseError{std::string("invalid international domain name (") +
                     idna_error_name(errors) + ")"});
    }
    output.resize(static_cast<std::size_t>(length));
    return output;
  }
  return fail("invalid international domain name (output size)");
}

}  // namespace

std::expected<std::string, ParseError> domain_to_ascii(
    std::string_view domain) {
  std::string result;
  if (is_ascii(domain)) {
    // An ASCII name is only lower-cased: "xn--" labels are taken as they
    // are, even when they do not decode, as browsers do. This also keeps
    // the common hosts away from ICU.
    result.reserve(domain.size());
    for (char c : domain) result.push_back(static_cast<char>(ascii_lower(c)));
  } else {
    auto converted = uts46_to_ascii(domain);
    if (!converted) return std::unexpected(converted.error());
    result = std::move(*converted);
  }
  if (result.empty()) return fail("empty host");
  // Checked after the conversion, not before: "<" followed by U+0338
  // composes to U+226E, a valid character.
  for (char c : result) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
      return fail("invalid domain character");
    }
  }
  return result;
}

std::string idna_unicode_version() {
  UVersionInfo version;
  u_getUnicodeVersion(version);
  return std::to_string(version[0]) + "." + std::to_string(version[1]);
}

bool ends_in_a_number(std::string_view domain) {
  std::vector<std::string_view> parts = split(domain, '.');
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), [](char c) {
        return is_ascii_digit(static_cast<unsigned char>(c));
      })) {
    return true;
  }
  return parse_ipv4_number(last).has_value();
}

std::expected<std::uint32_t, ParseError> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts = split(input, '.');
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail("invalid IPv4 address");
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return std::unexpected(n.error());
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return fail("invalid IPv4 address");
  }
  const std::uint64_t limit = std::uint64_t{1}
                              << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return fail("invalid IPv4 address");
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    ipv4 += numbers[i] << (8 * (3 - i));
  }
  return static_cast<std::uint32_t>(ipv4);
}

std::expected<std::array<std::uint16_t, 8>, ParseError> parse_ipv6(
    std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::ptrdiff_t compress = -1;
  std::size_t p = 0;
  const std::size_t n = input.size();
  auto at = [&](std::size_t i) -> int {
    return i < n ? static_cast<unsigned char>(input[i]) : -1;
  };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return fail("invalid IPv6 address");
    p += 2;
    ++piece;
    compress = static_cast<std::ptrdiff_t>(piece);
  }
  while (at(p) != -1) {
    if (piece == 8) return fail("invalid IPv6 address");
    if (at(p) == ':') {
      if (compress != -1) return fail("invalid IPv6 address");
      ++p;
      ++piece;
      compress = static_cast<std::ptrdiff_t>(piece);
      continue;
    }
    unsigned value = 0, length = 0;
    while (length < 4 && at(p) != -1 &&
           is_ascii_hex_digit(static_cast<unsigned char>(at(p)))) {
      const int c = at(p);
      value = value * 16 +
              static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return fail("invalid IPv6 address");
      p -= length;
      if (piece > 6) return fail("invalid IPv4 part of an IPv6 address");
      unsigned numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return fail("invalid IPv4 part of an IPv6 address");
          }
        }
        if (at(p) == -1 || !is_ascii_digit(static_cast<unsigned char>(at(p))))
          return fail("invalid IPv4 part of an IPv6 address");
        while (at(p) != -1 && is_ascii_digit(static_cast<unsigned char>(at(p)))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return fail("invalid IPv4 part of an IPv6 address");
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255)
            return fail("invalid IPv4 part of an IPv6 address");
          ++p;
        }
        address[piece] =
            static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return fail("invalid IPv4 part of an IPv6 address");
      break;
    } else if (at(p) == ':') {
      ++p;
      if (at(p) == -1) return fail("invalid IPv6 address");
    } else if (at(p) != -1) {
      return fail("invalid IPv6 address");
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress != -1) {
    std::size_t swaps = piece - static_cast<std::size_t>(compress);
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece],
                address[static_cast<std::size_t>(compress) + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return fail("invalid IPv6 address");
  }
  return address;
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((address >> (8 * i)) & 0xFF);
    if (i != 0) out.push_back('.');
  }
  return out;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces becomes "::".
  int compress = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_len) {
      best_len = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      out += (i == 0) ? "::" : ":";
      ignore0 = true;
      continue;
    }
    const unsigned v = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned d = (v >> shift) & 0xF;
      if (d != 0 || started || shift == 0) {
        out.push_back(kHex[d]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  return out;
}

std::expected<ParsedHost, ParseError> parse_host(std::string_view input,
                                                 bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']')
      return fail("unclosed IPv6 address");
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::unexpected(address.error());
    return ParsedHost{HostKind::ipv6, std::string(1, '[').append(serialize_ipv6(*address)).append(1, ']')};
  }
  if (is_opaque) {
    for (char c : input) {
      if (is_forbidden_host_code_point(static_cast<unsigned char>(c)))
        return fail("invalid host character");
    }
    return ParsedHost{input.empty() ? HostKind::empty : HostKind::opaque,
                      percent_encode(input, EncodeSet::c0_control)};
  }
  const std::string domain = repair_utf8(percent_decode(input));
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::unexpected(ascii.error());
  if (ends_in_a_number(*ascii)) {
    auto ipv4 = parse_ipv4(*ascii);
    if (!ipv4) return std::unexpected(ipv4.error());
    return ParsedHost{HostKind::ipv4, serialize_ipv4(*ipv4)};
  }
  return ParsedHost{HostKind::domain, std::move(*ascii)};
}

}  // namespace murravine::url::detail
