/*
 * Checks the asset store returned by built_in_assets and the brotli_decompress routine it relies
 * on. Lookup must succeed only for the exact path of the single placeholder page. The tests also
 * check the entry list, the hash and table metadata, and decompression's refusal of truncated,
 * empty or altered streams. A final test builds a stream large enough to need several input and
 * output steps and checks that decompression still returns the original.
 */
#include "context/record.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <string>


namespace murravine::context {
namespace {

// The record's types are the platform's.
using namespace platform;

// Copies raw bytes into a std::string so page content can be searched and compared as text.
std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(BuiltInAssets, ThePlaceholderPageIsFoundOnlyUnderItsExactPath) {
  BuiltInAssets assets = built_in_assets();
  auto page = assets.get("/index.html");
  ASSERT_TRUE(page.has_value());
  std::string html = text(*page);
  EXPECT_EQ(html.size(), 392u);
  EXPECT_EQ(std::count(html.begin(), html.end(), '\n'), 11);
  EXPECT_TRUE(html.starts_with("<!doctype html>\n"));
  EXPECT_NE(html.find("<title>Murravine</title>"), std::string::npos);
  EXPECT_NE(html.find("background:#09090b;color:#a1a1aa;font:14px -apple-system,sans-serif"),
            std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);

  // Every path lands on the only entry; the byte comparison decides.
  for (const char* other : {"/INDEX.HTML", "/index.htm", "index.html", "/", "", "/index.html/"})
    EXPECT_FALSE(assets.get(other).has_value()) << other;
}

TEST(BuiltInAssets, EntriesAndHashes) {
  BuiltInAssets assets = built_in_assets();
  auto entries = assets.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].path, "/index.html");
  EXPECT_LT(entries[0].compressed.size(), 392u);
  // A path with no hashes and a path that is not stored both give an empty list.
  EXPECT_TRUE(assets.page_hashes("/index.html").empty());
  EXPECT_TRUE(assets.page_hashes("/other").empty());
  // With one entry the lookup table has a single displacement slot, and that slot must hold the
  // pair {0, 0}.
  ASSERT_EQ(assets.asset_table().displacements.size(), 1u);
  EXPECT_EQ(assets.asset_table().displacements[0], (std::pair<std::uint32_t, std::uint32_t>{0, 0}));
}

TEST(BuiltInAssets, DamagedOrTruncatedStreamsYieldNothing) {
  auto entries = built_in_assets().entries();
  auto whole = entries[0].compressed;
  ASSERT_TRUE(brotli_decompress(whole).has_value());
  // first() drops only the last byte, so a stream that is cut short must be refused instead of
  // yielding partial output.
  EXPECT_FALSE(brotli_decompress(whole.first(whole.size() - 1)).has_value());
  EXPECT_FALSE(brotli_decompress({}).has_value());
  std::vector<std::uint8_t> garbage(whole.begin(), whole.end());
  // XOR with 0x5a on every third byte changes about a third of the stream.
  for (std::size_t i = 0; i < garbage.size(); i += 3) garbage[i] ^= 0x5a;
  EXPECT_FALSE(brotli_decompress(garbage).has_value());
}

TEST(BuiltInAssets, DecompressesStreamsLargerThanOneStepInAndOut) {
  // Incompressible-ish input makes a stream longer than one 4,096-byte input
  // step, and its output spans many output steps.
  std::string input;
  std::uint32_t x = 12345;
  for (int i = 0; i < 20000; ++i) {
    // Each linear congruential step picks one letter from bits 16 and up, giving text that
    // compresses poorly.
    x = x * 1103515245u + 12345u;
    input.push_back(static_cast<char>('a' + (x >> 16) % 26));
  }
  // The buffer is sized to the library's worst-case bound so compression cannot run out of room;
  // size then receives the actual length and the buffer is trimmed to it.
  std::vector<std::uint8_t> stream(BrotliEncoderMaxCompressedSize(input.size()));
  std::size_t size = stream.size();
  ASSERT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, input.size(),
                                    reinterpret_cast<const std::uint8_t*>(input.data()), &size,
                                    stream.data()));
  stream.resize(size);
  // This guards the test's premise: if the stream fit in one 4,096-byte step, the multi-step path
  // would go unexercised.
  ASSERT_GT(stream.size(), 4096u);
  auto out = brotli_decompress(stream);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(text(*out), input);
}

}  // namespace
}  // namespace murravine::context
