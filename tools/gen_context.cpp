// Turns the configuration directory into the application record's C++:
//
//   murravine_gen_context <config/murravine.conf.json> <output dir>
//
// writes <out>/context/deployment.h (the deployment values as constants)
// and <out>/app_context_generated.cpp (build_app_context as straight-line
// code, the built-in assets compressed with brotli, the permission catalogue
// from config/permissions/ and the window icon's pixels from the 32 x 32
// bundle icon). The program then reads no file at run time.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/record/perfect_hash_map.h"
#include "platform/base64/base64.h"
#include "platform/semver/version.h"
#include "permission_manifests.h"
#include "png_file.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Any key works for a table this small; a fixed one keeps builds
// reproducible.
constexpr std::uint64_t kAssetHashKey = 0x6d75727261766e65ULL;

// Prints the message under the program's name and ends the process with status 1. Because it is
// marked noreturn, callers such as window_icon may end on a call to it without a return statement.
[[noreturn]] void die(const std::string& message) {
  std::cerr << "murravine_gen_context: " << message << "\n";
  std::exit(1);
}

// Reads the whole file as bytes, with no newline translation. Failing to open it ends the program
// rather than returning an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The parent directories are created first, so a fresh output directory needs no setup.
void write_if_changed(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::error_code ec;
  // Identical content is left untouched, so the file's modification time stays as it was and build
  // tools comparing times see nothing new. An existence check that fails reports false through ec
  // instead of throwing, and the file is then simply written.
  if (fs::exists(path, ec) && read_file(path) == text) return;
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) die("cannot write " + path.string());
}

// A C++ string literal for arbitrary bytes.
std::string literal(const std::string& text) {
  // Quote and backslash are escaped, printable ASCII passes through, and every other byte becomes
  // a three-digit octal escape.
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      // Octal escapes take at most three digits, so a digit character that follows is not absorbed
      // the way a hex escape would absorb it. For example, a newline followed by '7' becomes
      // \0127.
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

// Writes each byte as a decimal number followed by a comma, with a newline and four spaces before
// every sixteenth byte. Bytes 0x41 0x42 give "\n    65,66,". Empty input gives an empty string.
std::string byte_array(const std::string& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) out += "\n    ";
    out += std::to_string(static_cast<unsigned char>(bytes[i])) + ",";
  }
  return out;
}

// Ends the program with the key's name when it is missing, so a configuration error reads as one
// line rather than as a JSON exception.
const json& need(const json& object, const char* key) {
  if (!object.contains(key)) die(std::string("missing key \"") + key + "\" in the configuration");
  return object.at(key);
}

// Replaces every occurrence of the marker. The search restarts from the start of the text after
// each replacement.
std::string substitute(std::string text, const std::string& site_origin) {
  const std::string marker = "${site_origin}";
  for (std::size_t at; (at = text.find(marker)) != std::string::npos;)
    text.replace(at, marker.size(), site_origin);
  return text;
}

// Recurses through arrays and objects on a copy, replacing only string values. Object keys,
// numbers, booleans and null come back unchanged.
json substitute_all(const json& value, const std::string& site_origin) {
  if (value.is_string()) return substitute(value.get<std::string>(), site_origin);
  if (value.is_array() || value.is_object()) {
    json copy = value;
    for (auto& item : copy) item = substitute_all(item, site_origin);
    return copy;
  }
  return value;
}

// Emits statements that build `value` from the inside out into a variable;
// returns the variable's name.
class JsonEmitter {
 public:
  // The emitter appends to the caller's string and does not own it. The indent prefixes every
  // statement it writes.
  explicit JsonEmitter(std::string& out, std::string indent = "  ") : out_(out), indent_(std::move(indent)) {}

