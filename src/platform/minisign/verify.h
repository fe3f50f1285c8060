// Checks a package against its minisign signature with the update key.
//
// Order matters: the key ids are compared before any cryptography, then the
// signature over the package (over its BLAKE2b-512 digest for "ED"), then the
// global signature over the signature bytes followed by the trusted comment,
// which is what makes the trusted comment (and the version it names) binding.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/minisign/minisign_files.h"

namespace murravine::minisign {

inline constexpr std::string_view kDifferentKey =
    "The signature was created with a different key than the one provided";
inline constexpr std::string_view kVerificationFailed = "The signature verification failed";

std::expected<void, std::string> verify(const PublicKey& key, const SignatureFile& signature,
                                        std::string_view data);

}  // namespace murravine::minisign
