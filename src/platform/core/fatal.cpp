/*
 * Reports an unrecoverable error by writing it as one line straight to standard error with raw
 * write calls, then aborting. The two-argument form joins the parts as "message: detail" first.
 */
#include "platform/core/fatal.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace murravine::platform {
namespace {

// Loops because write may accept only part of the text. Each call advances past the bytes it took.
void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) return;  // nothing more can be done on the way out
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void fatal(std::string_view message) {
  std::string line(message);
  line.push_back('\n');
  write_all(STDERR_FILENO, line);
  std::abort();
}

void fatal(std::string_view message, std::string_view detail) {
  std::string line(message);
  line += ": ";
  line += detail;
  fatal(line);
}

}  // namespace murravine::platform
