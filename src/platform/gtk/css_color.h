// Window colours as the toolkit's style sheets write them.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/window.h"

namespace murravine::platform::gtk {

// "#1e1e1e" for an opaque colour, "rgba(30,30,30,0.502)" otherwise.
std::string css_color(const Color& color);

// The style sheet that paints the window carrying the style class
// `window_class` in `background`. With `paint_title_bar`, its title bar and
// the menu bar inside it get the same colour, without the title bar's own
// border and shadow, so that the title bar reads as part of the window.
std::string window_css(const Color& background, bool paint_title_bar,
                       std::string_view window_class);

}  // namespace murravine::platform::gtk
