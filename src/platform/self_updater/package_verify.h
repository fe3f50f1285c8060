// The verification stage: a downloaded package becomes a VerifiedPackage
// only when its signature holds for the update key and names the offered
// version. Nothing touches the disk before that.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/minisign/minisign_files.h"

namespace murravine::self_updater {

// The whole package body as downloaded.
struct DownloadedPackage {
  std::string bytes;
};

// A package whose signature has been checked, with the signature and the
// version it was checked against (what the administrator's helper checks
// once more). Only verify_package makes one.
class VerifiedPackage {
 public:
  std::string_view bytes() const { return bytes_; }
  // The Base64 text of the signature file, as the offer carried it.
  const std::string& signature() const { return signature_; }
  const std::string& version() const { return version_; }

 private:
  VerifiedPackage(std::string bytes, std::string signature, std::string version)
      : bytes_(std::move(bytes)), signature_(std::move(signature)), version_(std::move(version)) {}
  std::string bytes_;
  std::string signature_;
  std::string version_;

  friend std::expected<VerifiedPackage, std::string> verify_package(
      std::string, const minisign::PublicKey&, std::string_view, std::string_view, bool);
};

// The update key from the Base64 text of its minisign public-key file, as
// the settings hold it. Errors: the Base64 texts, the minisign texts.
std::expected<minisign::PublicKey, std::string> decode_public_key(std::string_view base64_text);

// Decodes the signature (Base64 of a minisign signature file), verifies the
// package and the global signature with `key`, then that the signature was
// made for `version`. Errors: the Base64 texts, the minisign texts, the two
// signed-version texts, or a text naming a signature that does not decode
// to text.
std::expected<VerifiedPackage, std::string> verify_package(std::string bytes,
                                                           const minisign::PublicKey& key,
                                                           std::string_view signature,
                                                           std::string_view version,
                                                           bool require_signed_version);

}  // namespace murravine::self_updater
