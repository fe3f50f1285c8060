// Diagnostic lines: the application's only log. Each is one line on
// standard error starting "[desktop] ".
#pragma once

#include <string_view>

namespace murravine::platform {

// Writes "[desktop] " + text + "\n" to standard error in a single write, so
// lines from different threads never interleave.
void diagnostic_line(std::string_view text);

}  // namespace murravine::platform
