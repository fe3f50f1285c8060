// The permission manifests of the platform core and its components. They
// describe what a grant could give a page; this application grants nothing,
// so the catalogue travels in the record as inert data.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace murravine::platform {

struct PermissionGroup {
  std::string identifier;
  std::string summary;
  std::vector<std::string> members;  // in listed order

  friend bool operator==(const PermissionGroup&, const PermissionGroup&) = default;
};

struct PermissionEntry {
  std::string identifier;
  std::optional<std::string> summary;
  std::vector<std::string> allow_commands;
  std::vector<std::string> deny_commands;
  std::optional<std::vector<nlohmann::json>> scope_allow;
  std::optional<std::vector<nlohmann::json>> scope_deny;
  std::optional<std::vector<std::string>> platforms;
  std::optional<std::uint64_t> revision;  // never zero when present

  friend bool operator==(const PermissionEntry&, const PermissionEntry&) = default;
};

struct PermissionManifest {
  std::optional<PermissionGroup> default_set;
  std::map<std::string, PermissionEntry> permissions;  // byte-wise key order
  std::map<std::string, PermissionGroup> groups;
  std::optional<nlohmann::json> scope_schema;

  friend bool operator==(const PermissionManifest&, const PermissionManifest&) = default;
};

// Keyed by manifest key in byte-wise order ("core" < "core:app").
using PermissionCatalogue = std::map<std::string, PermissionManifest>;

// What the configuration grants out of the catalogue. The command gate
// consults only these tables; all of them are empty here, so every native
// command a page asks for is refused.
struct ResolvedGrants {
  std::map<std::string, std::vector<std::string>> allowed_commands;
  std::map<std::string, std::vector<std::string>> denied_commands;
  std::map<std::string, std::vector<nlohmann::json>> command_scopes;
  std::vector<nlohmann::json> global_scopes;

  bool empty() const {
    return allowed_commands.empty() && denied_commands.empty() && command_scopes.empty() &&
           global_scopes.empty();
  }
  // True when a page may call `command`; always false with empty tables.
  bool allows(const std::string& command) const;
};

}  // namespace murravine::platform
