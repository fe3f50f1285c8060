/*
 * Parses the update endpoint's JSON answer into a Manifest and picks the release entry for this
 * build. read_manifest turns the body into a json tree and hands it to read_object, which checks
 * the version, then the optional notes and pub_date, then either every entry under "platforms" or
 * the top-level url and signature. The first problem found ends the read with its message.
 * choose_release then works on the finished Manifest and relies on read_object having set exactly
 * one of platforms and release.
 */
#include "platform/self_updater/manifest.h"

#include <nlohmann/json.hpp>

#include "platform/self_updater/platform_keys.h"
#include "platform/self_updater/rfc3339.h"
#include "platform/self_updater/url_text.h"

namespace murravine::self_updater {
namespace {

using nlohmann::json;

// Lets each check return its error directly, since the std::unexpected converts into any of the
// std::expected result types used here.
std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

std::unexpected<std::string> wrong_type(std::string_view key, const char* expected,
                                        const json& value) {
  return fail("invalid type for `" + std::string(key) + "`: expected " + expected + ", found " +
              value.type_name());
}

// The member `key` of `object`, or null when absent or null.
const json* member(const json& object, std::string_view key) {
  const auto it = object.find(key);
  // A null value is treated exactly like a missing key, so "notes": null reads as no notes.
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// An optional string member: absent, or the string, or a type error.
std::expected<std::optional<std::string>, std::string> optional_string(const json& object,
                                                                       std::string_view key) {
  const json* value = member(object, key);
  if (!value) return std::nullopt;
  if (!value->is_string()) return wrong_type(key, "a string", *value);
  return value->get<std::string>();
}

std::expected<std::string, std::string> package_url(const std::string& text) {
  auto url = parse_url_text(text);
  if (!url) return fail("invalid value for `url`: " + url.error());
  return std::move(url->href);
}

std::expected<ReleaseEntry, std::string> read_platform_entry(const std::string& key,
                                                             const json& value) {
  // The key is prefixed so the type error names its place, e.g. `platforms.linux-x86_64`; the
  // missing-field errors below carry only the inner name.
  if (!value.is_object()) return wrong_type("platforms." + key, "an object", value);
  auto url = optional_string(value, "url");
  if (!url) return fail(url.error());
  if (!*url) return fail("missing field `url`");
  auto signature = optional_string(value, "signature");
  if (!signature) return fail(signature.error());
  if (!*signature) return fail("missing field `signature`");
  // The URL is parsed only after both fields are present, so a missing signature is reported
  // before a malformed URL.
  auto href = package_url(**url);
  if (!href) return fail(href.error());
  return ReleaseEntry{std::move(*href), std::move(**signature)};
}

std::expected<Manifest, std::string> read_object(const json& root) {
  if (!root.is_object()) {
    return fail(std::string("invalid type for the update manifest: expected an object, found ") +
                root.type_name());
  }
  Manifest m;

  // "name" is an older spelling of "version"; one of them, not both.
  const json* version = member(root, "version");
  const json* name = member(root, "name");
  // Both being non-null is the only conflict: "name": null beside "version" counts as absent and
  // passes.
  if (version && name) return fail("duplicate field `version`");
  // Chosen before the fallback below, so a type error names the key the manifest actually used.
  const char* version_key = version ? "version" : "name";
  if (!version) version = name;
  if (!version) return fail("missing field `version`");
  if (!version->is_string()) return wrong_type(version_key, "a string", *version);
  // A leading "v" is dropped first, so "v1.2.3" and "1.2.3" give the same version.
  auto parsed = semver::Version::parse(semver::strip_leading_v(version->get_ref<const std::string&>()));
  if (!parsed) return fail(parsed.error());
  m.version = std::move(*parsed);

  auto notes = optional_string(root, "notes");
  if (!notes) return fail(notes.error());
  m.notes = std::move(*notes);

  auto pub_date = optional_string(root, "pub_date");
  if (!pub_date) return fail(pub_date.error());
  if (*pub_date) {
    // The date is only validated; the text itself is what gets stored.
    if (auto date = parse_rfc3339(**pub_date); !date) {
      return fail("invalid value for `pub_date`: " + date.error());
    }
    m.pub_date = std::move(*pub_date);
  }

  // The top-level url and signature are type-checked even when platforms is present, in which case
  // their values are then dropped.
  auto url = optional_string(root, "url");
  if (!url) return fail(url.error());
  auto signature = optional_string(root, "signature");
  if (!signature) return fail(signature.error());

  if (const json* platforms = member(root, "platforms")) {
    if (!platforms->is_object()) return wrong_type("platforms", "an object", *platforms);
    std::map<std::string, ReleaseEntry> entries;
    for (const auto& [key, value] : platforms->items()) {
      auto entry = read_platform_entry(key, value);
      // One malformed entry rejects the whole manifest, even an entry for another platform.
      if (!entry) return fail(entry.error());
      entries.emplace(key, std::move(*entry));
    }
    m.platforms = std::move(entries);
    return m;
  }

  // Without platforms both fields are required, and a missing url is reported before a missing
  // signature.
  if (!*url) return fail("the `url` field was not set on the updater response");
  if (!*signature) return fail("the `signature` field was not set on the updater response");
  auto href = package_url(**url);
  if (!href) return fail(href.error());
  m.release = ReleaseEntry{std::move(*href), std::move(**signature)};
  return m;
}

}  // namespace

std::expected<Manifest, std::string> read_manifest(std::string_view body) {
  try {
    const json root = json::parse(body);
    return read_object(root);
  } catch (const json::exception& e) {
    return fail(e.what());
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

std::expected<ReleaseEntry, std::string> choose_release(const Manifest& manifest,
                                                        std::span<const std::string> keys,
                                                        std::string* chosen_key) {
  if (manifest.platforms) {
    // Keys are tried in the caller's order and the first match wins: with keys
    // ["linux-x86_64-app", "linux-x86_64"] and only "linux-x86_64" in platforms, the second is
    // chosen.
    for (const auto& key : keys) {
      const auto it = manifest.platforms->find(key);
      if (it != manifest.platforms->end()) {
        if (chosen_key) *chosen_key = key;
        return it->second;
      }
    }
    // An empty key list also ends here, printed as [].
    return fail("None of the fallback platforms `" + format_key_list(keys) +
                "` were found in the response `platforms` object");
  }
  if (chosen_key) chosen_key->clear();
  // For a manifest from read_manifest, release is always set when platforms is not.
  return *manifest.release;
}

}  // namespace murravine::self_updater
