// A compile-time perfect-hash map over constant data: a hash key, a list of
// displacement pairs and a list of entries. Lookup hashes the key text once,
// picks one entry and confirms it by a byte comparison.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

namespace murravine::platform {

struct HashParts {
  std::uint32_t g;
  std::uint32_t f1;
  std::uint32_t f2;
};

// SipHash-1-3, 128-bit output, keys (k0, k1).
std::pair<std::uint64_t, std::uint64_t> siphash13_128(std::uint64_t k0, std::uint64_t k1,
                                                      std::string_view bytes);

HashParts hash_parts(std::uint64_t key, std::string_view text);

template <class V>
struct PerfectHashMap {
  using Entry = std::pair<std::string_view, V>;

  std::uint64_t key = 0;
  std::span<const std::pair<std::uint32_t, std::uint32_t>> displacements;
  std::span<const Entry> entries;

  const V* find(std::string_view text) const {
    if (displacements.empty() || entries.empty()) return nullptr;
    HashParts h = hash_parts(key, text);
    auto [d1, d2] = displacements[h.g % displacements.size()];
    // Unsigned 32-bit arithmetic wraps by definition.
    std::uint32_t index = (d2 + h.f1 * d1 + h.f2) % static_cast<std::uint32_t>(entries.size());
    const Entry& entry = entries[index];
    if (entry.first != text) return nullptr;
    return &entry.second;
  }
};

}  // namespace murravine::platform
