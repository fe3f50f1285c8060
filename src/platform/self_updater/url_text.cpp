/*
 * Parses URL text into its serialised href and scheme, returning the URL parser's message as the
 * error on failure.
 */
#include "platform/self_updater/url_text.h"

#include "platform/url/url.h"

namespace murravine::self_updater {

std::expected<ParsedUrl, std::string> parse_url_text(std::string_view text) {
  auto url = url::Url::parse(text);
  if (!url) return std::unexpected(url.error().message);
  return ParsedUrl{url->href(), std::string(url->scheme())};
}

}  // namespace murravine::self_updater
