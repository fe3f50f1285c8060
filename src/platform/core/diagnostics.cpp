#include "platform/core/diagnostics.h"

#include <unistd.h>

#include <string>

namespace murravine::platform {

void diagnostic_line(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 11);
  line += "[desktop] ";
  line += text;
  line += '\n';
  // One write call: a short line to a pipe or terminal is written whole.
  std::string_view rest = line;
  while (!rest.empty()) {
    ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace murravine::platform
