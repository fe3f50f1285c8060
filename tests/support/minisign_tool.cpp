/*
 * Wraps the `minisign` command through run_process: each helper builds an argument list, runs the
 * tool and reads the resulting file back with read_file. Key generation and signing throw
 * std::runtime_error carrying the tool's output when it exits non-zero, while verification reports
 * its result as a bool.
 */
#include "minisign_tool.h"

#include <stdexcept>

#include "run_process.h"
#include "temp_dir.h"

namespace murravine::test {

KeyPair make_key_pair(const std::filesystem::path& dir, const std::string& name) {
  // The public key text stays empty until minisign has written the file.
  KeyPair key{dir / (name + ".pub"), dir / (name + ".key"), {}};
  const auto r = run_process({"minisign", "-G", "-W", "-f", "-p", key.public_key_file.string(),
                              "-s", key.secret_key_file.string()});
  if (r.exit_code != 0) throw std::runtime_error("minisign -G failed: " + r.output);
  key.public_key_text = read_file(key.public_key_file);
  return key;
}

std::string sign_file(const KeyPair& key, const std::filesystem::path& file,
                      const std::string& trusted_comment, bool legacy) {
  const std::filesystem::path sig = file.string() + ".minisig";
  std::vector<std::string> argv = {"minisign", "-S", "-s", key.secret_key_file.string(),
                                   "-m", file.string(), "-x", sig.string(),
                                   "-t", trusted_comment};
  // Inserted right after "-S", ahead of the key arguments.
  if (legacy) argv.insert(argv.begin() + 2, "-l");
  const auto r = run_process(argv);
  if (r.exit_code != 0) throw std::runtime_error("minisign -S failed: " + r.output);
  return read_file(sig);
}

bool minisign_accepts(const KeyPair& key, const std::filesystem::path& file,
                      const std::string& signature_text) {
  // A file name of its own, so a check leaves the signature that sign_file wrote beside `file`
  // untouched.
  const std::filesystem::path sig = file.string() + ".check.minisig";
  write_file(sig, signature_text);
  const auto r = run_process({"minisign", "-V", "-q", "-p", key.public_key_file.string(), "-m",
                              file.string(), "-x", sig.string()});
  // A rejection is a non-zero exit and throws nothing.
  return r.exit_code == 0;
}

}  // namespace murravine::test
