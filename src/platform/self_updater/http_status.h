// Standard reason phrases of HTTP status codes, for error texts.
#pragma once

#include <string>
#include <string_view>

namespace murravine::self_updater {

// "Not Found" for 404; "<unknown status code>" for a code without a
// registered phrase.
std::string_view reason_phrase(long status);

// "404 Not Found".
std::string status_text(long status);

}  // namespace murravine::self_updater
