// Which entries of the manifest's "platforms" object fit this build.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace murravine::self_updater {

// The keys to try, most specific first: "<os>-<arch>-<installer>", then
// "<os>-<arch>" (e.g. "linux-x86_64-app", "linux-x86_64").
std::vector<std::string> platform_keys(std::string_view os, std::string_view arch,
                                       std::string_view installer);

// The keys as a bracketed list of double-quoted keys: ["a", "b"].
std::string format_key_list(std::span<const std::string> keys);

// This build's operating system word ("linux"), from the compiler target.
std::string_view build_os();
// This build's architecture word ("x86_64", "aarch64", ...), from the compiler.
std::string_view build_arch();
// The installer word of a bundle install.
inline constexpr std::string_view kInstallerName = "app";

}  // namespace murravine::self_updater
