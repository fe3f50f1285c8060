#include "icns_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/core/fatal.h"

namespace murravine::tools {
namespace {

// Writes `v` big-endian at `at`, which must leave four bytes of room.
void put32(std::span<std::uint8_t> out, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

std::uint32_t get32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

std::optional<std::uint32_t> icns_png_side(const std::string& type) {
  static const std::pair<const char*, std::uint32_t> kTypes[] = {
      {"icp4", 16}, {"icp5", 32}, {"icp6", 64}, {"ic07", 128}, {"ic08", 256}, {"ic09", 512}, {"ic10", 1024},
  };
  for (auto [name, side] : kTypes)
    if (type == name) return side;
  return std::nullopt;
}

std::vector<std::uint8_t> encode_icns(const std::vector<IcnsEntry>& entries) {
  std::size_t total = 8;
  for (const auto& e : entries) total += 8 + e.data.size();
  // Sized once and filled in place: every length is known before the first
  // byte is written.
  std::vector<std::uint8_t> out(total);
  std::memcpy(out.data(), "icns", 4);
  put32(out, 4, static_cast<std::uint32_t>(total));
  std::size_t at = 8;
  for (const auto& e : entries) {
    // A type is four characters by the format; anything else is a mistake
    // of the caller that would shift every later entry.
    if (e.type.size() != 4) platform::fatal("icns entry type is not four characters", e.type);
    std::memcpy(out.data() + at, e.type.data(), 4);
    put32(out, at + 4, static_cast<std::uint32_t>(8 + e.data.size()));
    std::copy(e.data.begin(), e.data.end(), out.begin() + static_cast<std::ptrdiff_t>(at + 8));
    at += 8 + e.data.size();
  }
  return out;
}

std::expected<std::vector<IcnsEntry>, std::string> decode_icns(std::span<const std::uint8_t> file) {
  if (file.size() < 8 || std::memcmp(file.data(), "icns", 4) != 0) return std::unexpected("not an icns file");
  if (get32(file.data() + 4) != file.size())
    return std::unexpected("icns length " + std::to_string(get32(file.data() + 4)) + " but the file has " +
                           std::to_string(file.size()) + " bytes");
  std::vector<IcnsEntry> entries;
  for (std::size_t at = 8; at < file.size();) {
    if (file.size() - at < 8) return std::unexpected("icns entry header cut short");
    std::uint32_t length = get32(file.data() + at + 4);
    if (length < 8 || length > file.size() - at) return std::unexpected("icns entry length out of range");
    IcnsEntry entry;
    entry.type.assign(reinterpret_cast<const char*>(file.data() + at), 4);
    entry.data.assign(file.data() + at + 8, file.data() + at + length);
    entries.push_back(std::move(entry));
    at += length;
  }
  return entries;
}

}  // namespace murravine::tools
