// Redraws of a web view's area always take in the whole view.
#pragma once

#include <gtk/gtk.h>

namespace murravine::platform::gtk {

// From when `view` (a web view) is realised, any redraw of its window that
// touches the view's area is widened to the whole view.
//
// With its DMA-BUF renderer the web view paints the page only when it is
// drawn as a whole: asked to draw part of its area, it leaves that part
// without the page. The engine itself always redraws the whole view, but
// an X server without a compositor asks the window to redraw exactly what a
// closed menu, a dialog or another window uncovered, and that part would
// keep the window's background until the page next changes.
void redraw_view_whole(GtkWidget* view);

}  // namespace murravine::platform::gtk
