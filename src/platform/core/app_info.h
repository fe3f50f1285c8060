#pragma once

#include <string>

#include "platform/semver/version.h"

namespace murravine::platform {

// The application's name and version as the running application reports
// them (from the package details of the record).
struct AppInfo {
  std::string name;
  semver::Version version;
};

}  // namespace murravine::platform
