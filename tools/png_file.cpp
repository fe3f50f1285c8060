/*
 * Writes RGBA images as PNG and reads back 8-bit RGBA or RGB PNGs, using zlib for deflate and
 * CRC-32. encode_png filters each row with whichever of the five standard filters scores lowest,
 * compresses all rows at once, and wraps them in IHDR, IDAT and IEND chunks. decode_png first
 * calls png_size to find the dimensions. It then walks the chunks and checks every CRC, inflates
 * the joined IDAT data to exactly the expected size, and undoes the row filters. Encoding and
 * decoding share predict, so the two directions use the same predictors.
 */
#include "png_file.h"

#include <zlib.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace murravine::tools {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Far beyond any icon; keeps a damaged header from asking for gigabytes.
constexpr std::uint32_t kMaxSide = 8192;

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

std::uint32_t get32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The CRC covers the type and the data but not the length field, which is why it starts at
// `start`.
void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::vector<std::uint8_t>& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  put32(out, static_cast<std::uint32_t>(crc));
}

// Picks whichever of left, above and upper-left is nearest to a + b - c, preferring a, then b,
// then c on ties. For example, with a=10, b=20, c=15, p=15 and c wins exactly.
int paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// The predictor of filter `type` for byte i of a row; `bpp` bytes a pixel.
int predict(int type, const std::uint8_t* row, const std::uint8_t* prior, std::size_t i, std::size_t bpp) {
  // In the same encoding, a is the byte one pixel to the left, b is the byte above, and c is the
  // byte above-left. Bytes outside the image count as 0, and on the first row prior is null.
  int a = i >= bpp ? row[i - bpp] : 0;
  int b = prior ? prior[i] : 0;
  int c = (prior && i >= bpp) ? prior[i - bpp] : 0;
  switch (type) {
    case 1: return a;
    case 2: return b;
    // The integer division rounds down, as the average filter requires: a=3, b=4 predicts 3.
    case 3: return (a + b) / 2;
    case 4: return paeth(a, b, c);
    default: return 0;
  }
}

}  // namespace

// Always writes 8-bit RGBA. The image must hold width * height * 4 bytes.
std::vector<std::uint8_t> encode_png(const RgbaImage& image) {
  const std::size_t stride = std::size_t{image.width} * 4;
  std::vector<std::uint8_t> raw;
  raw.reserve((stride + 1) * image.height);
  std::vector<std::uint8_t> best, candidate(stride);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* row = image.rgba.data() + y * stride;
    const std::uint8_t* prior = y ? row - stride : nullptr;
    // The usual heuristic: the filter whose output has the smallest sum of
    // magnitudes compresses best.
    long best_sum = -1;
    int best_type = 0;
    for (int type = 0; type <= 4; ++type) {
      long sum = 0;
      for (std::size_t i = 0; i < stride; ++i) {
        candidate[i] = static_cast<std::uint8_t>(row[i] - predict(type, row, prior, i, 4));
        // Reading the residue as signed makes 255 count as -1 rather than 255, so small changes in
        // either direction score low.
        sum += std::abs(static_cast<std::int8_t>(candidate[i]));
      }
      // The strict comparison keeps the lower filter type on a tie, so a row that scores zero
      // under every filter stays type 0.
      if (best_sum < 0 || sum < best_sum) {
        best_sum = sum;
        best_type = type;
        best = candidate;
      }
    }
    raw.push_back(static_cast<std::uint8_t>(best_type));
    raw.insert(raw.end(), best.begin(), best.end());
  }

  // compressBound gives the largest size deflate can produce, so a single compress2 call always
  // has room.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
    std::abort();  // only out of memory can fail here
  packed.resize(packed_size);

  std::vector<std::uint8_t> out(kSignature.begin(), kSignature.end());
  std::vector<std::uint8_t> header;
  put32(header, image.width);
  put32(header, image.height);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // depth 8, RGBA, deflate, adaptive, no interlace
  put_chunk(out, "IHDR", header);
  put_chunk(out, "IDAT", packed);
  put_chunk(out, "IEND", {});
  return out;
}

