#include "icon_design.h"

#include <algorithm>
#include <cmath>

namespace murravine::tools {
namespace {

// All geometry is in units of a 32-unit canvas; a pixel of a `side`-pixel
// icon covers 32 / side units.
constexpr double kCanvas = 32.0;

// The body: a square from 3 to 29 (26 units, the 4th to the 29th pixel at
// 32 x 32). Its corners are superellipse quarters 9 units long on each side:
// an exponent above 2 makes the curvature fall to zero where the corner meets
// the straight edge, so the edge flattens out gradually instead of the
// sudden change a circular arc makes.
constexpr double kBodyMin = 3.0;
constexpr double kBodyMax = 29.0;
constexpr double kCornerExtent = 9.0;
constexpr double kCornerExponent = 3.0;

// A soft black shadow outside the body, never more than 8 of 255 opaque.
constexpr double kHaloAlpha = 8.0 / 255.0;
constexpr double kHaloReach = 3.0;

// A one-unit ring two units inside the edge, slightly see-through.
constexpr double kRingInset = 2.0;
constexpr double kRingWidth = 1.0;
constexpr double kRingAlpha = 251.0 / 255.0;

// The emblem: a disc of 12 units in the centre.
constexpr double kCentre = 16.0;
constexpr double kEmblemRadius = 6.0;
constexpr double kBarTop = 15.0;  // a 2-unit bar across the emblem's middle
constexpr double kBarBottom = 17.0;
constexpr double kHighlightDrop = 1.2;  // thickness of the lit crescent at the top
constexpr double kShadowShift = 1.5;    // offset of the dark crescent at the lower left

struct Colour {
  double r, g, b;
};

constexpr Colour hex(std::uint32_t rgb) {
  return {double((rgb >> 16) & 0xff), double((rgb >> 8) & 0xff), double(rgb & 0xff)};
}

Colour mix(Colour a, Colour b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The charcoal fill, slightly blue-green: light along the top and bottom
// edges, darkest at the middle of the sides, and a little lighter in the
// centre than at the sides.
constexpr Colour kTopCentre = hex(0x5E6263);
constexpr Colour kBottomCentre = hex(0x636769);
constexpr Colour kTopCorner = hex(0x303435);
constexpr Colour kBottomCorner = hex(0x34383A);
constexpr Colour kMiddle = hex(0x282C2D);
constexpr Colour kSide = hex(0x0B0F0F);
constexpr Colour kRingTint = hex(0xA4A8AA);

constexpr Colour kEmblemLight = hex(0x787C7D);
constexpr Colour kEmblemTop = hex(0x3B4E45);
constexpr Colour kEmblemBottom = hex(0x192E23);
constexpr Colour kBar = hex(0x0B0D0E);
constexpr Colour kShadow = hex(0x030404);

// Distance, in the corner's own norm, by which (x, y) lies outside the body
// shrunk by `inset` on every side; zero or less inside.
double outside_by(double x, double y, double inset) {
  const double half = (kBodyMax - kBodyMin) / 2 - inset;
  const double extent = kCornerExtent - inset;
  const double mid = (kBodyMin + kBodyMax) / 2;
  const double qx = std::max(std::abs(x - mid) - (half - extent), 0.0);
  const double qy = std::max(std::abs(y - mid) - (half - extent), 0.0);
  const double norm = std::pow(std::pow(qx, kCornerExponent) + std::pow(qy, kCornerExponent), 1.0 / kCornerExponent);
  return norm - extent;
}

Colour fill(double x, double y) {
  // u and v reach +-1 at the inner side of the body's outermost unit, so the
  // outermost pixel rows and columns of the 32-pixel icon show the named
  // edge colours themselves.
  const double reach = (kBodyMax - kBodyMin) / 2 - 1;
  const double u = std::clamp((x - kCentre) / reach, -1.0, 1.0);
  const double v = std::clamp((y - kCentre) / reach, -1.0, 1.0);
  const double towards_side = std::pow(std::abs(u), 1.6);
  const double towards_edge = std::pow(std::abs(v), 2.4);
  const Colour middle_row = mix(kMiddle, kSide, towards_side);
  const Colour edge_row = v < 0 ? mix(kTopCentre, kTopCorner, towards_side)
                                : mix(kBottomCentre, kBottomCorner, towards_side);
  return mix(middle_row, edge_row, towards_edge);
}

bool in_disc(double x, double y, double cx, double cy) {
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= kEmblemRadius * kEmblemRadius;
}

struct Sample {
  Colour colour;
  double alpha;
};

Sample sample(double x, double y) {
  const double outside = outside_by(x, y, 0);
  if (outside > 0) {
    const double fade = std::max(0.0, 1.0 - outside / kHaloReach);
    return {{0, 0, 0}, kHaloAlpha * fade * fade};
  }
  if (in_disc(x, y, kCentre, kCentre)) {
    if (y >= kBarTop && y < kBarBottom) return {kBar, 1};
    if (y >= kBarBottom && !in_disc(x, y, kCentre + kShadowShift, kCentre - kShadowShift)) return {kShadow, 1};
    if (y < kBarTop && !in_disc(x, y, kCentre, kCentre + kHighlightDrop)) return {kEmblemLight, 1};
    const double t = (y - (kCentre - kEmblemRadius)) / (2 * kEmblemRadius);
    return {mix(kEmblemTop, kEmblemBottom, t), 1};
  }
  const Colour base = fill(x, y);
  if (outside_by(x, y, kRingInset) <= 0 && outside_by(x, y, kRingInset + kRingWidth) > 0)
    return {mix(base, kRingTint, 0.12), kRingAlpha};
  return {base, 1};
}

std::uint8_t to_byte(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

RgbaImage draw_icon(std::uint32_t side) {
  // Each pixel averages a grid of samples, which smooths every edge; small
  // icons get a finer grid since each of their pixels spans more design.
  const int grid = side <= 64 ? 8 : 4;
  const double unit = kCanvas / side;
  RgbaImage image{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4)};
  for (std::uint32_t py = 0; py < side; ++py) {
    for (std::uint32_t px = 0; px < side; ++px) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < grid; ++sy) {
        for (int sx = 0; sx < grid; ++sx) {
          const double x = (px + (sx + 0.5) / grid) * unit;
          const double y = (py + (sy + 0.5) / grid) * unit;
          const Sample s = sample(x, y);
          r += s.colour.r * s.alpha;
          g += s.colour.g * s.alpha;
          b += s.colour.b * s.alpha;
          a += s.alpha;
        }
      }
      std::uint8_t* out = image.rgba.data() + (std::size_t{py} * side + px) * 4;
      const double alpha = a / (grid * grid);
      const std::uint8_t alpha_byte = to_byte(alpha * 255);
      if (alpha_byte == 0) continue;  // fully transparent stays all zero
      out[0] = to_byte(r / a);
      out[1] = to_byte(g / a);
      out[2] = to_byte(b / a);
      out[3] = alpha_byte;
    }
  }
  return image;
}

}  // namespace murravine::tools
