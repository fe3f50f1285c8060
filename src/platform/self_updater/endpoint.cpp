/*
 * Checks that a configured endpoint is an https URL and fills in its placeholders: read_endpoint
 * is the only way to make an Endpoint, and replace_placeholders then edits that URL's serialised
 * text.
 */
#include "platform/self_updater/endpoint.h"

#include <array>
#include <utility>

#include "platform/self_updater/url_text.h"

namespace murravine::self_updater {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // The search resumes after the inserted value, so a value that itself contains the pattern is
    // not replaced again and the loop always ends.
    pos += to.size();
  }
}

std::string encode_version(const std::string& version) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : version) {
    const auto c = static_cast<unsigned char>(ch);
    // Example: "1.2.3+build.5" becomes "1.2.3%2Bbuild.5", since '+' is 0x2B and gives hex[2] and
    // hex[0xB].
    if (c < 0x20 || c >= 0x7f || c == '+') {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xf];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

std::expected<Endpoint, std::string> read_endpoint(std::string_view text) {
  auto url = parse_url_text(text);
  if (!url) return std::unexpected(url.error());
  if (url->scheme != "https") return std::unexpected(std::string(kInsecureEndpoint));
  return Endpoint(std::move(url->href));
}

std::string replace_placeholders(std::string_view endpoint, const PlaceholderValues& values) {
  const std::string version = encode_version(values.current_version.to_string());
  const std::array<std::pair<std::string_view, std::string_view>, 4> names = {{
      {"current_version", version},
      {"target", values.target},
      {"arch", values.arch},
      {"bundle_type", values.bundle_type},
  }};
  std::string out(endpoint);
  // Each name's encoded form is replaced before any plain form is looked for.
  for (const auto& [name, value] : names) {
    replace_all(out, "%7B%7B" + std::string(name) + "%7D%7D", value);
  }
  for (const auto& [name, value] : names) {
    replace_all(out, "{{" + std::string(name) + "}}", value);
  }
  return out;
}

}  // namespace murravine::self_updater
