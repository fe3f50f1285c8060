#include "platform/gtk/view_redraw.h"

#include <webkit2/webkit2.h>

namespace murravine::platform::gtk {
namespace {

// The native window that `window` draws into: itself, or its nearest
// ancestor with a native window. Redraw requests are gathered there.
GdkWindow* native_of(GdkWindow* window) {
  while (window && !gdk_window_has_native(window)) window = gdk_window_get_parent(window);
  return window;
}

// Adds to `region` (in `native`'s coordinates) the whole area of every web
// view drawn into `native` whose area it touches. `window` is `native` or
// one of its descendants that draws into it, at (`x`, `y`) in `native`.
void widen(GdkWindow* window, int x, int y, cairo_region_t* region) {
  if (!gdk_window_is_viewable(window)) return;
  gpointer owner = nullptr;
  gdk_window_get_user_data(window, &owner);
  if (owner && WEBKIT_IS_WEB_VIEW(owner)) {
    cairo_rectangle_int_t area{x, y, gdk_window_get_width(window),
                               gdk_window_get_height(window)};
    if (cairo_region_contains_rectangle(region, &area) == CAIRO_REGION_OVERLAP_PART)
      cairo_region_union_rectangle(region, &area);
  }
  for (GList* child = gdk_window_peek_children(window); child; child = child->next) {
    auto* sub = static_cast<GdkWindow*>(child->data);
    // A native child is redrawn on its own, through its own handler.
    if (gdk_window_has_native(sub)) continue;
    int cx = 0, cy = 0;
    gdk_window_get_position(sub, &cx, &cy);
    widen(sub, x + cx, y + cy, region);
  }
}

// Called by the toolkit for every region of a native window that is to be
// redrawn, before it is drawn; it may enlarge the region.
void on_invalidate(GdkWindow* native, cairo_region_t* region) {
  widen(native, 0, 0, region);
}

// A window has one such handler. The toolkit sets its own only on inner
// windows of scrolling widgets, which are not native: none is replaced here.
void on_realize(GtkWidget* view, gpointer) {
  if (GdkWindow* native = native_of(gtk_widget_get_window(view)))
    gdk_window_set_invalidate_handler(native, on_invalidate);
}

}  // namespace

void redraw_view_whole(GtkWidget* view) {
  g_signal_connect_after(view, "realize", G_CALLBACK(on_realize), nullptr);
  if (gtk_widget_get_realized(view)) on_realize(view, nullptr);
}

}  // namespace murravine::platform::gtk
