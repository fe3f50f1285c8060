#pragma once

#include <string_view>

#include "platform/url/url.h"

namespace murravine::shell {

// SITE_ORIGIN followed directly by `path`, parsed. The compiled-in values
// always parse; a failure ends the process with "static url".
url::Url static_url(std::string_view path);

// SITE_ORIGIN parsed; a failure ends the process with "static origin".
url::Url static_origin();

}  // namespace murravine::shell
