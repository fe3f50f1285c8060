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

// The bundle of the running executable (/proc/self/exe).
std::expected<std::filesystem::path, std::string> running_bundle();

// Where the administrator helper is installed: beside the executable.
std::filesystem::path admin_helper_in(const std::filesystem::path& bundle);

}  // namespace murravine::self_updater
