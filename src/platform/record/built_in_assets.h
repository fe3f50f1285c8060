// The assets compiled into the application, kept brotli-compressed in
// constant data and decompressed on each request.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/record/perfect_hash_map.h"
#include "platform/resources/asset_provider.h"

namespace murravine::platform {

class BuiltInAssets final : public AssetProvider {
 public:
  using Bytes = std::span<const std::uint8_t>;
  using Hashes = std::span<const std::string_view>;

  BuiltInAssets(PerfectHashMap<Bytes> assets, Hashes global_hashes,
                PerfectHashMap<Hashes> page_hashes)
      : assets_(assets), global_hashes_(global_hashes), page_hashes_(page_hashes) {}

  void prepare() override {}
  std::optional<std::vector<std::uint8_t>> get(std::string_view path) const override;
  std::vector<AssetEntry> entries() const override;
  std::vector<std::string> page_hashes(std::string_view path) const override;

  const PerfectHashMap<Bytes>& asset_table() const { return assets_; }

 private:
  PerfectHashMap<Bytes> assets_;
  Hashes global_hashes_;
  PerfectHashMap<Hashes> page_hashes_;
};

// Decompresses a whole brotli stream in steps of at most 4,096 bytes;
// nothing for a damaged or truncated stream.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> input);

}  // namespace murravine::platform
