/*
 * Reads the process's own argument vector from procfs and splits it at NUL bytes.
 */
#include "platform/gtk/command_line.h"

#include <fstream>
#include <iterator>

namespace murravine::platform::gtk {

std::vector<std::string> split_command_line(std::string_view raw) {
  std::vector<std::string> args;
  // Each NUL ends one argument, so "app\0--x\0" gives app and --x, and two NULs in a row give an
  // empty argument.
  while (!raw.empty()) {
    std::size_t end = raw.find('\0');
    if (end == std::string_view::npos) {
      // A last argument without its NUL: the kernel cut the buffer.
      args.emplace_back(raw);
      break;
    }
    args.emplace_back(raw.substr(0, end));
    raw.remove_prefix(end + 1);
  }
  return args;
}

std::vector<std::string> process_arguments(std::string_view fallback_name) {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto args = split_command_line(raw);
  // An unreadable or empty file still yields a program name first.
  if (args.empty()) args.emplace_back(fallback_name);
  return args;
}

}  // namespace murravine::platform::gtk
