// Percent-encoding, percent-decoding and UTF-8 repair shared by the URL
// parser, the host parser and the form-urlencoded reader and writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace murravine::url::detail {

// The byte sets that must be written as "%XX" in each part of a URL. Every
// byte of a non-ASCII code point is in every set.
enum class EncodeSet : std::uint8_t {
  c0_control,
  fragment,
  query,
  special_query,
  path,
  userinfo,
  component,
  form_urlencoded,
};

bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `input` to `out`, writing each byte of the set as "%XX"
// (upper-case hex).
void percent_encode_append(std::string& out, std::string_view input,
                           EncodeSet set);
std::string percent_encode(std::string_view input, EncodeSet set);

// Turns each "%XX" (two hex digits, either case) into its byte; every other
// byte, a lone "%" included, is kept.
std::string percent_decode(std::string_view input);

// Input bytes that are not valid UTF-8 are read as U+FFFD, one per maximal
// ill-formed subsequence (the same rule as the web engine's UTF-8 decoder),
// so that every byte string has exactly one meaning. Surrogates and code
// points above U+10FFFF are ill-formed too.
bool is_valid_utf8(std::string_view input);
std::string repair_utf8(std::string_view input);

bool is_ascii_hex_digit(unsigned char c);
bool is_ascii_digit(unsigned char c);
bool is_ascii_alpha(unsigned char c);
unsigned char ascii_lower(unsigned char c);

}  // namespace murravine::url::detail