std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> png_size(
    std::span<const std::uint8_t> file) {
  // 33 bytes is the minimum: an 8-byte signature, an 8-byte chunk head, 13 bytes of IHDR data and
  // a 4-byte CRC.
  if (file.size() < 8 + 8 + 13 + 4 || std::memcmp(file.data(), kSignature.data(), 8) != 0)
    return std::unexpected("not a PNG file");
  const std::uint8_t* p = file.data() + 8;
  if (get32(p) != 13 || std::memcmp(p + 4, "IHDR", 4) != 0) return std::unexpected("PNG without IHDR first");
  // Only the header is read here, and no CRC is checked; decode_png checks it later.
  return std::pair{get32(p + 8), get32(p + 12)};
}

std::expected<RgbaImage, std::string> decode_png(std::span<const std::uint8_t> file) {
  auto size = png_size(file);
  if (!size) return std::unexpected(size.error());
  auto [width, height] = *size;
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
    return std::unexpected("PNG size out of range");

  std::size_t at = 8;
  std::vector<std::uint8_t> packed;
  std::size_t bpp = 0;
  bool seen_end = false;
  while (!seen_end) {
    // Every chunk needs at least 12 bytes: length, type and CRC.
    if (file.size() - at < 12) return std::unexpected("PNG cut short");
    const std::uint8_t* p = file.data() + at;
    std::uint32_t length = get32(p);
    // The subtraction can't wrap, because at least 12 bytes remain after the check above.
    if (length > file.size() - at - 12) return std::unexpected("PNG chunk longer than the file");
    std::string type(reinterpret_cast<const char*>(p + 4), 4);
    if (crc32(0L, p + 4, length + 4) != get32(p + 8 + length))
      return std::unexpected("PNG chunk " + type + " has a bad checksum");
    const std::uint8_t* data = p + 8;
    if (type == "IHDR") {
      // png_size already found IHDR at offset 8, so bpp is set before any IDAT is decoded.
      if (at != 8) return std::unexpected("second IHDR");
      std::uint8_t depth = data[8], colour = data[9], method = data[10], filter = data[11], interlace = data[12];
      if (depth != 8 || (colour != 6 && colour != 2) || method != 0 || filter != 0 || interlace != 0)
        return std::unexpected("PNG format not supported (8-bit RGBA or RGB, not interlaced)");
      bpp = colour == 6 ? 4 : 3;
    } else if (type == "IDAT") {
      packed.insert(packed.end(), data, data + length);
    } else if (type == "IEND") {
      seen_end = true;
    } else if (type[0] >= 'A' && type[0] <= 'Z') {
      return std::unexpected("PNG critical chunk " + type + " not supported");
    }
    at += 12 + std::size_t{length};
  }
  // IEND must be the last bytes of the file.
  if (at != file.size()) return std::unexpected("bytes after IEND");

  const std::size_t stride = std::size_t{width} * bpp;
  // For example, a 16-pixel-wide RGBA image has stride 64 and rows of 65 bytes with the filter
  // byte, so 16 rows need 1040 bytes.
  const std::size_t expected_size = (stride + 1) * height;
  // One byte of room tells a stream that holds too much from one that fits.
  std::vector<std::uint8_t> raw(expected_size + 1);
  uLongf raw_size = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &raw_size, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
      raw_size != expected_size)
    return std::unexpected("PNG image data does not inflate to its size");

  std::vector<std::uint8_t> pixels(stride * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    int type = raw[y * (stride + 1)];
    if (type > 4) return std::unexpected("PNG row filter out of range");
    const std::uint8_t* in = raw.data() + y * (stride + 1) + 1;
    std::uint8_t* row = pixels.data() + y * stride;
    // The filters are undone in place from left to right, so a and c read bytes of this row and
    // the prior row that are already decoded.
    const std::uint8_t* prior = y ? row - stride : nullptr;
    for (std::size_t i = 0; i < stride; ++i)
      row[i] = static_cast<std::uint8_t>(in[i] + predict(type, row, prior, i, bpp));
  }

  RgbaImage image{width, height, {}};
  if (bpp == 4) {
    image.rgba = std::move(pixels);
  } else {
    image.rgba.reserve(std::size_t{width} * height * 4);
    // RGB pixels are widened to RGBA with full opacity, so every result holds four bytes a pixel.
    for (std::size_t i = 0; i < pixels.size(); i += 3)
      image.rgba.insert(image.rgba.end(), {pixels[i], pixels[i + 1], pixels[i + 2], 255});
  }
  return image;
}

}  // namespace murravine::tools
