// Where the entries of a package land inside the new bundle directory.
//
// The archive's top-level directory is the bundle itself, so the first
// component of every path is dropped. Nothing may land outside the bundle:
// absolute paths and ".." components are refused outright, and a symbolic
// link may only point at a place inside the bundle.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace murravine::self_updater {

// The path inside the bundle of the archive entry `entry_path`, with its
// first component dropped and "." components and repeated "/" removed.
// Nothing when no component remains (the top-level directory itself, or a
// file at the top level). An error for an absolute path or a ".." component.
std::expected<std::optional<std::string>, std::string> path_in_bundle(std::string_view entry_path);

// True when a symbolic link at `link_path` (a path inside the bundle as
// returned above) with the target `target` stays inside the bundle when read
// by its text alone: the target is relative and never climbs above the
// bundle directory at any step.
bool link_target_stays_inside(std::string_view link_path, std::string_view target);

}  // namespace murravine::self_updater
