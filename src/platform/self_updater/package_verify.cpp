/*
 * Turns the configured release key and each downloaded package into checked values.
 * decode_public_key goes from Base64 to text to a minisign public key. verify_package goes from
 * the Base64 signature to text to a minisign signature file, then checks the signature over the
 * bytes and the version in its trusted comment. Both decoded texts must first pass the strict
 * UTF-8 check below.
 */
#include "platform/self_updater/package_verify.h"

#include "platform/base64/base64.h"
#include "platform/minisign/minisign_files.h"
#include "platform/minisign/signed_version.h"
#include "platform/minisign/verify.h"

namespace murravine::self_updater {
namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xbf;
    // Bytes below 0x80 are single characters; a lone continuation byte (0x80 to 0xbf), 0xc0, 0xc1
    // and 0xf5 upward are never lead bytes and fall to the final else.
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xc2 && c <= 0xdf) {
      len = 1;
    } else if (c >= 0xe0 && c <= 0xef) {
      len = 2;
      // Only the first continuation byte gets a narrowed range: after 0xe0 it must be at least
      // 0xa0, which rules out overlong forms, and after 0xed at most 0x9f, so "\xed\xa0\x80"
      // (U+D800, a surrogate) fails.
      if (c == 0xe0) lo = 0xa0;
      if (c == 0xed) hi = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      len = 3;
      if (c == 0xf0) lo = 0x90;
      // A second byte of at least 0x90 after 0xf0 rules out overlong forms, and one of at most
      // 0x8f after 0xf4 caps the value at U+10FFFF.
      if (c == 0xf4) hi = 0x8f;
    } else {
      return false;
    }
    for (std::size_t k = 1; k <= len; ++k) {
      // A sequence cut off by the end of the text fails.
      if (i + k >= s.size()) return false;
      const auto b = static_cast<unsigned char>(s[i + k]);
      const unsigned char min = k == 1 ? lo : 0x80;
      const unsigned char max = k == 1 ? hi : 0xbf;
      if (b < min || b > max) return false;
    }
    i += len + 1;
  }
  return true;
}

}  // namespace

std::expected<minisign::PublicKey, std::string> decode_public_key(std::string_view base64_text) {
  auto key_text = base64::decode(base64_text);
  if (!key_text) return std::unexpected(key_text.error());
  if (!is_utf8(*key_text)) return std::unexpected(std::string(minisign::kInvalidEncoding));
  return minisign::PublicKey::from_file_text(*key_text);
}

std::expected<VerifiedPackage, std::string> verify_package(std::string bytes,
                                                           const minisign::PublicKey& key,
                                                           std::string_view signature,
                                                           std::string_view version,
                                                           bool require_signed_version) {
  auto signature_text = base64::decode(signature);
  if (!signature_text) return std::unexpected(signature_text.error());
  if (!is_utf8(*signature_text)) {
    return std::unexpected("failed to decode the update signature `" + std::string(signature) +
                           "` as text: the manifest's signature must be the contents of the "
                           "signature file (.sig) produced when the package was built, as a "
                           "string");
  }
  auto file = minisign::SignatureFile::from_file_text(*signature_text);
  if (!file) return std::unexpected(file.error());

  // The version check runs only after both signatures hold, so the trusted comment it reads is one
  // the key signed.
  if (auto ok = minisign::verify(key, *file, bytes); !ok) return std::unexpected(ok.error());
  if (auto ok = minisign::check_signed_version(file->trusted_comment, version,
                                               require_signed_version);
      !ok) {
    return std::unexpected(ok.error());
  }
  // The bytes are moved in only now, through the private constructor that only this function may
  // call.
  return VerifiedPackage(std::move(bytes), std::string(signature), std::string(version));
}

}  // namespace murravine::self_updater
