#pragma once

#include <cstdint>
#include <span>

namespace murravine::platform {

// An 8-bit RGBA image (red, green, blue, alpha; rows from the top) whose
// pixels lie in constant data owned elsewhere.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;
};

}  // namespace murravine::platform
