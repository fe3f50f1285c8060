// The process's own command line. The program's entry takes no arguments,
// but the desktop hands links to the application as arguments ("Exec=...
// %u"), so the backend reads them back from the kernel.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace murravine::platform::gtk {

// Splits the contents of /proc/self/cmdline (arguments each ended by a NUL
// byte) into the arguments.
std::vector<std::string> split_command_line(std::string_view raw);

// This process's arguments, the program name first; just `fallback_name`
// when they cannot be read.
std::vector<std::string> process_arguments(std::string_view fallback_name);

}  // namespace murravine::platform::gtk
