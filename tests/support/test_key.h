// The update key pair that the build made for its test-key programs (the
// test-key application and the test-key administrator helper), and that
// helper, which replaces the bundle in a directory of the build tree.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "minisign_tool.h"
#include "namespace_root.h"

namespace murravine::test {

// The key pair both test-key programs trust.
KeyPair build_test_key();

// The test-key helper, and the directory where it replaces "Murravine.app".
std::filesystem::path testkey_helper();
std::filesystem::path testkey_system_apps();

// An Info.plist as the build writes it, declaring `version`.
std::string info_plist(const std::string& version);

// Runs `body` as root in a user and mount namespace in which the directory
// `apps` is mounted on testkey_system_apps(), so that `apps/Murravine.app`
// is the system-wide bundle for the test-key helper.
std::expected<NamespaceRun, std::string> run_with_system_apps(const std::filesystem::path& apps,
                                                              const std::function<int()>& body);

// Runs the test-key helper with `args` that way, with the environment that
// pkexec gives it (no locale: the C locale). `before_exec` runs in the child
// just before the helper starts (to set limits, say).
std::expected<NamespaceRun, std::string> run_testkey_helper(
    const std::vector<std::string>& args, const std::filesystem::path& apps,
    const std::function<void()>& before_exec = {});

}  // namespace murravine::test
