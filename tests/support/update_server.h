// Runs support/update_server.py for a test: a real HTTPS server on loopback
// whose answers the test scripts through a routes file.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "test_ca.h"

namespace murravine::test {

class UpdateServer {
 public:
  // Starts the server with the CA's server certificate; files go to `dir`.
  UpdateServer(const TestCa& ca, const std::filesystem::path& dir);
  ~UpdateServer();
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  // "https://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path) const;
  int port() const { return port_; }

  // Replaces all routes: path -> {"status", "body" | "body_file", "headers", "mode"}.
  void set_routes(const nlohmann::json& routes);
  // The requests received so far, oldest first.
  std::vector<nlohmann::json> requests() const;
  void clear_requests();

 private:
  std::filesystem::path routes_file_;
  std::filesystem::path log_file_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace murravine::test
