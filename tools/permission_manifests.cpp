/*
 * Reads every manifest JSON file in a directory and assembles the manifests into a catalogue keyed
 * by each file's "manifest" value. Each file goes through manifest(), which checks its exact key
 * set with expect_keys and builds groups with group(). Permissions come from two sources: names
 * expanded by entry_by_rule, and entries written out in full and read by written_out.
 * Cross-manifest group members can only be checked once every file is loaded, so check_members
 * runs last. Failures inside the file throw Invalid, and load_permission_manifests turns them into
 * an error string that names the file or directory.
 */
#include "permission_manifests.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

namespace murravine::tools {
namespace fs = std::filesystem;
using nlohmann::json;
using platform::PermissionCatalogue;
using platform::PermissionEntry;
using platform::PermissionGroup;
using platform::PermissionManifest;

namespace {

constexpr std::string_view kAllow = "allow-";
constexpr std::string_view kDeny = "deny-";
constexpr std::string_view kDefaultSuffix = ":default";

// Thrown only inside this file and turned into the error result at its edge.
struct Invalid {
  std::string message;
};

[[noreturn]] void invalid(const std::string& message) { throw Invalid{message}; }

// Requires the key set to match exactly: a missing key and an extra key are both rejected, so
// every field is always present, even if it is null.
void expect_keys(const json& object, const std::vector<std::string>& keys, const std::string& what) {
  if (!object.is_object()) invalid(what + " must be an object");
  for (const auto& key : keys)
    if (!object.contains(key)) invalid(what + " lacks \"" + key + "\"");
  for (const auto& [key, value] : object.items())
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) invalid(what + " has unknown key \"" + key + "\"");
}

std::string text(const json& value, const std::string& what) {
  if (!value.is_string()) invalid(what + " must be a string");
  return value.get<std::string>();
}

std::vector<std::string> texts(const json& value, const std::string& what) {
  if (!value.is_array()) invalid(what + " must be a list of strings");
  std::vector<std::string> out;
  for (const auto& item : value) out.push_back(text(item, what + " entry"));
  return out;
}

// Keeps null and an empty list apart: null gives nothing, while [] gives an empty vector.
std::optional<std::vector<json>> json_list(const json& value, const std::string& what) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_array()) invalid(what + " must be null or a list");
  return std::vector<json>(value.begin(), value.end());
}

// A member listed twice is rejected, so members form a set kept in written order.
PermissionGroup group(const json& value, const std::string& what) {
  expect_keys(value, {"identifier", "summary", "members"}, what);
  PermissionGroup g{text(value.at("identifier"), what + " identifier"), text(value.at("summary"), what + " summary"),
                    texts(value.at("members"), what + " members")};
  std::set<std::string> seen;
  for (const auto& m : g.members)
    if (!seen.insert(m).second) invalid(what + " lists \"" + m + "\" twice");
  return g;
}

PermissionEntry written_out(const std::string& key, const json& value) {
  const std::string what = "permission \"" + key + "\"";
  expect_keys(value,
              {"identifier", "summary", "allow_commands", "deny_commands", "scope_allow", "scope_deny", "platforms",
               "revision"},
              what);
  PermissionEntry e;
  e.identifier = text(value.at("identifier"), what + " identifier");
  // The object's key and its "identifier" must agree, so one permission can't be filed under
  // another's name.
  if (e.identifier != key) invalid(what + " has identifier \"" + e.identifier + "\"");
  if (!value.at("summary").is_null()) e.summary = text(value.at("summary"), what + " summary");
  e.allow_commands = texts(value.at("allow_commands"), what + " allow_commands");
  e.deny_commands = texts(value.at("deny_commands"), what + " deny_commands");
  e.scope_allow = json_list(value.at("scope_allow"), what + " scope_allow");
  e.scope_deny = json_list(value.at("scope_deny"), what + " scope_deny");
  if (!value.at("platforms").is_null()) e.platforms = texts(value.at("platforms"), what + " platforms");
  const json& revision = value.at("revision");
  if (!revision.is_null()) {
    // Only a non-negative integer JSON value passes is_number_unsigned, so -1, 2.5 and 0 all fail
    // here.
    if (!revision.is_number_unsigned() || revision.get<std::uint64_t>() == 0)
      invalid(what + " revision must be null or a positive whole number");
    e.revision = revision.get<std::uint64_t>();
  }
  return e;
}