  // Children are emitted before their parent, so each child variable is declared before the parent
  // moves it in. For {"a":[1]} the output declares json_0 = 1, then the array json_1 that takes
  // json_0, then the object json_2 that takes json_1 under "a".
  std::string emit(const json& value) {
    if (value.is_object()) {
      std::vector<std::string> members;
      // All keys are collected first and the values emitted in the same order, so names[i] is the
      // variable for members[i].
      for (auto& [key, item] : value.items()) members.push_back(key);
      std::vector<std::string> names;
      for (const auto& key : members) names.push_back(emit(value.at(key)));
      std::string name = fresh();
      out_ += indent_ + "nlohmann::json " + name + " = nlohmann::json::object();\n";
      for (std::size_t i = 0; i < members.size(); ++i)
        out_ += indent_ + name + ".emplace(" + literal(members[i]) + ", std::move(" + names[i] + "));\n";
      return name;
    }
    if (value.is_array()) {
      std::vector<std::string> names;
      for (const auto& item : value) names.push_back(emit(item));
      std::string name = fresh();
      out_ += indent_ + "nlohmann::json " + name + " = nlohmann::json::array();\n";
      for (const auto& n : names) out_ += indent_ + name + ".push_back(std::move(" + n + "));\n";
      return name;
    }
    std::string name = fresh();
    if (value.is_string())
      out_ += indent_ + "nlohmann::json " + name + " = std::string(" + literal(value.get<std::string>()) + ");\n";
    else if (value.is_boolean())
      out_ += indent_ + "nlohmann::json " + name + " = " + (value.get<bool>() ? "true" : "false") + ";\n";
    else if (value.is_null())
      out_ += indent_ + "nlohmann::json " + name + " = nullptr;\n";
    else
      out_ += indent_ + "nlohmann::json " + name + " = " + value.dump() + ";\n";
    return name;
  }

 private:
  // The counter carries on across every emit call on one emitter, which keeps names unique within
  // that emitter's output. A new emitter starts again at json_0.
  std::string fresh() { return "json_" + std::to_string(counter_++); }
  std::string& out_;
  std::string indent_;
  int counter_ = 0;
};

using murravine::platform::PermissionCatalogue;
using murravine::platform::PermissionEntry;
using murravine::platform::PermissionGroup;
using murravine::platform::PermissionManifest;

// A list with more than one item gets a reserve call first. An empty list produces no statements
// at all.
std::string string_list(const std::string& target, const std::vector<std::string>& items,
                        const std::string& indent) {
  std::string out;
  if (items.size() > 1) out += indent + target + ".reserve(" + std::to_string(items.size()) + ");\n";
  for (const auto& item : items) out += indent + target + ".emplace_back(" + literal(item) + ");\n";
  return out;
}

// Statements that build `group` and hand it to `store`, in which "@" stands
// for the finished group.
std::string group_code(const PermissionGroup& group, const std::string& store) {
  // The braces open a block of its own, so each group's local variable named group never clashes
  // with another's.
  std::string out = "  {\n    PermissionGroup group;\n";
  out += "    group.identifier = std::string(" + literal(group.identifier) + ");\n";
  out += "    group.summary = std::string(" + literal(group.summary) + ");\n";
  out += string_list("group.members", group.members, "    ");
  std::string finish = store;
  // Only the first '@' in store is replaced. A store without '@' makes find return npos, and
  // replace then throws std::out_of_range.
  finish.replace(finish.find('@'), 1, "std::move(group)");
  return out + "    " + finish + ";\n  }\n";
}

