/*
 * open_popup_view puts a related web view into a new toplevel window that is not yet shown, and
 * connects four view signals. ready-to-show sizes and shows the window, close destroys it, and
 * notify::title copies the page title onto it. create opens the page's own new windows the same
 * way.
 */
#include "platform/gtk/popup_window.h"

#include "platform/gtk/view_redraw.h"

namespace murravine::platform::gtk {
namespace {

// A popup's size when the page asked for none.
constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

GtkWidget* toplevel_of(WebKitWebView* view) { return gtk_widget_get_toplevel(GTK_WIDGET(view)); }

void on_ready_to_show(WebKitWebView* view, gpointer) {
  GtkWidget* window = toplevel_of(view);
  // An unparented widget is its own toplevel, so each handler checks that it really has a window.
  if (!GTK_IS_WINDOW(window)) return;
  GdkRectangle geometry{0, 0, 0, 0};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &geometry);
  // Each dimension falls back on its own. A page asking for width 500 and no height gets 500×600.
  gtk_window_set_default_size(GTK_WINDOW(window),
                              geometry.width > 0 ? geometry.width : kDefaultWidth,
                              geometry.height > 0 ? geometry.height : kDefaultHeight);
  gtk_widget_show_all(window);
}

void on_close(WebKitWebView* view, gpointer) {
  GtkWidget* window = toplevel_of(view);
  // Destroying the window also destroys the view it contains.
  if (GTK_IS_WINDOW(window)) gtk_widget_destroy(window);
}

void on_title(WebKitWebView* view, GParamSpec*, gpointer) {
  GtkWidget* window = toplevel_of(view);
  const char* title = webkit_web_view_get_title(view);
  // A page without a title gets an empty window title.
  if (GTK_IS_WINDOW(window)) gtk_window_set_title(GTK_WINDOW(window), title ? title : "");
}

// Recurses, so a popup's popups get windows of their own too.
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction*, gpointer) {
  return open_popup_view(view);
}

}  // namespace

GtkWidget* open_popup_view(WebKitWebView* opener) {
  GtkWidget* view = webkit_web_view_new_with_related_view(opener);
  redraw_view_whole(view);
  // The toolkit owns the window (a toplevel) and the window owns the view.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "ready-to-show", G_CALLBACK(on_ready_to_show), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(on_close), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), nullptr);
  return view;
}

}  // namespace murravine::platform::gtk
