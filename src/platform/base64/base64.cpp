/*
 * Decodes and encodes standard Base64 using a 256-entry lookup table built at compile time from
 * the alphabet. decode validates the whole text before producing output: it checks every symbol
 * before the first "=" against the table, requires that only "=" follow, and requires the padding
 * count to equal what the symbol count needs. Only then does it shift six bits per symbol into an
 * accumulator and emit a byte whenever eight are available. encode packs each three input bytes
 * into a 24-bit number, splits it into four six-bit indexes, and pads a one- or two-byte tail with
 * "=".
 */
#include "platform/base64/base64.h"

#include <array>
#include <cstdint>

namespace murravine::base64 {
namespace {

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xff;

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> t{};
  // Every byte outside the alphabet keeps this marker, so decode rejects it with a single lookup.
  for (auto& v : t) v = kInvalid;
  for (std::uint8_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
  return t;
}
constexpr auto kTable = make_table();

std::string invalid_symbol(unsigned char byte, std::size_t offset) {
  return "Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

std::expected<std::string, std::string> decode(std::string_view text) {
  // Symbols end at the first "="; everything after it must be padding.
  std::size_t symbols = text.find('=');
  if (symbols == std::string_view::npos) symbols = text.size();

  for (std::size_t i = 0; i < symbols; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (kTable[byte] == kInvalid) return std::unexpected(invalid_symbol(byte, i));
  }
  for (std::size_t i = symbols; i < text.size(); ++i) {
    if (text[i] != '=') {
      // A symbol after padding: the "=" itself is misplaced.
      return std::unexpected(invalid_symbol('=', symbols));
    }
  }

  // A final group of one symbol holds only six bits: not even one byte.
  if (symbols % 4 == 1) {
    return std::unexpected("Invalid input length: " + std::to_string(symbols));
  }
  const std::size_t padding = text.size() - symbols;
  // Worked values: "QUI=" has 3 symbols and needs (4-3)%4 = 1 "="; "QQ==" has 2 and needs 2; 4
  // symbols need 0.
  const std::size_t needed = (4 - symbols % 4) % 4;
  if (padding != needed) return std::unexpected(std::string("Invalid padding"));

  std::string out;
  // Upper bound: each full group gives three bytes and a partial last group gives at most two.
  out.reserve(symbols / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < symbols; ++i) {
    // The accumulator may overflow its high bits without harm, since only the lowest bits+8 are
    // ever read and bits stays below 8 between symbols.
    acc = (acc << 6) | kTable[static_cast<unsigned char>(text[i])];
    bits += 6;
    // Two symbols give 12 bits, so one byte comes out and 4 bits remain; three symbols give 18
    // bits, so two bytes and 2 bits remain.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  // Leftover bits of the last symbol must be zero, or two texts would decode
  // to the same bytes.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
    const auto byte = static_cast<unsigned char>(text[symbols - 1]);
    return std::unexpected("Invalid last symbol " + std::to_string(byte) + ", offset " +
                           std::to_string(symbols - 1) + ".");
  }
  return out;
}

std::string encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                            (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                            static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back(kAlphabet[n & 63]);
  }
  // The tail is 0, 1 or 2 bytes; a 5-byte input, for example, ends with rest 2 and produces three
  // symbols plus one "=".
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    const std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out += "==";
  } else if (rest == 2) {
    const std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                            (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

}  // namespace murravine::base64
