// The application record: everything the platform must know about an
// application before it starts, fixed when the application is built. Each
// application generates its own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/record/built_in_assets.h"
#include "platform/record/permission_catalogue.h"
#include "platform/resources/image.h"
#include "platform/semver/version.h"

namespace murravine::platform {

// Component key -> the component's settings. JSON objects keep their keys
// in byte-wise order (nlohmann::json's std::map).
using PluginSettings = std::unordered_map<std::string, nlohmann::json>;

// A window the platform would create from the configuration. This
// application lists none: window "main" is created in code.
struct WindowSettings {
  std::string label;
  std::string url;
};

// Values the packaging tools read; the running application reads none.
struct PackagingValues {
  std::string macos_minimum_system_version;
  std::uint32_t dmg_window_width = 0;
  std::uint32_t dmg_window_height = 0;
  std::int32_t dmg_app_x = 0, dmg_app_y = 0;
  std::int32_t dmg_applications_link_x = 0, dmg_applications_link_y = 0;
  std::string linux_package_release;
  std::string ios_minimum_system_version;
};

struct AppConfiguration {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string frontend_dir;
  std::vector<std::string> bundle_icons;
  PluginSettings plugin_settings;
  PackagingValues packaging;

  // Settings this application leaves absent or empty.
  std::vector<WindowSettings> windows;
  std::optional<std::string> content_security_policy;
  std::optional<std::string> dev_content_security_policy;
  std::vector<std::pair<std::string, std::string>> response_headers;
  std::vector<std::string> capabilities;
  std::optional<std::string> tray_icon;
  std::optional<std::string> dev_url;
};

struct PackageDetails {
  std::string name;
  semver::Version version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

struct AppContext {
  AppConfiguration configuration;
  std::unique_ptr<BuiltInAssets> built_in_assets;
  PackageDetails package;
  PermissionCatalogue catalogue;
  ResolvedGrants grants;
  Image window_icon;
  std::optional<std::vector<std::uint8_t>> application_icon;
  std::optional<std::vector<std::string>> global_scripts;
};

}  // namespace murravine::platform
