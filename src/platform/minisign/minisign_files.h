// The two minisign file formats the updater reads: the public-key file of the
// update key and the signature file that accompanies each package.
//
// Public-key file, two lines:
//   untrusted comment: <anything>
//   <Base64 of the 42-byte KeyRecord>
// Signature file, four lines:
//   untrusted comment: <anything>
//   <Base64 of the 74-byte SignatureRecord>
//   trusted comment: <text covered by the global signature>
//   <Base64 of the 64-byte global signature>
//
// Lines end with "\n" (a "\r" before it is dropped). Every decoded length is
// checked before a byte is copied; a file that breaks the format is refused
// with "Invalid encoding in minisign data", an algorithm tag other than "Ed"
// or "ED" with "Unexpected signature algorithm".
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace murravine::minisign {

inline constexpr std::string_view kInvalidEncoding = "Invalid encoding in minisign data";
inline constexpr std::string_view kUnexpectedAlgorithm = "Unexpected signature algorithm";

// Ed25519 over the file's bytes (the original format).
inline constexpr std::array<std::uint8_t, 2> kAlgorithmLegacy = {'E', 'd'};
// Ed25519 over the BLAKE2b-512 digest of the file's bytes.
inline constexpr std::array<std::uint8_t, 2> kAlgorithmPrehashed = {'E', 'D'};

using KeyId = std::array<std::uint8_t, 8>;

// The decoded second line of a public-key file, byte for byte.
struct KeyRecord {
  std::array<std::uint8_t, 2> algorithm;
  KeyId key_id;
  std::array<std::uint8_t, 32> public_key;
};
static_assert(sizeof(KeyRecord) == 42);

// The decoded second line of a signature file, byte for byte.
struct SignatureRecord {
  std::array<std::uint8_t, 2> algorithm;
  KeyId key_id;
  std::array<std::uint8_t, 64> signature;
};
static_assert(sizeof(SignatureRecord) == 74);

struct PublicKey {
  KeyRecord record;

  // Reads a whole public-key file; only its second line carries the key.
  static std::expected<PublicKey, std::string> from_file_text(std::string_view text);
};

struct SignatureFile {
  SignatureRecord record;
  // The text after "trusted comment: ", without the line end.
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature;

  static std::expected<SignatureFile, std::string> from_file_text(std::string_view text);
};

// The key id as minisign prints it: the id's bytes as one little-endian
// number in upper-case hex, without leading zeros (so 15 digits or fewer for
// one id in 16).
std::string key_id_hex(const KeyId& id);

}  // namespace murravine::minisign
