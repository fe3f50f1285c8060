/*
 * Derives the bundle directory from the executable's path by text alone, and returns the helper
 * and system-bundle paths fixed at build time.
 */
#include "platform/self_updater/bundle_location.h"

namespace murravine::self_updater {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> bundle_from_executable(const fs::path& executable) {
  const fs::path macos = executable.parent_path();
  const fs::path contents = macos.parent_path();
  // Refuses the relative "Contents/MacOS/x", whose bundle would be empty, and "/Contents/MacOS/x",
  // whose bundle would be the root.
  if (macos.filename() != "MacOS" || contents.filename() != "Contents" ||
      contents.parent_path().empty() || contents.parent_path() == contents.root_path()) {
    return std::unexpected("the running executable is not inside an application bundle: " +
                           executable.string());
  }
  return contents.parent_path();
}

fs::path installed_admin_helper() { return MURRAVINE_INSTALL_HELPER_PATH; }

fs::path system_bundle() { return MURRAVINE_SYSTEM_BUNDLE_PATH; }

}  // namespace murravine::self_updater
