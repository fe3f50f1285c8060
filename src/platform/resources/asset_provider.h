// What the platform's local-content handler asks of the application's
// built-in assets.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace murravine::platform {

struct AssetEntry {
  std::string_view path;
  std::span<const std::uint8_t> compressed;
};

class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  // Called once when the application is set up.
  virtual void prepare() = 0;
  // The decompressed bytes of the asset at `path`, or nothing.
  virtual std::optional<std::vector<std::uint8_t>> get(std::string_view path) const = 0;
  // Every asset in table order, still compressed.
  virtual std::vector<AssetEntry> entries() const = 0;
  // Content-security hashes that apply to the page at `path`.
  virtual std::vector<std::string> page_hashes(std::string_view path) const = 0;
};

}  // namespace murravine::platform