// A permission given in full: every field that is present is set. The
// statements live in a block of their own, so names of one entry's JSON
// values never meet another's.
std::string written_out_code(const PermissionEntry& e) {
  std::string out = "  {\n    PermissionEntry entry;\n";
  // This emitter writes into the same string as the entry statements, so the JSON variables appear
  // inside this block ahead of their use.
  JsonEmitter emitter(out, "    ");
  out += "    entry.identifier = std::string(" + literal(e.identifier) + ");\n";
  if (e.summary) out += "    entry.summary = std::string(" + literal(*e.summary) + ");\n";
  out += string_list("entry.allow_commands", e.allow_commands, "    ");
  out += string_list("entry.deny_commands", e.deny_commands, "    ");
  // All values of a scope are emitted before the optional is engaged and filled. This keeps every
  // declaration of a JSON value above the statement that moves it. An absent scope writes nothing,
  // which leaves the field empty in the generated entry.
  auto scope = [&](const std::string& field, const std::optional<std::vector<json>>& values) {
    if (!values) return;
    std::vector<std::string> names;
    for (const auto& v : *values) names.push_back(emitter.emit(v));
    out += "    entry." + field + ".emplace();\n";
    for (const auto& n : names) out += "    entry." + field + "->push_back(std::move(" + n + "));\n";
  };
  scope("scope_allow", e.scope_allow);
  scope("scope_deny", e.scope_deny);
  if (e.platforms) {
    out += "    entry.platforms.emplace();\n";
    for (const auto& p : *e.platforms) out += "    entry.platforms->emplace_back(" + literal(p) + ");\n";
  }
  // Written with a u suffix inside braces, so the constant is unsigned and cannot narrow.
  if (e.revision) out += "    entry.revision = std::uint64_t{" + std::to_string(*e.revision) + "u};\n";
  // The target is the permissions map that catalogue_functions declares in the enclosing manifest
  // function.
  out += "    permissions.insert_or_assign(std::string(" + literal(e.identifier) + "), std::move(entry));\n  }\n";
  return out;
}

// One function per manifest, building it in the order the catalogue stores
// it: the default set, the other groups, then each permission by identifier.
// Permissions that follow the naming rule go through two small helpers,
// which keeps the generated file short and quick to compile.
std::string catalogue_functions(const PermissionCatalogue& catalogue) {
  // The helpers are marked maybe_unused because a catalogue may contain no permission that follows
  // the rule. The generated file places them in an anonymous namespace, where an unused function
  // would otherwise draw a warning.
  std::string out =
      "[[maybe_unused]] PermissionEntry allowing(const char* identifier, const char* command) {\n"
      "  PermissionEntry entry;\n"
      "  entry.identifier = std::string(identifier);\n"
      "  entry.allow_commands.emplace_back(command);\n"
      "  return entry;\n"
      "}\n\n"
      "[[maybe_unused]] PermissionEntry denying(const char* identifier, const char* command) {\n"
      "  PermissionEntry entry;\n"
      "  entry.identifier = std::string(identifier);\n"
      "  entry.deny_commands.emplace_back(command);\n"
      "  return entry;\n"
      "}\n\n";
  // The index numbers the functions manifest_0, manifest_1 and so on in catalogue order.
  // record_source walks the same catalogue in the same order to call them.
  std::size_t index = 0;
  for (const auto& [key, manifest] : catalogue) {
    // The key goes through literal, so a newline or other control byte in it becomes an escape and
    // cannot end the comment line early.
    out += "// " + literal(key) + "\n";
    out += "PermissionManifest manifest_" + std::to_string(index++) + "() {\n";
    out += "  PermissionManifest manifest;\n";
    if (manifest.default_set) out += group_code(*manifest.default_set, "manifest.default_set = @");
    for (const auto& [id, group] : manifest.groups)
      out += group_code(group, "manifest.groups.insert_or_assign(std::string(" + literal(id) + "), @)");
    // Entries are gathered in a local map and moved into the manifest only after all of them are
    // inserted.
    out += "  std::map<std::string, PermissionEntry> permissions;\n";
    for (const auto& [id, entry] : manifest.permissions) {
      auto by_rule = murravine::tools::entry_by_rule(id);
      // The short form is used only when the rule rebuilds exactly this entry. Any differing
      // field, or an identifier the rule does not cover, takes the written-out form.
      if (by_rule && *by_rule == entry) {
        // A rule-built entry is treated as carrying one command. A non-empty allow list picks
        // allowing with its first command; otherwise denying takes the first deny command.
        bool allow = !entry.allow_commands.empty();
        out += "  permissions.insert_or_assign(std::string(" + literal(id) + "), " +
               (allow ? "allowing(" : "denying(") + literal(id) + ", " +
               literal(allow ? entry.allow_commands[0] : entry.deny_commands[0]) + "));\n";
      } else {
        out += written_out_code(entry);
      }
    }
    out += "  manifest.permissions = std::move(permissions);\n";
    if (manifest.scope_schema) {
      // This emitter is new for each manifest function, so its names start at json_0 there without
      // clashing, each function having its own scope.
      JsonEmitter emitter(out);
      std::string name = emitter.emit(*manifest.scope_schema);
      out += "  manifest.scope_schema = std::move(" + name + ");\n";
    }
    out += "  return manifest;\n}\n\n";
  }
  return out;
}

