/*
 * Serves the assets compiled into the application. Each lookup finds the compressed bytes in a
 * perfect-hash table and brotli-decompresses them again, with no cache. The entry list hands out
 * the spans still compressed. The content-security hashes for a page are the global list followed
 * by the page's own list.
 */
#include "platform/record/built_in_assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace murravine::platform {
namespace {

constexpr std::size_t kStep = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> input) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(input.size());
  std::uint8_t chunk[kStep];
  std::size_t offset = 0;
  for (;;) {
    // Input goes in slices of at most kStep bytes, each starting where the decoder stopped
    // consuming: a 10,000-byte stream is fed as 4,096, 4,096 and 1,808 bytes.
    std::size_t feed = std::min(kStep, input.size() - offset);
    const std::uint8_t* next_in = input.data() + offset;
    std::size_t avail_in = feed;
    BrotliDecoderResult result;
    // Each pass drains up to kStep bytes into chunk, repeating while the decoder still holds
    // output for this slice.
    do {
      std::uint8_t* next_out = chunk;
      std::size_t avail_out = kStep;
      result = BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out,
                                             &next_out, nullptr);
      out.insert(out.end(), chunk, next_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    offset += feed - avail_in;
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    // Any other result wants more input; an empty input yields nothing either way.
    if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
    // Needs more input: a stream that ends before its last block is damaged.
    if (offset >= input.size()) return std::nullopt;
  }
}

std::optional<std::vector<std::uint8_t>> BuiltInAssets::get(std::string_view path) const {
  const Bytes* compressed = assets_.find(path);
  if (!compressed) return std::nullopt;
  return brotli_decompress(*compressed);
}

std::vector<AssetEntry> BuiltInAssets::entries() const {
  std::vector<AssetEntry> list;
  list.reserve(assets_.entries.size());
  // Copies only the views, so paths and spans still point into the constant table.
  for (const auto& [path, bytes] : assets_.entries) list.push_back({path, bytes});
  return list;
}

std::vector<std::string> BuiltInAssets::page_hashes(std::string_view path) const {
  // Global hashes come first, then this page's own; a page without a list gets only the global
  // ones.
  std::vector<std::string> hashes(global_hashes_.begin(), global_hashes_.end());
  if (const Hashes* own = page_hashes_.find(path))
    hashes.insert(hashes.end(), own->begin(), own->end());
  return hashes;
}

}  // namespace murravine::platform
