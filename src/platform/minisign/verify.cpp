/*
 * Verifies a package's bytes against a parsed minisign signature and public key with libsodium's
 * Ed25519 routines, returning an error text on any mismatch.
 */
#include "platform/minisign/verify.h"

#include <sodium.h>

#include <vector>

namespace murravine::minisign {
namespace {

std::unexpected<std::string> failed() {
  return std::unexpected(std::string(kVerificationFailed));
}

const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

std::expected<void, std::string> verify(const PublicKey& key, const SignatureFile& signature,
                                        std::string_view data) {
  // sodium_init is idempotent and thread-safe; -1 means no usable random source,
  // which verification does not need, but then nothing else is set up either.
  if (sodium_init() < 0) return failed();

  if (signature.record.key_id != key.record.key_id) {
    return std::unexpected(std::string(kDifferentKey));
  }
  const unsigned char* pk = key.record.public_key.data();
  const unsigned char* sig = signature.record.signature.data();

  // rc stays nonzero unless a branch below runs a verification that succeeds.
  int rc = -1;
  if (signature.record.algorithm == kAlgorithmPrehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    static_assert(sizeof digest == 64);
    // The "ED" signature covers an unkeyed 64-byte generichash (BLAKE2b-512) of the data, so the
    // Ed25519 check runs over these 64 bytes instead of the whole package.
    crypto_generichash(digest, sizeof digest, bytes(data), data.size(), nullptr, 0);
    rc = crypto_sign_verify_detached(sig, digest, sizeof digest, pk);
  } else if (signature.record.algorithm == kAlgorithmLegacy) {
    rc = crypto_sign_verify_detached(sig, bytes(data), data.size(), pk);
  } else {
    return std::unexpected(std::string(kUnexpectedAlgorithm));
  }
  if (rc != 0) return failed();

  // The global message is the 64 signature bytes followed by the trusted comment without its
  // prefix, checked with the same public key; a changed comment or a signature taken from another
  // file fails here.
  std::vector<unsigned char> global_message(signature.record.signature.begin(),
                                            signature.record.signature.end());
  global_message.insert(global_message.end(), bytes(signature.trusted_comment),
                        bytes(signature.trusted_comment) + signature.trusted_comment.size());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(),
                                  global_message.size(), pk) != 0) {
    return failed();
  }
  return {};
}

}  // namespace murravine::minisign
