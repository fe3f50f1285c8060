// Apple icon containers: "icns", the total length, then typed entries each
// holding a PNG of the size its type names.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace murravine::tools {

struct IcnsEntry {
  std::string type;  // four characters, such as "ic07"
  std::vector<std::uint8_t> data;
};

// The side length in pixels of the PNG entry types written here; nothing for
// any other type.
std::optional<std::uint32_t> icns_png_side(const std::string& type);

// Every entry type must be four characters long (a fatal error otherwise).
std::vector<std::uint8_t> encode_icns(const std::vector<IcnsEntry>& entries);

// Splits a container into its entries; lengths are checked against the file.
std::expected<std::vector<IcnsEntry>, std::string> decode_icns(std::span<const std::uint8_t> file);

}  // namespace murravine::tools
