#include "icns_file.h"

#include <cstring>
#include <utility>

namespace murravine::tools {
namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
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
  std::vector<std::uint8_t> out;
  out.reserve(total);
  out.insert(out.end(), {'i', 'c', 'n', 's'});
  put32(out, static_cast<std::uint32_t>(total));
  for (const auto& e : entries) {
    out.insert(out.end(), e.type.begin(), e.type.begin() + 4);
    put32(out, static_cast<std::uint32_t>(8 + e.data.size()));
    out.insert(out.end(), e.data.begin(), e.data.end());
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
