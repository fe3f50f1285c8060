// Standard Base64 (RFC 4648 alphabet "A-Z a-z 0-9 + /" with "=" padding).
//
// The update key and update signatures arrive as Base64 text; a decoding
// failure is reported with one of these texts, which end up in the update
// diagnostics:
//   "Invalid symbol {byte}, offset {index}."       a byte outside the alphabet,
//                                                  or "=" before the end
//   "Invalid last symbol {byte}, offset {index}."  the last symbol carries
//                                                  bits that no byte uses
//   "Invalid padding"                              missing, excess or stray "="
//   "Invalid input length: {symbols}"              one lone symbol in the last
//                                                  group (counting no padding)
// {byte} is the offending byte's decimal value ("Invalid symbol 46, offset 3."
// for a "." at index 3).
//
// What decode accepts: the canonical encoding only. The input is a sequence
// of alphabet symbols whose length is a multiple of four, the last group
// completed by exactly the "=" it needs ("QQ==", "QUI=", no "=" when the
// length already is a multiple of four). Unpadded input whose length is not a
// multiple of four is refused with "Invalid padding". No whitespace or line
// breaks are skipped. The empty text decodes to no bytes.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace murravine::base64 {

// Decodes `text`; the result holds the raw bytes (not necessarily UTF-8).
std::expected<std::string, std::string> decode(std::string_view text);

// Encodes `bytes` canonically, with "=" padding.
std::string encode(std::string_view bytes);

}  // namespace murravine::base64
