/*
 * Starts the Python update server as a child and passes it the certificate, the key and two files
 * it shares with the test: a routes file the test rewrites to choose the answers, and a request
 * log read back as one JSON value per line. The constructor waits for a "PORT <n>" line on the
 * child's standard output and kills the child if that line is missing. The destructor kills and
 * reaps it.
 */
#include "update_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "temp_dir.h"

extern char** environ;

#ifndef MURRAVINE_UPDATE_SERVER_SCRIPT
#error "MURRAVINE_UPDATE_SERVER_SCRIPT must name update_server.py"
#endif

namespace murravine::test {

UpdateServer::UpdateServer(const TestCa& ca, const std::filesystem::path& dir)
    : routes_file_(dir / "routes.json"), log_file_(dir / "requests.log") {
  write_file(routes_file_, "{}");
  write_file(log_file_, "");

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const std::vector<std::string> argv = {
      "python3", MURRAVINE_UPDATE_SERVER_SCRIPT, "--cert", ca.server_cert.string(), "--key",
      ca.server_key.string(), "--routes", routes_file_.string(), "--log", log_file_.string()};
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start python3");
  }

  // The first line is "PORT <n>"; a server that has not started within this
  // time is broken, not slow.
  std::string line;
  pollfd pfd{out[0], POLLIN, 0};
  while (line.find('\n') == std::string::npos) {
    // Each wait lasts up to 20 seconds. A timeout, an error or the end of output stops the loop,
    // and the check below rejects any partial line read so far.
    if (poll(&pfd, 1, 20'000) <= 0) break;
    char buf[64];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<std::size_t>(n));
  }
  close(out[0]);
  // rfind at position 0 tests for the prefix; "PORT 8443\n" gives port 8443, because stoi stops at
  // the newline.
  if (line.rfind("PORT ", 0) != 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("the update server did not start: " + line);
  }
  port_ = std::stoi(line.substr(5));
}

UpdateServer::~UpdateServer() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::string UpdateServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void UpdateServer::set_routes(const nlohmann::json& routes) {
  // Written aside and renamed, so that a request never reads half a file.
  const auto tmp = routes_file_.string() + ".tmp";
  write_file(tmp, routes.dump());
  std::filesystem::rename(tmp, routes_file_);
}

// Blank lines are skipped; every other line is parsed as one whole JSON value.
std::vector<nlohmann::json> UpdateServer::requests() const {
  std::vector<nlohmann::json> out;
  std::ifstream in(log_file_);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) out.push_back(nlohmann::json::parse(line));
  }
  return out;
}

void UpdateServer::clear_requests() { write_file(log_file_, ""); }

}  // namespace murravine::test
