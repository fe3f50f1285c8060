/*
 * Builds the manifest keys this build looks up, and their printed form for error messages. The OS
 * and architecture words are fixed at compile time.
 */
#include "platform/self_updater/platform_keys.h"

namespace murravine::self_updater {

std::vector<std::string> platform_keys(std::string_view os, std::string_view arch,
                                       std::string_view installer) {
  const std::string base = std::string(os) + "-" + std::string(arch);
  // Most specific first: ("linux", "x86_64", "app") gives {"linux-x86_64-app", "linux-x86_64"}.
  return {base + "-" + std::string(installer), base};
}

std::string format_key_list(std::span<const std::string> keys) {
  std::string out = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i) out += ", ";
    out += '"';
    out += keys[i];
    out += '"';
  }
  out += ']';
  return out;
}

// A target not listed here stops the build instead of guessing a word.
std::string_view build_os() {
#if defined(__APPLE__)
  return "darwin";
#elif defined(__linux__)
  return "linux";
#elif defined(_WIN32)
  return "windows";
#else
#error "unknown operating system: add its update platform word"
#endif
}

std::string_view build_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i686";
#elif defined(__arm__)
  return "armv7";
#elif defined(__riscv) && __riscv_xlen == 64
  // Only 64-bit RISC-V has a word; a 32-bit RISC-V target fails to compile.
  return "riscv64";
#else
#error "unknown architecture: add its update platform word"
#endif
}

}  // namespace murravine::self_updater
