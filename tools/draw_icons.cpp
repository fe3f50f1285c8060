// Redraws the application bundle's icon files from the icon's description:
//
//   murravine_draw_icons <config/icons directory>
//
// writes 32x32.png, 128x128.png, 128x128@2x.png (256 x 256), icon.png
// (512 x 512) and icon.icns (PNG entries of 16 to 512 pixels). The files are
// committed; run this (target murravine_redraw_icons) after changing the
// drawing and commit what it wrote.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "icns_file.h"
#include "icon_design.h"
#include "png_file.h"

namespace fs = std::filesystem;
using namespace murravine::tools;

namespace {

bool write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::cerr << "murravine_draw_icons: cannot write " << path << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: murravine_draw_icons <icons directory>\n";
    return 2;
  }
  const fs::path dir = argv[1];
  fs::create_directories(dir);

  const std::pair<const char*, std::uint32_t> pngs[] = {
      {"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}, {"icon.png", 512}};
  for (auto [name, side] : pngs)
    if (!write(dir / name, encode_png(draw_icon(side)))) return 1;

  std::vector<IcnsEntry> entries;
  for (const char* type : {"icp4", "icp5", "ic07", "ic08", "ic09"})
    entries.push_back({type, encode_png(draw_icon(*icns_png_side(type)))});
  if (!write(dir / "icon.icns", encode_icns(entries))) return 1;
  return 0;
}
