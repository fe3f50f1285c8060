/*
 * Computes a keyed 128-bit SipHash-1-3 and splits it into the three 32-bit parts that
 * PerfectHashMap::find uses to pick a displacement pair and an entry. Input is read as
 * little-endian 8-byte words, and the tail is packed with the length into one last word.
 */
#include "platform/record/perfect_hash_map.h"

#include <cstring>

namespace murravine::platform {
namespace {

constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  std::uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }
  void compress(std::uint64_t m) {
    v3 ^= m;
    round();  // one compression round
    v0 ^= m;
  }
  std::uint64_t finish_half() {
    round(); round(); round();  // three finalisation rounds
    return v0 ^ v1 ^ v2 ^ v3;
  }
};

// Reads n bytes (0 to 8) as a little-endian word; with n 0 it returns 0 and reads nothing.
std::uint64_t load_le(const unsigned char* p, std::size_t n) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < n; ++i) value |= std::uint64_t{p[i]} << (8 * i);
  return value;
}

}  // namespace

std::pair<std::uint64_t, std::uint64_t> siphash13_128(std::uint64_t k0, std::uint64_t k1,
                                                      std::string_view bytes) {
  SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL ^ 0xee,
             k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL};
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t full = bytes.size() / 8 * 8;
  for (std::size_t i = 0; i < full; i += 8) s.compress(load_le(data + i, 8));
  // The length modulo 256 goes in the top byte: an 11-byte text has full 8, a 3-byte tail and 0x0B
  // in bits 56 to 63.
  std::uint64_t last = (std::uint64_t{bytes.size()} & 0xff) << 56;
  last |= load_le(data + full, bytes.size() - full);
  s.compress(last);
  s.v2 ^= 0xee;
  std::uint64_t h1 = s.finish_half();
  s.v1 ^= 0xdd;
  std::uint64_t h2 = s.finish_half();
  return {h1, h2};
}

HashParts hash_parts(std::uint64_t key, std::string_view text) {
  // k0 is 0 and the table key is k1; g and f1 are the high and low halves of h1, and f2 is the low
  // half of h2.
  auto [h1, h2] = siphash13_128(0, key, text);
  return HashParts{static_cast<std::uint32_t>(h1 >> 32), static_cast<std::uint32_t>(h1),
                   static_cast<std::uint32_t>(h2)};
}

}  // namespace murravine::platform
