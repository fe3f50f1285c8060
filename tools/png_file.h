// PNG files of 8-bit RGBA images: the bundle icons are written with this and
// the window icon is read back from the 32x32 one when the record is built.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace murravine::tools {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // 4 bytes a pixel, rows from the top
};

// A complete PNG file (signature, IHDR, IDAT, IEND): 8-bit RGBA, not
// interlaced, each row with the filter that makes it smallest.
std::vector<std::uint8_t> encode_png(const RgbaImage& image);

// Reads a non-interlaced 8-bit RGBA or RGB PNG (RGB gets alpha 255). Chunk
// checksums are verified; ancillary chunks are skipped.
std::expected<RgbaImage, std::string> decode_png(std::span<const std::uint8_t> file);

// Width and height from the IHDR chunk alone.
std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> png_size(
    std::span<const std::uint8_t> file);

}  // namespace murravine::tools
