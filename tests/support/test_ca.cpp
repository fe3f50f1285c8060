#include "test_ca.h"

#include <stdexcept>

#include "run_process.h"
#include "temp_dir.h"

namespace murravine::test {
namespace {

void openssl(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"openssl"};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto r = run_process(argv);
  if (r.exit_code != 0) throw std::runtime_error("openssl failed: " + r.output);
}

}  // namespace

TestCa make_test_ca(const std::filesystem::path& dir, const std::string& name) {
  const auto p = [&](const std::string& file) { return (dir / (name + "-" + file)).string(); };
  TestCa ca{p("ca.crt"), p("server.crt"), p("server.key")};
  // A P-256 key without a passphrase (-nodes), valid for two days, whose basicConstraints and
  // keyUsage extensions are both marked critical.
  openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
           "-keyout", p("ca.key"), "-out", ca.ca_cert.string(), "-days", "2", "-subj",
           "/CN=Murravine test CA " + name, "-addext", "basicConstraints=critical,CA:TRUE",
           "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
  openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
           "-keyout", ca.server_key.string(), "-out", p("server.csr"), "-subj", "/CN=127.0.0.1"});
  // Only the IP address: a request by the name "localhost" must fail the
  // host-name check.
  write_file(p("server.ext"),
             "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
             "extendedKeyUsage=serverAuth\nkeyUsage=critical,digitalSignature\n");
  openssl({"x509", "-req", "-in", p("server.csr"), "-CA", ca.ca_cert.string(), "-CAkey",
           p("ca.key"), "-CAcreateserial", "-out", ca.server_cert.string(), "-days", "2",
           "-extfile", p("server.ext")});
  return ca;
}

}  // namespace murravine::test
