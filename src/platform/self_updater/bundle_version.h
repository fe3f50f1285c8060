// The version an installed bundle declares: CFBundleShortVersionString in
// its Contents/Info.plist, which the build writes from the configuration.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/semver/version.h"

namespace murravine::self_updater {

// The version in the text of an Info.plist: the <string> that follows
// <key>CFBundleShortVersionString</key>. Errors name what is missing.
std::expected<semver::Version, std::string> info_plist_version(std::string_view plist);

// Reads Contents/Info.plist below the open bundle directory `bundle_dir`
// without following links (at most 1 MiB) and returns its version.
std::expected<semver::Version, std::string> installed_bundle_version(int bundle_dir);

}  // namespace murravine::self_updater
