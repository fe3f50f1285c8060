// Hands a URI to the desktop's default handler for its scheme.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace murravine::platform::gtk {

// Returns once the handler is started, without waiting for it; the error is
// the desktop's own message.
std::expected<void, std::string> open_with_default_handler(std::string_view uri);

}  // namespace murravine::platform::gtk
