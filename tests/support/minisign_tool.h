// Key pairs and signatures made by the real `minisign` program, so that the
// verifier is checked against the files the release process produces.
#pragma once

#include <filesystem>
#include <string>

namespace murravine::test {

struct KeyPair {
  std::filesystem::path public_key_file;
  std::filesystem::path secret_key_file;
  // The public-key file as minisign wrote it.
  std::string public_key_text;
};

// `minisign -G -W`: a key pair without a password, in `dir`, named `name`.
KeyPair make_key_pair(const std::filesystem::path& dir, const std::string& name);

// `minisign -S`: signs `file` and returns the signature file's text.
// `legacy` makes an "Ed" signature over the bytes instead of an "ED" one.
std::string sign_file(const KeyPair& key, const std::filesystem::path& file,
                      const std::string& trusted_comment, bool legacy = false);

// `minisign -V` on a file and a signature text; true when the tool accepts it.
bool minisign_accepts(const KeyPair& key, const std::filesystem::path& file,
                      const std::string& signature_text);

}  // namespace murravine::test
