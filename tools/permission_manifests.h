// Reads the permission manifests kept as data in config/permissions/.
//
// One JSON file per manifest, an object with exactly these keys:
//
//   "manifest"                the manifest's key in the catalogue
//   "default_set"             null, or a group: {"identifier", "summary", "members"}
//   "groups"                  the other groups, identifier -> group
//   "scope_schema"            null (absent) or the JSON value
//   "allow_and_deny_by_rule"  names N in byte-wise order; each gives the
//                             permission "allow-N", allowing only the command
//                             N with every "-" turned into "_", and "deny-N",
//                             denying only that command; nothing else is set
//   "other_permissions"       identifier -> permission written out in full,
//                             every field present ("identifier", "summary",
//                             "allow_commands", "deny_commands", "scope_allow",
//                             "scope_deny", "platforms", "revision"), null
//                             where the field is absent
//
// A group member is an identifier of the manifest's own permissions or the
// default set of another manifest, written "<key>:default".
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/record/permission_catalogue.h"

namespace murravine::tools {

// The command that a permission named "allow-N" or "deny-N" refers to: N with
// every "-" replaced by "_".
std::string command_for_name(std::string_view name);

// The permission that the naming rule gives for `identifier` ("allow-..." or
// "deny-..."); nothing for any other identifier.
std::expected<platform::PermissionEntry, std::string> entry_by_rule(std::string_view identifier);

// Every *.json file of `dir`, checked and assembled into a catalogue; the
// error names the file and what is wrong with it.
std::expected<platform::PermissionCatalogue, std::string> load_permission_manifests(
    const std::filesystem::path& dir);

}  // namespace murravine::tools
