#include "platform/self_updater/gunzip_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

namespace murravine::self_updater {
namespace {

std::string gzip(std::string_view data) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Bytes that do not compress: several blocks' worth stay several blocks.
std::string noise(std::size_t size) {
  std::mt19937_64 random(7);
  std::string out(size, '\0');
  for (auto& c : out) c = static_cast<char>(random());
  return out;
}

// Everything the stream hands on, and its failure.
std::pair<std::string, std::string> drain(std::string_view compressed,
                                          std::size_t input_piece = GunzipStream::kInputPiece) {
  GunzipStream stream(compressed, input_piece);
  std::string out;
  for (std::string_view block = stream.next(); !block.empty(); block = stream.next()) {
    out.append(block);
  }
  return {out, stream.failure()};
}

TEST(GunzipStream, InflatesMoreThanTheBlocksThatMayWait) {
  const std::string data = noise(9 << 20) + std::string(3 << 20, 'a');
  const auto [out, failure] = drain(gzip(data));
  EXPECT_EQ(failure, "");
  EXPECT_TRUE(out == data) << out.size() << " bytes instead of " << data.size();
}

TEST(GunzipStream, MembersFollowOneAnotherAndWhatFollowsThemIsNotRead) {
  const std::string two = gzip("first ") + gzip("second") + std::string("\0\0\0junk", 7);
  const auto [out, failure] = drain(two);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(out, "first second");
}

TEST(GunzipStream, DamagedOrCutDataFails) {
  const std::string data = noise(3 << 20);
  std::string damaged = gzip(data);
  damaged[damaged.size() / 2] ^= 0x55;
  EXPECT_TRUE(drain(damaged).second.starts_with(
      "the update package's compressed data is damaged: "))
      << drain(damaged).second;

  std::string cut = gzip(data);
  cut.resize(cut.size() - 100);
  EXPECT_EQ(drain(cut).second, "the update package ends in the middle of its compressed data");

  // The trailer's checksum is the last defence against a changed byte that still inflates.
  std::string checksum = gzip("some text that inflates either way");
  checksum[checksum.size() - 8] ^= 0x01;
  EXPECT_EQ(drain(checksum).second,
            "the update package's compressed data is damaged: incorrect data check");
}

// A reader that stops early (a refused entry) must not leave the inflating
// thread waiting for room forever.
TEST(GunzipStream, AReaderThatStopsEarlyEndsTheThread) {
  const std::string compressed = gzip(noise(12 << 20));
  GunzipStream stream(compressed);
  EXPECT_FALSE(stream.next().empty());
}  // the destructor returns: the test would hang otherwise

// zlib takes at most 4 GiB at a time; a package past that is read in pieces.
// Small pieces stand in for the large ones here: what a piece ends in (the
// middle of a member, a member's end, the bytes after the last member) must
// not change what comes out, nor where a cut package is said to end.
TEST(GunzipStream, ReadsThePackageInPieces) {
  const std::string data = noise(2 << 20) + std::string(1 << 20, 'a');
  const std::string compressed = gzip(data);
  const std::string members = gzip("first ") + gzip("second") + std::string("\0\0\0junk", 7);
  std::string cut = compressed;
  cut.resize(cut.size() - 100);
  for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{4096},
                                  compressed.size() - 1}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece) + " bytes");
    const auto [out, failure] = drain(compressed, piece);
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(out == data) << out.size() << " bytes instead of " << data.size();
    EXPECT_EQ(drain(members, piece), std::make_pair(std::string("first second"), std::string()));
    EXPECT_EQ(drain(cut, piece).second,
              "the update package ends in the middle of its compressed data");
  }
}

TEST(GunzipStream, RecognisesGzip) {
  EXPECT_TRUE(GunzipStream::looks_like_gzip(gzip("x")));
  EXPECT_FALSE(GunzipStream::looks_like_gzip("\x1f"));
  EXPECT_FALSE(GunzipStream::looks_like_gzip("ustar"));
  EXPECT_FALSE(GunzipStream::looks_like_gzip(""));
}

}  // namespace
}  // namespace murravine::self_updater
