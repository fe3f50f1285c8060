// The version an update signature was made for.
//
// The trusted comment is covered by the global signature, so a version named
// there cannot be changed without the signing key. Tying it to the version
// the update server announces keeps a tampered manifest from passing an old,
// validly signed package off as a newer release.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace murravine::minisign {

inline constexpr std::string_view kSignedVersionMissing =
    "The update signature does not specify the version it was signed for, which "
    "`requireSignedVersion` requires. Re-sign and re-publish this release, or disable "
    "`requireSignedVersion`.";

// The rest of the first tab-separated field of `trusted_comment` that begins
// "version:", or nothing when no field does.
std::optional<std::string_view> signed_version(std::string_view trusted_comment);

// Checks the signed version against the announced one. Both lose their
// leading "v" characters; when both then parse as semantic versions they must
// be equal in all five parts, otherwise the untrimmed texts must be equal.
// Without a version field the check fails only when `require_signed_version`.
std::expected<void, std::string> check_signed_version(std::string_view trusted_comment,
                                                      std::string_view announced_version,
                                                      bool require_signed_version);

}  // namespace murravine::minisign
