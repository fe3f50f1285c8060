/*
 * Turns the compiled-in SITE_ORIGIN into parsed URLs, ending the process on a parse failure
 * instead of returning an error.
 */
#include "shell/start_url.h"

#include <string>

#include "platform/core/fatal.h"
#include "shell/constants.h"

namespace murravine::shell {

url::Url static_url(std::string_view path) {
  std::string text(SITE_ORIGIN);
  // No separator is inserted, so `path` must bring its own leading "/", as in "/journal".
  text += path;
  auto url = url::Url::parse(text);
  if (!url) platform::fatal("static url", url.error().message);
  return std::move(*url);
}

url::Url static_origin() {
  auto url = url::Url::parse(SITE_ORIGIN);
  if (!url) platform::fatal("static origin", url.error().message);
  return std::move(*url);
}

}  // namespace murravine::shell
