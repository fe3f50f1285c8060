// Update endpoints: the https rule and the placeholders of an endpoint text.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/semver/version.h"

namespace murravine::self_updater {

inline constexpr std::string_view kInsecureEndpoint =
    "The configured updater endpoint must use a secure protocol like `https`.";

// A configured endpoint that parsed as a URL with the https scheme: its
// serialisation, which is what placeholders are replaced in. Only
// read_endpoint makes one, so an updater never meets another kind.
class Endpoint {
 public:
  const std::string& href() const { return href_; }
  friend bool operator==(const Endpoint&, const Endpoint&) = default;

 private:
  explicit Endpoint(std::string href) : href_(std::move(href)) {}
  std::string href_;
  friend std::expected<Endpoint, std::string> read_endpoint(std::string_view text);
};

// Parses a configured endpoint and refuses any scheme but https.
std::expected<Endpoint, std::string> read_endpoint(std::string_view text);

struct PlaceholderValues {
  semver::Version current_version;
  std::string_view target;       // operating system word, "linux"
  std::string_view arch;         // "x86_64"
  std::string_view bundle_type;  // installer word, "app"
};

// Replaces {{current_version}}, {{target}}, {{arch}} and {{bundle_type}},
// first in their percent-encoded forms ("%7B%7Btarget%7D%7D", which is how
// the URL parser leaves braces in a path), then in their plain forms. The
// version's control characters, "+" and non-ASCII bytes are percent-encoded
// so that build metadata survives a query string.
std::string replace_placeholders(std::string_view endpoint, const PlaceholderValues& values);

}  // namespace murravine::self_updater