// The compressed field holds the brotli output of the file's bytes.
struct Asset {
  std::string path;  // "/index.html"
  std::string compressed;
};

std::string brotli(const std::string& input) {
  // The buffer starts at brotli's worst-case bound. The size argument goes in as the capacity and
  // comes back as the bytes actually written, which the resize then keeps.
  std::string out(BrotliEncoderMaxCompressedSize(input.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                             input.size(), reinterpret_cast<const std::uint8_t*>(input.data()),
                             &size, reinterpret_cast<std::uint8_t*>(out.data())))
    die("brotli compression failed");
  out.resize(size);
  return out;
}

// Finds displacement pairs so that every path lands on its own entry. The
// entries are reordered into their slots.
std::vector<std::pair<std::uint32_t, std::uint32_t>> place(std::vector<Asset>& assets) {
  // n entries fill exactly n slots, so every slot ends up holding one asset.
  const std::size_t n = assets.size();
  if (n == 0) return {};
  // About five assets share a bucket, rounded up: 12 assets give (12 + 4) / 5 = 3 buckets.
  const std::size_t buckets = (n + 4) / 5;
  std::vector<std::vector<std::size_t>> members(buckets);
  std::vector<murravine::platform::HashParts> parts(n);
  for (std::size_t i = 0; i < n; ++i) {
    parts[i] = murravine::platform::hash_parts(kAssetHashKey, assets[i].path);
    members[parts[i].g % buckets].push_back(i);
  }
  std::vector<std::size_t> order(buckets);
  for (std::size_t b = 0; b < buckets; ++b) order[b] = b;
  // Fuller buckets are placed first, while most slots are still free. The stable sort keeps
  // buckets of equal size in index order, so the result depends only on the input.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return members[a].size() > members[b].size(); });
  // One displacement pair per bucket. Empty buckets keep {0, 0}.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs(buckets, {0, 0});
  std::vector<int> slot_of(n, -1);
  std::vector<bool> taken(n, false);
  for (std::size_t b : order) {
    bool placed = members[b].empty();
    // Pairs are tried in order with d1 and d2 each below n, so a bucket is retried at most n * n
    // times.
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        std::vector<std::size_t> slots;
        bool ok = true;
        for (std::size_t i : members[b]) {
          // Each member's slot comes from its two hash parts and the bucket's pair. This is the
          // same key and pair table that record_source passes to the generated PerfectHashMap.
          std::uint32_t slot = (d2 + parts[i].f1 * d1 + parts[i].f2) % static_cast<std::uint32_t>(n);
          // A slot is rejected if an earlier bucket holds it or if another member of this bucket
          // has already claimed it in this attempt.
          if (taken[slot] || std::find(slots.begin(), slots.end(), slot) != slots.end()) {
            ok = false;
            break;
          }
          slots.push_back(slot);
        }
        if (!ok) continue;
        // Slots are marked taken only once the whole bucket fits, so a failed attempt leaves no
        // trace.
        for (std::size_t k = 0; k < slots.size(); ++k) {
          taken[slots[k]] = true;
          slot_of[members[b][k]] = static_cast<int>(slots[k]);
        }
        pairs[b] = {d1, d2};
        placed = true;
      }
    }
    // A bucket with no fitting pair in the searched range ends the program rather than emitting a
    // table with collisions.
    if (!placed) die("no perfect hash found for the built-in assets");
  }
  std::vector<Asset> ordered(n);
  // The assets move into slot order, so an asset's index in the generated entry table equals its
  // slot.
  for (std::size_t i = 0; i < n; ++i) ordered[static_cast<std::size_t>(slot_of[i])] = assets[i];
  assets = std::move(ordered);
  return pairs;
}

