#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "context/record.h"
#include "png_file.h"

namespace murravine::context {
namespace {

// The record's types are the platform's.
using namespace platform;

struct Rgba {
  int r, g, b, a;
};

class WindowIcon : public ::testing::Test {
 protected:
  AppContext record = build_app_context(built_in_assets());
  const platform::Image& icon = record.window_icon;

  Rgba at(int x, int y) const {
    const std::uint8_t* p = icon.rgba.data() + (y * 32 + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
  static bool in_body(int x, int y) { return x >= 3 && x <= 28 && y >= 3 && y <= 28; }
};

TEST_F(WindowIcon, IsThirtyTwoSquareRgbaReferredToInPlace) {
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // The pixels are the program's constant data, not a copy per record.
  AppContext other = build_app_context(built_in_assets());
  EXPECT_EQ(other.window_icon.rgba.data(), icon.rgba.data());
}

TEST_F(WindowIcon, CornersAreTransparentAndTheHaloIsFaintBlack) {
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) EXPECT_EQ(at(x, y).a, 0) << x << "," << y;
  int halo_pixels = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      if (in_body(x, y)) continue;
      Rgba p = at(x, y);
      EXPECT_LE(p.a, 8) << x << "," << y;
      EXPECT_EQ(p.r + p.g + p.b, 0) << x << "," << y;
      halo_pixels += p.a > 0;
    }
  }
  EXPECT_GT(halo_pixels, 50);  // a halo all round, not a stray pixel
}

TEST_F(WindowIcon, RoundedSquareWithSmoothedCornersAndATranslucentRing) {
  // The straight part of each edge is solid; the very corner of the square's
  // box lies outside the curve; the curve itself has partly covered pixels.
  for (auto [x, y] : {std::pair{3, 16}, {28, 16}, {16, 3}, {16, 28}, {3, 12}, {12, 3}, {8, 16}})
    EXPECT_EQ(at(x, y).a, 255) << x << "," << y;
  for (auto [x, y] : {std::pair{3, 3}, {28, 3}, {3, 28}, {28, 28}}) EXPECT_LE(at(x, y).a, 8) << x << "," << y;
  int smoothed = 0;
  for (int y = 3; y < 12; ++y)
    for (int x = 3; x < 12; ++x) smoothed += at(x, y).a > 8 && at(x, y).a < 250;
  EXPECT_GE(smoothed, 4);

  // The ring runs two pixels inside the edge.
  for (auto [x, y] : {std::pair{5, 16}, {26, 16}, {16, 5}, {16, 26}, {5, 13}, {13, 26}}) {
    EXPECT_GE(at(x, y).a, 250) << x << "," << y;
    EXPECT_LE(at(x, y).a, 253) << x << "," << y;
  }
  for (auto [x, y] : {std::pair{4, 16}, {6, 16}, {16, 4}, {16, 6}}) EXPECT_EQ(at(x, y).a, 255) << x << "," << y;
}

TEST_F(WindowIcon, ColoursOfTheFillAndTheEmblem) {
  struct Expect {
    int x, y;
    std::uint32_t colour;
    int tolerance;
    const char* what;
  };
  const Expect samples[] = {
      {15, 3, 0x5E6263, 6, "top centre"},
      {16, 3, 0x5E6263, 6, "top centre"},
      {15, 28, 0x636769, 6, "bottom centre"},
      {3, 15, 0x0B0F0F, 6, "middle of the left side"},
      {28, 16, 0x0B0F0F, 6, "middle of the right side"},
      {16, 10, 0x787C7D, 8, "emblem top"},
      {16, 16, 0x0B0D0E, 12, "bar across the emblem"},
      {12, 19, 0x000000, 10, "emblem lower left"},
  };
  for (const auto& s : samples) {
    Rgba p = at(s.x, s.y);
    const int r = (s.colour >> 16) & 0xff, g = (s.colour >> 8) & 0xff, b = s.colour & 0xff;
    EXPECT_NEAR(p.r, r, s.tolerance) << s.what;
    EXPECT_NEAR(p.g, g, s.tolerance) << s.what;
    EXPECT_NEAR(p.b, b, s.tolerance) << s.what;
    EXPECT_EQ(p.a, 255) << s.what;
  }
  // Inside the emblem, above and below the bar: dark green, between the two
  // named shades, green the strongest channel.
  for (auto [x, y] : {std::pair{16, 13}, {17, 12}, {16, 19}, {19, 18}}) {
    Rgba p = at(x, y);
    EXPECT_GE(p.r, 0x19 - 4) << x << "," << y;
    EXPECT_LE(p.r, 0x3B + 4) << x << "," << y;
    EXPECT_GE(p.g, 0x2E - 4) << x << "," << y;
    EXPECT_LE(p.g, 0x4E + 4) << x << "," << y;
    EXPECT_GT(p.g, p.r) << x << "," << y;
    EXPECT_GT(p.g, p.b) << x << "," << y;
  }
  // Lighter towards the centre than at the sides; lightest along the top and
  // bottom; a slight cool tint (blue not below red).
  EXPECT_GT(at(8, 16).g, at(3, 16).g);
  EXPECT_GT(at(16, 3).g, at(8, 16).g);
  EXPECT_GT(at(16, 28).g, at(8, 16).g);
  EXPECT_GE(at(8, 16).b, at(8, 16).r);
}

TEST_F(WindowIcon, IsTheBundlesThirtyTwoPixelIcon) {
  std::ifstream in(MURRAVINE_CONFIG_DIR "/icons/32x32.png", std::ios::binary);
  ASSERT_TRUE(in) << "config/icons/32x32.png missing";
  std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto png = tools::decode_png(file);
  ASSERT_TRUE(png.has_value()) << png.error();
  EXPECT_TRUE(std::equal(png->rgba.begin(), png->rgba.end(), icon.rgba.begin(), icon.rgba.end()));
}

}  // namespace
}  // namespace murravine::context
