// A certificate authority made for one test run with the openssl program,
// and a server certificate it signed for 127.0.0.1.
#pragma once

#include <filesystem>

namespace murravine::test {

struct TestCa {
  std::filesystem::path ca_cert;
  std::filesystem::path server_cert;
  std::filesystem::path server_key;
};

// Writes the files into `dir`; `name` keeps two authorities apart.
TestCa make_test_ca(const std::filesystem::path& dir, const std::string& name);

}  // namespace murravine::test
