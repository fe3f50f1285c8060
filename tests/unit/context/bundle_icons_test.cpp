/*
 * Checks the bundle icon files under the config directory. Every icon the record lists must exist,
 * and each PNG must have the pixel size its name implies and show the shared design. The ICNS
 * container must hold decodable PNG entries in a fixed type order, and the two smallest PNGs must
 * match a fresh drawing within one level. The PNG and ICNS encoders and decoders are also
 * round-tripped and fed damaged files. The helpers read a file whole and decode it, turning a
 * decode failure into a test failure plus an empty image.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "context/record.h"
#include "icns_file.h"
#include "icon_design.h"
#include "png_file.h"

namespace murravine::context {
namespace {

// The record's types are the platform's.
using namespace platform;

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The directory comes from a macro defined at compile time, so lookups do not depend on the
// working directory.
const fs::path kConfigDir = MURRAVINE_CONFIG_DIR;

Bytes read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from parsing as a function declaration; a file that cannot be
  // opened leaves the vector empty.
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

tools::RgbaImage decoded(const Bytes& file) {
  auto image = tools::decode_png(file);
  EXPECT_TRUE(image.has_value()) << image.error();
  // EXPECT records the failure but lets the test continue, and a default image is returned in its
  // place.
  return image.value_or(tools::RgbaImage{});
}

// The same design at every size: transparent corners, the named colours at
// the top centre and the middle of the sides (the body's outermost unit is
// 1/32 of the side).
void expect_design(const tools::RgbaImage& image, const std::string& what) {
  const std::uint32_t n = image.width;
  // Returns the four RGBA bytes of pixel (x, y) in row-major order. Width serves as the row length
  // because the icons are square.
  auto px = [&](std::uint32_t x, std::uint32_t y) { return image.rgba.data() + (std::size_t{y} * n + x) * 4; };
  EXPECT_EQ(px(0, 0)[3], 0) << what;
  EXPECT_EQ(px(n - 1, n - 1)[3], 0) << what;
  // The sample sits three 1/32 units in from the edge. For a 128-pixel icon, edge = 128 * 3 / 32 =
  // 12, so the top sample is (64, 12) and the side sample is (12, 63).
  const std::uint32_t edge = n * 3 / 32;
  const std::uint8_t* top = px(n / 2, edge);
  const std::uint8_t* side = px(edge, n / 2 - 1);
  // Only the red and blue channels are compared, each within 6 levels, to absorb rounding across
  // sizes.
  EXPECT_NEAR(top[0], 0x5E, 6) << what;
  EXPECT_NEAR(top[2], 0x63, 6) << what;
  EXPECT_NEAR(side[0], 0x0B, 6) << what;
  EXPECT_NEAR(side[2], 0x0F, 6) << what;
  // The top sample must be fully opaque, while the corners checked above must be fully
  // transparent.
  EXPECT_EQ(top[3], 255) << what;
}

TEST(BundleIcons, EveryListedIconExistsAtItsSize) {
  const std::map<std::string, std::uint32_t> png_sides = {
      {"icons/32x32.png", 32}, {"icons/128x128.png", 128}, {"icons/128x128@2x.png", 256}, {"icons/icon.png", 512}};
  AppContext record = build_app_context(built_in_assets());
  for (const auto& name : record.configuration.bundle_icons) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::is_regular_file(kConfigDir / name));
    // The .icns file is only checked for existence here; its contents are covered by the next
    // test.
    if (name.ends_with(".icns")) continue;
    ASSERT_TRUE(png_sides.contains(name));
    Bytes file = read(kConfigDir / name);
    auto size = tools::png_size(file);
    ASSERT_TRUE(size.has_value()) << size.error();
    // The @2x name maps to 256 pixels, twice its 128 label, as the table above states.
    EXPECT_EQ(*size, (std::pair{png_sides.at(name), png_sides.at(name)}));
    tools::RgbaImage image = decoded(file);
    EXPECT_EQ(image.rgba.size(), std::size_t{image.width} * image.height * 4);
    expect_design(image, name);
  }
}

TEST(BundleIcons, IcnsHoldsPngEntriesOfTheSizesTheirTypesName) {
  Bytes file = read(kConfigDir / "icons/icon.icns");
  auto entries = tools::decode_icns(file);
  ASSERT_TRUE(entries.has_value()) << entries.error();
  std::vector<std::string> types;
  for (const auto& e : *entries) {
    types.push_back(e.type);
    // The entry's four-character type determines the side its PNG must have.
    auto side = tools::icns_png_side(e.type);
    ASSERT_TRUE(side.has_value()) << e.type;
    tools::RgbaImage image = decoded(e.data);
    EXPECT_EQ(image.width, *side) << e.type;
    EXPECT_EQ(image.height, *side) << e.type;
    if (*side >= 32) expect_design(image, e.type);
  }
  // The order of entries in the file is pinned, not just which types are present.
  EXPECT_EQ(types, (std::vector<std::string>{"icp4", "icp5", "ic07", "ic08", "ic09"}));
}

// The committed files are what the drawing gives; a change to the drawing
// without redrawing them (target murravine_redraw_icons) shows here.
TEST(BundleIcons, CommittedIconsMatchTheDrawing) {
  // Only the 32 and 128 pixel files are redrawn and compared pixel by pixel.
  for (auto [name, side] : {std::pair{"icons/32x32.png", 32u}, {"icons/128x128.png", 128u}}) {
    tools::RgbaImage committed = decoded(read(kConfigDir / name));
    tools::RgbaImage drawn = tools::draw_icon(side);
    ASSERT_EQ(committed.rgba.size(), drawn.rgba.size()) << name;
    int worst = 0;
    for (std::size_t i = 0; i < drawn.rgba.size(); ++i)
      worst = std::max(worst, std::abs(int(committed.rgba[i]) - int(drawn.rgba[i])));
    // One level of slack for floating-point rounding on another machine.
    EXPECT_LE(worst, 1) << name;
  }
}

TEST(IconFiles, PngRoundTripsEveryByteAndRejectsDamage) {
  tools::RgbaImage image{7, 5, {}};
  std::uint32_t x = 99;
  // A 7 by 5 image has 140 channel bytes, filled by a linear congruential generator. The odd width
  // and height keep rows from lining up with any power of two.
  for (int i = 0; i < 7 * 5 * 4; ++i) {
    x = x * 1664525u + 1013904223u;
    image.rgba.push_back(static_cast<std::uint8_t>(x >> 24));
  }
  Bytes file = tools::encode_png(image);
  auto back = tools::decode_png(file);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(back->width, 7u);
  EXPECT_EQ(back->height, 5u);
  EXPECT_EQ(back->rgba, image.rgba);

  Bytes flipped = file;
  flipped[file.size() / 2] ^= 0x01;  // inside IDAT: the checksum no longer fits
  // Dropping 13 bytes removes the final 12-byte end chunk and one byte before it.
  Bytes cut(file.begin(), file.end() - 13);
  Bytes extra = file;
  // A single byte after the end must also be refused.
  extra.push_back(0);
  Bytes wrong_magic = file;
  // Byte 1 of the signature is changed, so the file no longer starts with the PNG signature.
  wrong_magic[1] = 'Q';
  for (const Bytes* bad : {&flipped, &cut, &extra, &wrong_magic})
    EXPECT_FALSE(tools::decode_png(*bad).has_value());
}

TEST(IconFiles, IcnsRoundTripsAndRejectsBadLengths) {
  Bytes a{1, 2, 3}, b(300, 7);
  Bytes file = tools::encode_icns({{"ic07", a}, {"ic08", b}});
  // The expected size is the 8-byte file header plus, for each entry, an 8-byte header and its
  // data: 8 + (8 + 3) + (8 + 300) = 327.
  EXPECT_EQ(file.size(), 8u + 8 + 3 + 8 + 300);
  auto entries = tools::decode_icns(file);
  ASSERT_TRUE(entries.has_value()) << entries.error();
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].type, "ic07");
  EXPECT_EQ((*entries)[0].data, a);
  EXPECT_EQ((*entries)[1].type, "ic08");
  EXPECT_EQ((*entries)[1].data, b);

  Bytes cut(file.begin(), file.end() - 1);  // total length no longer fits
  Bytes short_entry = file;
  // The first entry starts at byte 8, and its four-byte big-endian length occupies bytes 12 to 15.
  // Byte 15 is therefore the low byte, here set to 4.
  short_entry[8 + 7] = 4;  // an entry shorter than its own header
  Bytes long_entry = file;
  // Writing 0x7f into byte 14 raises the first entry's length far past the 327 bytes of the file.
  long_entry[8 + 6] = 0x7f;  // an entry beyond the file
  for (const Bytes* bad : {&cut, &short_entry, &long_entry}) EXPECT_FALSE(tools::decode_icns(*bad).has_value());
}

}  // namespace
}  // namespace murravine::context
