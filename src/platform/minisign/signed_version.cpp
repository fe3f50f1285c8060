/*
 * Extracts the version named in a signature's trusted comment and compares it with the version an
 * update endpoint announced, returning an explanatory error text on a mismatch or, when required,
 * on absence.
 */
#include "platform/minisign/signed_version.h"

#include "platform/semver/version.h"

namespace murravine::minisign {

std::optional<std::string_view> signed_version(std::string_view trusted_comment) {
  static constexpr std::string_view kPrefix = "version:";
  for (;;) {
    const std::size_t tab = trusted_comment.find('\t');
    const std::string_view field = trusted_comment.substr(0, tab);
    // Example: "timestamp:1\tversion:v2.0.1\tfile:app" yields "v2.0.1"; the view points into the
    // caller's text, so it lives only as long as that text.
    if (field.starts_with(kPrefix)) return field.substr(kPrefix.size());
    if (tab == std::string_view::npos) return std::nullopt;
    trusted_comment.remove_prefix(tab + 1);
  }
}

std::expected<void, std::string> check_signed_version(std::string_view trusted_comment,
                                                      std::string_view announced_version,
                                                      bool require_signed_version) {
  const auto signed_text = signed_version(trusted_comment);
  if (!signed_text) {
    if (require_signed_version) return std::unexpected(std::string(kSignedVersionMissing));
    return {};
  }
  const auto a = semver::Version::parse(semver::strip_leading_v(*signed_text));
  const auto b = semver::Version::parse(semver::strip_leading_v(announced_version));
  // If either side fails to parse, the raw texts are compared, so a leading "v" on only one side
  // then makes them differ.
  const bool same = (a && b) ? *a == *b : *signed_text == announced_version;
  if (same) return {};
  return std::unexpected("The update was signed for version " + std::string(*signed_text) +
                         " but the update endpoint announced version " +
                         std::string(announced_version) +
                         ". The endpoint response may have been tampered with to force "
                         "installing a different release.");
}

}  // namespace murravine::minisign
