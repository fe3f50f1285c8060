// The one place where the self-updater parses URLs: endpoints, package URLs.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace murravine::self_updater {

struct ParsedUrl {
  std::string href;    // the URL as the parser serialises it
  std::string scheme;  // lower case, without ":"
};

// Parses `text` as an absolute URL; the error is the URL parser's message.
std::expected<ParsedUrl, std::string> parse_url_text(std::string_view text);

}  // namespace murravine::self_updater
