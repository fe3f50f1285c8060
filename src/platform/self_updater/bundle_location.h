// Where the running application bundle lies: the directory that holds the
// "Contents/MacOS" directory of the executable.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace murravine::self_updater {

// "<bundle>/Contents/MacOS/<exe>" -> "<bundle>"; an error for any other layout.
std::expected<std::filesystem::path, std::string> bundle_from_executable(
    const std::filesystem::path& executable);

// Where the administrator helper is installed: a fixed path outside any
// bundle (under the install prefix's libexec directory), root-owned when root
// installed it, so that no user can change what pkexec runs.
std::filesystem::path installed_admin_helper();

// Where the build installs the application bundle for everyone (under the
// install prefix's library directory): the one bundle that the
// administrator helper replaces.
std::filesystem::path system_bundle();

}  // namespace murravine::self_updater
