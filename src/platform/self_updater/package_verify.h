// The verification stage: a downloaded package becomes a VerifiedPackage
// only when its signature holds for the update key and names the offered
// version. Nothing touches the disk before that.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace murravine::self_updater {

struct UpdateOffer;

// The whole package body as downloaded.
struct DownloadedPackage {
  std::string bytes;
};

// A package whose signature has been checked. Only verify_package makes one.
class VerifiedPackage {
 public:
  std::string_view bytes() const { return bytes_; }

 private:
  explicit VerifiedPackage(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string bytes_;

  friend std::expected<VerifiedPackage, std::string> verify_package(DownloadedPackage,
                                                                    const UpdateOffer&);
};

// Decodes the offer's public key and signature (Base64 of the two minisign
// files), verifies the package and the global signature, then the signed
// version. Errors: the Base64 texts, the minisign texts, the two signed-
// version texts, or a text naming a signature that does not decode to text.
std::expected<VerifiedPackage, std::string> verify_package(DownloadedPackage package,
                                                           const UpdateOffer& offer);

}  // namespace murravine::self_updater