std::vector<Asset> collect_assets(const fs::path& dir) {
  std::vector<Asset> assets;
  if (!fs::is_directory(dir)) die("front-end directory " + dir.string() + " does not exist");
  // Only regular files are kept. Paths are relative to the front-end directory and use forward
  // slashes, so dist/js/app.js becomes "/js/app.js".
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::string rel = fs::relative(entry.path(), dir).generic_string();
    assets.push_back(Asset{"/" + rel, brotli(read_file(entry.path()))});
  }
  // Sorting by path removes any dependence on directory iteration order. place relies on that
  // order, so the generated tables come out the same from build to build.
  std::sort(assets.begin(), assets.end(), [](const Asset& a, const Asset& b) { return a.path < b.path; });
  return assets;
}

// The window icon is the bundle's 32 x 32 icon: the first PNG among the
// bundle icons with that size, so the window and the bundle always agree.
murravine::tools::RgbaImage window_icon(const fs::path& config_dir, const json& bundle_icons) {
  // Bundle icons are tried in their listed order, and the first qualifying one wins.
  for (const auto& entry : bundle_icons) {
    std::string name = entry.get<std::string>();
    if (!name.ends_with(".png")) continue;
    std::string bytes = read_file(config_dir / name);
    std::span<const std::uint8_t> file(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // Only the PNG header's size is checked here, so icons of other sizes are skipped without
    // being decoded.
    auto size = murravine::tools::png_size(file);
    if (!size || *size != std::pair<std::uint32_t, std::uint32_t>{32, 32}) continue;
    auto image = murravine::tools::decode_png(file);
    // A 32 x 32 file that fails to decode stops the build rather than falling through to a later
    // icon.
    if (!image) die(name + ": " + image.error());
    return std::move(*image);
  }
  die("no 32 x 32 PNG among the bundle icons for the window icon");
}

// The update key alone, for the administrator's helper, which verifies
// packages with the key the application trusts and nothing else of the
// record.
std::string update_key_header(const json& plugins) {
  // This receives the plugins after substitution and after any --update-pubkey-file override, so
  // the header holds the same key as the generated record.
  return "// Generated from config/murravine.conf.json; edit the configuration, not this file.\n"
         "#pragma once\n\n#include <string_view>\n\nnamespace murravine::context {\n\n"
         "// Base64 of the minisign public-key file that update packages are signed with.\n"
         "inline constexpr std::string_view UPDATE_PUBLIC_KEY = " +
         literal(plugins.at("updater").at("pubkey").get<std::string>()) +
         ";\n\n}  // namespace murravine::context\n";
}

// The package version as a constant expression. The text is parsed here, so
// that a version the updater could not compare stops the build rather than
// the application's start.
std::string version_code(const std::string& text) {
  // The version text is parsed at generation time, and its fields are written out as a designated
  // initializer.
  auto version = murravine::semver::Version::parse(text);
  if (!version) die("the configuration's version \"" + text + "\" is not a version: " + version.error());
  auto identifiers = [](const char* field, const std::vector<std::string>& items) {
    // Empty identifier lists add nothing, so "1.2.3" yields semver::Version{.major = 1u, .minor =
    // 2u, .patch = 3u}.
    if (items.empty()) return std::string();
    std::string out = std::string(", .") + field + " = {";
    for (std::size_t i = 0; i < items.size(); ++i)
      out += (i ? ", " : "") + std::string("std::string(") + literal(items[i]) + ")";
    return out + "}";
  };
  return "semver::Version{.major = " + std::to_string(version->major) + "u, .minor = " +
         std::to_string(version->minor) + "u, .patch = " + std::to_string(version->patch) + "u" +
         identifiers("pre_release", version->pre_release) + identifiers("build", version->build) + "}";
}

std::string deployment_header(const json& config) {
  const json& d = need(config, "deployment");
  std::string out =
      "// Generated from config/murravine.conf.json; edit the configuration, not this file.\n"
      "#pragma once\n\n#include <array>\n#include <string_view>\n\n"
      "namespace murravine::context {\n\n";
  auto constant = [&](const char* name, const std::string& value) {
    out += "inline constexpr std::string_view " + std::string(name) + " = " + literal(value) + ";\n";
  };
  // Each value must be a JSON string; get throws for any other type.
  constant("SITE_ORIGIN", need(d, "site_origin").get<std::string>());
  constant("SERVICE_DOMAIN", need(d, "service_domain").get<std::string>());
  constant("PAYMENT_DOMAIN", need(d, "payment_domain").get<std::string>());
  const json& hosts = need(d, "allowed_external_hosts");
  // The array's length is the host count at generation time, so the constant's type changes with
  // the list.
  out += "inline constexpr std::array<std::string_view, " + std::to_string(hosts.size()) +
         "> ALLOWED_EXTERNAL_HOSTS = {";
  for (std::size_t i = 0; i < hosts.size(); ++i)
    out += (i ? ", " : "") + literal(hosts[i].get<std::string>());
  out += "};\n";
  const json& deep_link = need(need(config, "plugins"), "deep-link");
  // Only the first scheme is used. The value is read from the configuration as written, before the
  // site-origin marker is substituted.
  constant("LINK_SCHEME", deep_link.at("desktop").at("schemes").at(0).get<std::string>());
  out += "\n}  // namespace murravine::context\n";
  return out;
}

std::string record_source(const json& config, const json& plugins, const std::vector<Asset>& assets,
                          const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs,
                          const PermissionCatalogue& catalogue, const murravine::tools::RgbaImage& icon) {
  std::string out =
      "// Generated from config/ and dist/; edit those, not this file.\n"
      "#include <array>\n#include <cstdint>\n#include <memory>\n#include <span>\n"
      "#include <map>\n#include <string>\n#include <string_view>\n#include <utility>\n#include <vector>\n\n"
      "#include <nlohmann/json.hpp>\n\n"
      "#include \"context/record.h\"\n\n"
      "namespace murravine::context {\n\n"
      "using platform::AppConfiguration;\nusing platform::AppContext;\n"
      "using platform::BuiltInAssets;\nusing platform::PackageDetails;\n"
      "using platform::PackagingValues;\nusing platform::PerfectHashMap;\n"
      "using platform::PermissionCatalogue;\nusing platform::PermissionEntry;\n"
      "using platform::PermissionGroup;\nusing platform::PermissionManifest;\n"
      "using platform::ResolvedGrants;\n\nnamespace {\n\n";
  char key[32];
  // The key is printed as sixteen hex digits with a ULL suffix, so the generated constant equals
  // the kAssetHashKey that place used to compute the slots.
  std::snprintf(key, sizeof key, "0x%016llxULL", static_cast<unsigned long long>(kAssetHashKey));
  out += "constexpr std::uint64_t ASSET_HASH_KEY = " + std::string(key) + ";\n\n";
  // Assets arrive in slot order from place, so ASSET_i is the asset in slot i.
  for (std::size_t i = 0; i < assets.size(); ++i)
    out += "constexpr std::uint8_t ASSET_" + std::to_string(i) + "[] = {" + byte_array(assets[i].compressed) +
           "\n};\n";
  out += "\nconstexpr std::pair<std::uint32_t, std::uint32_t> ASSET_DISPLACEMENTS[] = {";
  // One pair per bucket, in bucket order. A trailing comma after the last pair is valid in an
  // initializer.
  for (auto [d1, d2] : pairs) out += "{" + std::to_string(d1) + ", " + std::to_string(d2) + "}, ";
  out += "};\n";
  out += "const std::pair<std::string_view, std::span<const std::uint8_t>> ASSET_ENTRIES[] = {\n";
  for (std::size_t i = 0; i < assets.size(); ++i)
    out += "    {" + literal(assets[i].path) + ", std::span<const std::uint8_t>(ASSET_" + std::to_string(i) +
           ")},\n";
  out += "};\n\n";
  out += "constexpr std::string_view AUTHORS = " + literal(need(config.at("package"), "authors").get<std::string>()) + ";\n";
  out += "constexpr std::string_view DESCRIPTION = " +
         literal(need(config.at("package"), "description").get<std::string>()) + ";\n";
  out += "constexpr std::string_view PACKAGE_NAME = " +
         literal(need(config.at("package"), "package_name").get<std::string>()) + ";\n";
  out += "\n// The default window icon, " + std::to_string(icon.width) + " x " + std::to_string(icon.height) +
         " RGBA, rows from the top; the record refers to it in place.\n";
  // The array's length comes from the decoded pixel buffer. The Image built later refers to this
  // array rather than to a copy of it.
  out += "constexpr std::uint8_t WINDOW_ICON_PIXELS[" + std::to_string(icon.rgba.size()) + "] = {" +
         byte_array(std::string(icon.rgba.begin(), icon.rgba.end())) + "\n};\n\n";
  // The manifest functions and their helpers land in the generated anonymous namespace.
  out += catalogue_functions(catalogue);
  out += "}  // namespace\n\n";

  // The hash table is given no displacements and no entries, so it starts empty.
  out +=
      "BuiltInAssets built_in_assets() {\n"
      "  return BuiltInAssets(\n"
      "      PerfectHashMap<BuiltInAssets::Bytes>{ASSET_HASH_KEY, ASSET_DISPLACEMENTS, ASSET_ENTRIES},\n"
      "      BuiltInAssets::Hashes{}, PerfectHashMap<BuiltInAssets::Hashes>{ASSET_HASH_KEY, {}, {}});\n"
      "}\n\n";

  out += "AppContext build_app_context(BuiltInAssets assets) {\n";
  out += "  AppConfiguration configuration;\n";
  // literal takes a std::string, so each value is converted from JSON here. A value that is not a
  // string throws.
  out += "  configuration.product_name = std::string(" + literal(config.at("product_name")) + ");\n";
  out += "  configuration.version = std::string(" + literal(config.at("version")) + ");\n";
  out += "  configuration.identifier = std::string(" + literal(config.at("identifier")) + ");\n";
  out += "  configuration.frontend_dir = std::string(" + literal(config.at("frontend_dir")) + ");\n";
  for (const auto& icon : need(config, "bundle_icons"))
    out += "  configuration.bundle_icons.push_back(std::string(" + literal(icon.get<std::string>()) + "));\n";
  const json& p = need(config, "packaging");
  out += "  configuration.packaging.macos_minimum_system_version = std::string(" +
         literal(p.at("macos_minimum_system_version")) + ");\n";
  // dump writes the JSON number as it stands, so a width of 660 appears as 660.
  out += "  configuration.packaging.dmg_window_width = " + p.at("dmg_window_size").at("width").dump() + ";\n";
  out += "  configuration.packaging.dmg_window_height = " + p.at("dmg_window_size").at("height").dump() + ";\n";
  out += "  configuration.packaging.dmg_app_x = " + p.at("dmg_app_position").at("x").dump() + ";\n";
  out += "  configuration.packaging.dmg_app_y = " + p.at("dmg_app_position").at("y").dump() + ";\n";
  out += "  configuration.packaging.dmg_applications_link_x = " +
         p.at("dmg_applications_link_position").at("x").dump() + ";\n";
  out += "  configuration.packaging.dmg_applications_link_y = " +
         p.at("dmg_applications_link_position").at("y").dump() + ";\n";
  out += "  configuration.packaging.linux_package_release = std::string(" +
         literal(p.at("linux_package_release")) + ");\n";
  out += "  configuration.packaging.ios_minimum_system_version = std::string(" +
         literal(p.at("ios_minimum_system_version")) + ");\n\n";

  // One emitter serves every plugin, so the counter keeps variable names unique across all
  // components within build_app_context.
  JsonEmitter emitter(out);
  for (auto& [component, settings] : plugins.items()) {
    std::string name = emitter.emit(settings);
    out += "  configuration.plugin_settings.emplace(std::string(" + literal(component) + "), std::move(" +
           name + "));\n";
  }

  // The assets passed in at run time are moved onto the heap before the record takes ownership of
  // them.
  out += "\n  auto built_in = std::make_unique<BuiltInAssets>(std::move(assets));\n\n";
  // The version appears twice: as text in the configuration and as a parsed Version in the package
  // details.
  out += "  PackageDetails package{std::string(" + literal(config.at("product_name")) + "), " +
         version_code(config.at("version").get<std::string>()) + ", AUTHORS, DESCRIPTION, PACKAGE_NAME};\n\n";
  out += "  PermissionCatalogue catalogue;\n";
  std::size_t index = 0;
  // The index restarts at zero and follows the same catalogue order as catalogue_functions, so
  // manifest_i is the function generated for this key.
  for (const auto& [key, manifest] : catalogue)
    out += "  catalogue.insert_or_assign(std::string(" + literal(key) + "), manifest_" + std::to_string(index++) +
           "());\n";
  out += "\n  ResolvedGrants grants;\n\n";
  out +=
      "  return AppContext{std::move(configuration), std::move(built_in), std::move(package),\n"
      "                    std::move(catalogue), std::move(grants),\n"
      "                    platform::Image{" + std::to_string(icon.width) + ", " + std::to_string(icon.height) +
      ", std::span<const std::uint8_t>(WINDOW_ICON_PIXELS)},\n"
      "                    std::nullopt,\n"
      "                    std::nullopt};\n";
  out += "}\n\n}  // namespace murravine::context\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // The key file option is recognised only as exactly the third and fourth arguments.
  const bool own_key = argc == 5 && std::string_view(argv[3]) == "--update-pubkey-file";
  if (argc != 3 && !own_key) {
    die("usage: murravine_gen_context <config.json> <output dir> "
        "[--update-pubkey-file <minisign public key file>]");
  }
  fs::path config_path = argv[1];
  fs::path out_dir = argv[2];
  json config;
  try {
    // Parse errors are caught and reported against the configuration's path.
    config = json::parse(read_file(config_path));
  } catch (const json::exception& e) {
    die(config_path.string() + ": " + e.what());
  }
  // The site origin is read before substitution and then replaces the marker throughout the plugin
  // settings.
  const std::string site_origin = need(need(config, "deployment"), "site_origin").get<std::string>();
  json plugins = substitute_all(need(config, "plugins"), site_origin);
  if (own_key) {
    // A test build's own key: the setting holds the key file as Base64, as
    // the configured one does.
    const std::string key_file = read_file(argv[4]);
    // A file without a newline, or one longer than 4096 bytes, is rejected before it is encoded.
    if (key_file.find("\n") == std::string::npos || key_file.size() > 4096) {
      die(std::string(argv[4]) + ": not a minisign public key file");
    }
    // The whole file is encoded, newlines included. The updater section must exist, while a pubkey
    // entry is added or overwritten.
    plugins.at("updater")["pubkey"] = murravine::base64::encode(key_file);
  }

  // The front-end directory is resolved relative to the configuration file's directory, not the
  // working directory.
  fs::path frontend = config_path.parent_path() / need(config, "frontend_dir").get<std::string>();
  std::vector<Asset> assets = collect_assets(frontend);
  // Must run after collect_assets, because place reorders the very vector that record_source then
  // writes out.
  auto pairs = place(assets);

  auto catalogue = murravine::tools::load_permission_manifests(config_path.parent_path() / "permissions");
  if (!catalogue) die(catalogue.error());
  murravine::tools::RgbaImage icon = window_icon(config_path.parent_path(), need(config, "bundle_icons"));

  // Each output is written only when its text differs from the file already there.
  write_if_changed(out_dir / "context" / "deployment.h", deployment_header(config));
  write_if_changed(out_dir / "context" / "update_key.h", update_key_header(plugins));
  write_if_changed(out_dir / "app_context_generated.cpp",
                   record_source(config, plugins, assets, pairs, *catalogue, icon));
  return 0;
}