std::pair<std::string, PermissionManifest> manifest(const json& file) {
  expect_keys(file,
              {"manifest", "default_set", "groups", "scope_schema", "allow_and_deny_by_rule", "other_permissions"},
              "the manifest");
  std::string key = text(file.at("manifest"), "\"manifest\"");
  // The empty key is rejected here; check_members later splits "<key>:default" on this key.
  if (key.empty()) invalid("the manifest key is empty");
  PermissionManifest m;
  if (!file.at("default_set").is_null()) m.default_set = group(file.at("default_set"), "the default set");
  if (!file.at("groups").is_object()) invalid("\"groups\" must be an object");
  for (const auto& [id, g] : file.at("groups").items()) m.groups.emplace(id, group(g, "group \"" + id + "\""));
  if (!file.at("scope_schema").is_null()) m.scope_schema = file.at("scope_schema");

  const auto names = texts(file.at("allow_and_deny_by_rule"), "\"allow_and_deny_by_rule\"");
  // Kept in the order the catalogue stores them, so the file reads like the
  // catalogue's own listing.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) invalid("empty name in \"allow_and_deny_by_rule\"");
    // The comparison is strict, so a repeated name fails too: "a", "a" is rejected because "a" <
    // "a" is false.
    if (i > 0 && !(names[i - 1] < names[i]))
      invalid("\"allow_and_deny_by_rule\" is not in byte-wise order at \"" + names[i] + "\"");
  }
  for (const auto& n : names)
    for (std::string_view prefix : {kAllow, kDeny}) {
      std::string id = std::string(prefix) + n;
      // Dereferencing is sound here, because each name was checked to be non-empty and the
      // prefixed identifier is therefore longer than its prefix. For example, "open-file" gives
      // "allow-open-file", which allows "open_file", and "deny-open-file", which denies it.
      m.permissions.emplace(id, *entry_by_rule(id));
    }

  const json& others = file.at("other_permissions");
  if (!others.is_object()) invalid("\"other_permissions\" must be an object");
  for (const auto& [id, value] : others.items()) {
    if (!id.starts_with(kAllow) && !id.starts_with(kDeny))
      invalid("permission \"" + id + "\" starts with neither \"allow-\" nor \"deny-\"");
    // An identifier may come from the rule or be written out, but not both.
    if (m.permissions.contains(id)) invalid("permission \"" + id + "\" is also given by the rule");
    m.permissions.emplace(id, written_out(id, value));
  }
  return {std::move(key), std::move(m)};
}

// Members name permissions of their own manifest, or another manifest's
// default set.
void check_members(const PermissionCatalogue& catalogue) {
  // Each member is first looked up among the manifest's own permissions. Only if that fails is it
  // read as "<key>:default". For example, "fs:default" passes only if another manifest keyed "fs"
  // exists and has a default set.
  for (const auto& [key, m] : catalogue) {
    std::vector<const PermissionGroup*> all;
    if (m.default_set) all.push_back(&*m.default_set);
    for (const auto& [id, g] : m.groups) all.push_back(&g);
    for (const PermissionGroup* g : all) {
      for (const auto& member : g->members) {
        if (m.permissions.contains(member)) continue;
        if (member.ends_with(kDefaultSuffix)) {
          auto other = catalogue.find(member.substr(0, member.size() - kDefaultSuffix.size()));
          // A manifest can't point at its own default set this way.
          if (other != catalogue.end() && other->first != key && other->second.default_set) continue;
        }
        invalid("manifest \"" + key + "\": group \"" + g->identifier + "\" names unknown \"" + member + "\"");
      }
    }
  }
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) invalid("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// For example, "read-dir" becomes "read_dir"; every other character is kept.
std::string command_for_name(std::string_view name) {
  std::string command(name);
  std::replace(command.begin(), command.end(), '-', '_');
  return command;
}

std::expected<PermissionEntry, std::string> entry_by_rule(std::string_view identifier) {
  PermissionEntry e;
  e.identifier = identifier;
  // A bare "allow-" or "deny-" has no name after the prefix and falls through to the error. A
  // valid identifier sets exactly one command list.
  if (identifier.starts_with(kAllow) && identifier.size() > kAllow.size())
    e.allow_commands.push_back(command_for_name(identifier.substr(kAllow.size())));
  else if (identifier.starts_with(kDeny) && identifier.size() > kDeny.size())
    e.deny_commands.push_back(command_for_name(identifier.substr(kDeny.size())));
  else
    return std::unexpected("\"" + std::string(identifier) + "\" is neither \"allow-\" nor \"deny-\" and a name");
  return e;
}

// The first file that fails stops the load, and no partial catalogue is returned.
std::expected<PermissionCatalogue, std::string> load_permission_manifests(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return std::unexpected(dir.string() + " is not a directory");
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
  // Sorting the paths makes the load order fixed, so when a key is defined twice the later path is
  // the one reported.
  std::sort(files.begin(), files.end());

  PermissionCatalogue catalogue;
  for (const auto& path : files) {
    try {
      auto [key, m] = manifest(json::parse(read_file(path)));
      // A repeated key is raised as Invalid, so it is reported with the path of the second file
      // like any other per-file error.
      if (catalogue.contains(key)) invalid("manifest \"" + key + "\" is defined twice");
      catalogue.emplace(std::move(key), std::move(m));
    } catch (const Invalid& e) {
      return std::unexpected(path.string() + ": " + e.message);
    } catch (const json::exception& e) {
      return std::unexpected(path.string() + ": " + e.what());
    }
  }
  try {
    // This runs after every file is loaded, because a member may name the default set of a
    // manifest read later.
    check_members(catalogue);
  } catch (const Invalid& e) {
    return std::unexpected(dir.string() + ": " + e.message);
  }
  return catalogue;
}

}  // namespace murravine::tools
