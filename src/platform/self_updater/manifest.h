// The update manifest the endpoint answers with.
//
//   {"version": "1.2.3",            (or "name"; a leading "v" is ignored)
//    "notes": "...",                optional
//    "pub_date": "<RFC 3339>",      optional, must parse when present
//    "platforms": {"<key>": {"url": "...", "signature": "..."}, ...}
//    -- or, without "platforms" --
//    "url": "...", "signature": "..."}
//
// Unknown keys are ignored and a null value counts as absent.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/semver/version.h"

namespace murravine::self_updater {

struct ReleaseEntry {
  std::string url;        // the package URL as the URL parser serialises it
  std::string signature;  // Base64 of a minisign signature file
};

struct Manifest {
  semver::Version version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // the text, known to be RFC 3339
  // Set when the manifest has "platforms"; then `release` is unset.
  std::optional<std::map<std::string, ReleaseEntry>> platforms;
  // The top-level "url" and "signature" of a manifest without "platforms".
  std::optional<ReleaseEntry> release;
};

// Reads a response body. Errors: the JSON reader's message, the version
// parser's message, "missing field `{key}`", "duplicate field `version`",
// "invalid value for `pub_date`: {reason}", "invalid type for `{key}`: ...",
// "the `url` field was not set on the updater response",
// "the `signature` field was not set on the updater response".
std::expected<Manifest, std::string> read_manifest(std::string_view body);

// The entry for this build: the first of `keys` that "platforms" holds, or
// the top-level release. Fails with "None of the fallback platforms `[...]`
// were found in the response `platforms` object".
// On success `chosen_key` is the key used ("" for the top-level release).
std::expected<ReleaseEntry, std::string> choose_release(const Manifest& manifest,
                                                        std::span<const std::string> keys,
                                                        std::string* chosen_key = nullptr);

}  // namespace murravine::self_updater
