// The one way the platform ends the process on a programming error or a
// failed start-up: the message goes to standard error and the process
// aborts at once, without unwinding or clean-up.
#pragma once

#include <string_view>

namespace murravine::platform {

// Writes `message` and a line feed to standard error, then aborts.
[[noreturn]] void fatal(std::string_view message);

// Writes "message: detail" and a line feed to standard error, then aborts.
[[noreturn]] void fatal(std::string_view message, std::string_view detail);

}  // namespace murravine::platform
