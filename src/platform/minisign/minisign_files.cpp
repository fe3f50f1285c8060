/*
 * Parses minisign public-key and signature files from text into fixed-size records and formats key
 * ids. Both parsers split the text with split_lines, Base64-decode the record lines through
 * decode_record, which refuses any length other than the record's size, and check the algorithm
 * tag only after that, so an encoding fault is reported before an unknown algorithm.
 */
#include "platform/minisign/minisign_files.h"

#include <cstring>
#include <vector>

#include "platform/base64/base64.h"

namespace murravine::minisign {
namespace {

std::unexpected<std::string> invalid_encoding() {
  return std::unexpected(std::string(kInvalidEncoding));
}

// Splits at "\n" and drops one "\r" before each line end.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  // An empty text yields no lines, and a final "\n" adds no empty line: "a\r\nb\n" gives "a" and
  // "b".
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// Decodes a Base64 line that must hold exactly sizeof(T) bytes and copies it
// into a record; any other length is a malformed file.
template <typename T>
std::expected<T, std::string> decode_record(std::string_view line) {
  const auto bytes = base64::decode(line);
  if (!bytes || bytes->size() != sizeof(T)) return invalid_encoding();
  T record;
  // Every byte of record is overwritten here, so leaving it uninitialised above does no harm.
  std::memcpy(&record, bytes->data(), sizeof(T));
  return record;
}

bool known_algorithm(const std::array<std::uint8_t, 2>& algorithm) {
  return algorithm == kAlgorithmLegacy || algorithm == kAlgorithmPrehashed;
}

}  // namespace

std::expected<PublicKey, std::string> PublicKey::from_file_text(std::string_view text) {
  const auto lines = split_lines(text);
  // The first line is not examined, and any lines after the second are ignored.
  if (lines.size() < 2) return invalid_encoding();
  auto record = decode_record<KeyRecord>(lines[1]);
  if (!record) return std::unexpected(record.error());
  if (!known_algorithm(record->algorithm)) {
    return std::unexpected(std::string(kUnexpectedAlgorithm));
  }
  return PublicKey{*record};
}

std::expected<SignatureFile, std::string> SignatureFile::from_file_text(std::string_view text) {
  static constexpr std::string_view kTrustedPrefix = "trusted comment: ";
  const auto lines = split_lines(text);
  if (lines.size() < 4) return invalid_encoding();
  auto record = decode_record<SignatureRecord>(lines[1]);
  if (!record) return std::unexpected(record.error());
  // Only the prefix is checked here; the comment's text is kept as it stands and becomes binding
  // only when verify checks the global signature.
  if (!lines[2].starts_with(kTrustedPrefix)) return invalid_encoding();
  using GlobalSignature = std::array<std::uint8_t, 64>;
  auto global = decode_record<GlobalSignature>(lines[3]);
  if (!global) return std::unexpected(global.error());
  if (!known_algorithm(record->algorithm)) {
    return std::unexpected(std::string(kUnexpectedAlgorithm));
  }
  return SignatureFile{*record, std::string(lines[2].substr(kTrustedPrefix.size())), *global};
}

std::string key_id_hex(const KeyId& id) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    out.push_back(hex[*it >> 4]);
    out.push_back(hex[*it & 0xf]);
  }
  const std::size_t first_digit = out.find_first_not_of('0');
  // Example: bytes 0x34, 0x12 followed by six zeros, read backwards, give "0000000000001234",
  // trimmed to "1234"; when every digit is zero, "0" is returned instead of an empty string.
  return first_digit == std::string::npos ? std::string("0") : out.substr(first_digit);
}

}  // namespace murravine::minisign
