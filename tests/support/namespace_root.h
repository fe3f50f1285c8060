// Root for a test without root's reach: a child process in a new user
// namespace that maps every user and group id to itself, with a mount
// namespace of its own. Inside, the child has all of root's powers over files
// (owners, modes, reading anything) while mounts it makes stay private.
// Mapping the ids needs real root (CI runs as root); callers skip otherwise.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace murravine::test {

struct NamespaceRun {
  int status = -1;  // exit status; -1 when killed by a signal
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs `body` in the child and returns its result as the exit status. The
// child is a fork of the test: `body` must not use the test framework's
// assertions; it reports through its standard output and status.
std::expected<NamespaceRun, std::string> run_as_namespace_root(const std::function<int()>& body);

// Runs the program argv[0] (an absolute path) in the child.
std::expected<NamespaceRun, std::string> run_program_as_namespace_root(
    const std::vector<std::string>& argv);

// Moves the calling process into a private mount namespace and mounts a
// tmpfs with `options` (e.g. "size=256k") on `dir`; the destructor returns
// to the namespace before, where the tmpfs never appeared. Needs root.
class PrivateTmpfs {
 public:
  PrivateTmpfs(const std::filesystem::path& dir, const std::string& options);
  ~PrivateTmpfs();
  PrivateTmpfs(const PrivateTmpfs&) = delete;
  PrivateTmpfs& operator=(const PrivateTmpfs&) = delete;

  // Empty when the tmpfs is mounted.
  const std::string& error() const { return error_; }

 private:
  int saved_ns_ = -1;
  int saved_cwd_ = -1;
  std::string error_;
};

}  // namespace murravine::test
