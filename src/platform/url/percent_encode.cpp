/*
 * Builds a table at compile time with 128 entries, one per ASCII byte, each holding one bit per
 * encode set, and answers set membership from it; every byte from 0x80 up counts as a member of
 * every set. The encoders look up each byte and write members as "%XX", and the decoder reverses
 * any well-formed escape. The UTF-8 checker and the repairer both measure sequences through
 * utf8_sequence, so validation and U+FFFD replacement agree on where each ill-formed run ends.
 */
#include "platform/url/percent_encode.h"

#include <array>

namespace murravine::url::detail {
namespace {

// One bit per set, one entry per ASCII byte. The sets build on each other,
// so each row lists only what it adds to the set it extends.
constexpr std::uint8_t bit(EncodeSet s) {
  // c0_control is bit 0 and form_urlencoded is bit 7, so all eight sets fit in one byte.
  return static_cast<std::uint8_t>(1u << static_cast<unsigned>(s));
}

constexpr std::array<std::uint8_t, 128> make_table() {
  std::array<std::uint8_t, 128> t{};
  auto add = [&t](std::string_view chars, std::uint8_t bits) {
    for (char c : chars) t[static_cast<unsigned char>(c)] |= bits;
  };
  // 0xFF sets every bit. No row below adds the c0_control bit, so that set holds only C0 controls,
  // DEL and the bytes from 0x80 up.
  const std::uint8_t all = 0xFF;
  // C0 controls and DEL are in every set.
  for (unsigned c = 0; c < 0x20; ++c) t[c] = all;
  t[0x7F] = all;
  const std::uint8_t fragment = bit(EncodeSet::fragment);
  const std::uint8_t query = bit(EncodeSet::query);
  const std::uint8_t special_query = bit(EncodeSet::special_query);
  const std::uint8_t path = bit(EncodeSet::path);
  const std::uint8_t userinfo = bit(EncodeSet::userinfo);
  const std::uint8_t component = bit(EncodeSet::component);
  const std::uint8_t form = bit(EncodeSet::form_urlencoded);
  // Everything from the query set on (path, userinfo, component, form).
  const std::uint8_t query_up =
      query | special_query | path | userinfo | component | form;
  const std::uint8_t path_up = path | userinfo | component | form;
  const std::uint8_t userinfo_up = userinfo | component | form;
  const std::uint8_t component_up = component | form;

  // Each row ORs bits into its bytes. For example, '#' gets query_up, so it is escaped in queries,
  // paths, userinfo, components and forms but left as is in fragments.
  add(" \"<>", fragment | query_up);
  add("`", fragment | path_up);
  add("#", query_up);
  // The quote gets only the special_query and form bits, so plain queries and paths leave it
  // unescaped.
  add("'", special_query | form);
  add("?^{}", path_up);
  add("/:;=@[\\]|", userinfo_up);
  add("$%&+,", component_up);
  add("!()~", form);
  return t;
}

constexpr std::array<std::uint8_t, 128> kTable = make_table();

constexpr char kHex[] = "0123456789ABCDEF";

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) {
  if (byte >= 0x80) return true;
  return (kTable[byte] & bit(set)) != 0;
}

void percent_encode_append(std::string& out, std::string_view input,
                           EncodeSet set) {
  for (char ch : input) {
    const auto c = static_cast<unsigned char>(ch);
    if (in_encode_set(c, set)) {
      out.push_back('%');
      // The high nibble comes first, then the low one: a space, 0x20, becomes "%20".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out.push_back(ch);
    }
  }
}

std::string percent_encode(std::string_view input, EncodeSet set) {
  std::string out;
  out.reserve(input.size());
  percent_encode_append(out, input, set);
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto c = static_cast<unsigned char>(input[i]);
    // Both hex digits must exist. "%4" at the end, or "%zz", falls through and keeps the "%" as an
    // ordinary byte, and the bytes after it are then read one by one.
    if (c == '%' && i + 2 < input.size()) {
      const int hi = hex_value(static_cast<unsigned char>(input[i + 1]));
      const int lo = hex_value(static_cast<unsigned char>(input[i + 2]));
      if (hi >= 0 && lo >= 0) {
        // "%2F" gives 2*16+15 = 47, which is '/'.
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(static_cast<char>(c));
  }
  return out;
}

namespace {

// Length of the well-formed UTF-8 sequence at `i`, or 0 when the bytes there
// are ill-formed; `consumed` then tells how many bytes form the maximal
// ill-formed subsequence that one U+FFFD replaces.
std::size_t utf8_sequence(std::string_view s, std::size_t i,
                          std::size_t& consumed) {
  // For ASCII both the return value and consumed are 1. Lead bytes C0, C1 and F5 to FF start no
  // sequence, so each is a one-byte ill-formed run.
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return consumed = 1;
  std::size_t need = 0;
  // lo and hi narrow only the first continuation byte; the loop resets them to 80..BF after it.
  // This is what rules out overlong forms after E0 and F0.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    consumed = 1;
    return 0;
  }
  std::size_t j = i + 1;
  for (std::size_t k = 0; k < need; ++k, ++j) {
    // A sequence cut short, by the end of input or by a bad continuation byte, consumes only the
    // bytes checked so far. "\xE2\x82" followed by "A" gives consumed 2, so one U+FFFD stands for
    // both bytes and "A" is read next.
    if (j >= s.size()) {
      consumed = j - i;
      return 0;
    }
    const auto c = static_cast<unsigned char>(s[j]);
    if (c < lo || c > hi) {
      consumed = j - i;
      return 0;
    }
    lo = 0x80;
    hi = 0xBF;
  }
  return consumed = need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view input) {
  for (std::size_t i = 0; i < input.size();) {
    // ASCII bytes skip the sequence check.
    if (static_cast<unsigned char>(input[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t consumed = 0;
    if (utf8_sequence(input, i, consumed) == 0) return false;
    i += consumed;
  }
  return true;
}

std::string repair_utf8(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size();) {
    std::size_t consumed = 0;
    // consumed is at least 1 on both branches, so the loop always advances.
    if (utf8_sequence(input, i, consumed) != 0) {
      out.append(input.substr(i, consumed));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    i += consumed;
  }
  return out;
}

bool is_ascii_hex_digit(unsigned char c) { return hex_value(c) >= 0; }
bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_ascii_alpha(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
unsigned char ascii_lower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

}  // namespace murravine::url::detail
