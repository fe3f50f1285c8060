// The local content origin: where the platform serves an application's
// built-in assets to its windows ("quarn://localhost/index.html"). Pages
// there are secure and local: remote pages cannot load them.
#pragma once

#include <string_view>

namespace murravine::platform {

inline constexpr std::string_view LOCAL_CONTENT_SCHEME = "quarn";
inline constexpr std::string_view LOCAL_CONTENT_HOST = "localhost";

}  // namespace murravine::platform
