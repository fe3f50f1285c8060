// Semantic versions (SemVer 2.0.0): the running application's version and the
// versions that the update server offers and that update signatures name.
//
// The order is the one updates are decided by: major, minor, patch, then the
// pre-release (a version with one is lower than the same version without),
// and only then the build metadata, so that 0.1.2+build5 is newer than 0.1.2.
// Two versions that differ only in build metadata are therefore never equal.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace murravine::semver {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  // Dot-separated identifiers after "-" (e.g. {"beta", "2"}); empty when absent.
  std::vector<std::string> pre_release;
  // Dot-separated identifiers after "+" (e.g. {"build5"}); empty when absent.
  std::vector<std::string> build;

  // Parses the strict SemVer 2.0.0 text "MAJOR.MINOR.PATCH[-PRE][+BUILD]".
  // Nothing is trimmed or stripped: no whitespace, no leading "v" (callers
  // that accept one use strip_leading_v first). The error names the fault,
  // e.g. "unexpected character 'x' in minor version".
  static std::expected<Version, std::string> parse(std::string_view text);

  // The canonical text: "1.2.3", "1.2.3-beta.2", "1.2.3-rc.1+build5".
  std::string to_string() const;

  friend bool operator==(const Version&, const Version&) = default;
  friend std::strong_ordering operator<=>(const Version& a, const Version& b);
};

// Removes every leading 'v' ("vv1.2.3" -> "1.2.3"). Only lower-case 'v'.
std::string_view strip_leading_v(std::string_view text);

}  // namespace murravine::semver
