// The application's icon: a dark rounded square with a round green emblem,
// drawn from one resolution-independent description at any size. The window
// icon and every bundle icon come from here.
#pragma once

#include <cstdint>

#include "png_file.h"

namespace murravine::tools {

// The icon at `side` x `side` pixels, RGBA. Deterministic: the same side
// always gives the same pixels.
RgbaImage draw_icon(std::uint32_t side);

}  // namespace murravine::tools
