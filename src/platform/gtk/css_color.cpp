/*
 * Turns colours into GTK CSS text and builds the style sheet that paints a window's background
 * and, optionally, its title bar in one colour.
 */
#include "platform/gtk/css_color.h"

#include <cstdio>

namespace murravine::platform::gtk {

std::string css_color(const Color& color) {
  char text[32];
  if (color.a == 255) {
    std::snprintf(text, sizeof text, "#%02x%02x%02x", color.r, color.g, color.b);
  } else {
    // Alpha becomes a fraction with three significant digits: a = 128 gives 128/255 = 0.50196,
    // written 0.502.
    std::snprintf(text, sizeof text, "rgba(%u,%u,%u,%.3g)", unsigned{color.r}, unsigned{color.g},
                  unsigned{color.b}, color.a / 255.0);
  }
  return text;
}

std::string window_css(const Color& background, bool paint_title_bar,
                       std::string_view window_class) {
  std::string c = css_color(background);
  std::string w = "window." + std::string(window_class);
  // The :backdrop selector repeats the rule for the unfocused window; window_class "main" gives
  // the selector window.main.
  std::string css = w + ", " + w + ":backdrop {\n  background-color: " + c + ";\n}\n";
  if (paint_title_bar)
    css += w + " headerbar, " + w + " headerbar:backdrop {\n"
           "  background: " + c + ";\n"
           "  border: none;\n"
           "  box-shadow: none;\n}\n" +
           w + " headerbar menubar {\n"
           "  background: transparent;\n"
           "  border: none;\n"
           "  box-shadow: none;\n}\n";
  return css;
}

}  // namespace murravine::platform::gtk
