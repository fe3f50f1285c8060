// A child process with a mount namespace of its own, for tests that need a
// real file system in a state the machine's own never is (full, say).
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace murravine::test {

// Runs `body` in a forked child that is root in a new user namespace with a
// new mount namespace: what it mounts nobody else sees, and it all goes
// when the child ends. Returns what `body` returned, or why the child could
// not run it (a kernel without unprivileged user namespaces, say). The
// child is single-threaded, so `body` must not rely on the parent's threads.
std::expected<std::string, std::string> in_private_mounts(const std::function<std::string()>& body);

// Mounts a tmpfs of `bytes` bytes at `dir` (inside in_private_mounts).
// Returns an empty text, or what failed.
std::string mount_tmpfs(const std::filesystem::path& dir, std::size_t bytes);

}  // namespace murravine::test
