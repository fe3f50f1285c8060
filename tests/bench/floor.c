/*
 * The start-up floor: the least a WebKitGTK program does to show the journal page.
 *
 * One 1280 x 860 window with one web view, the application's user agent and its dark
 * background, loading the service's journal page. The start-up benchmark compares the
 * application against this program: what the application takes beyond it is its own cost.
 *
 * Usage: murravine_bench_floor [URL]   (default https://www.murravine.app/journal)
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#define USER_AGENT                                                                              \
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) " \
    "MurravineDesktop/0.1.2"

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    const char *url = argc > 1 ? argv[1] : "https://www.murravine.app/journal";

    GtkCssProvider *css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "window { background-color: #09090b; }", -1, NULL);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Murravine floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 860);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    WebKitWebView *view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    const GdkRGBA background = {9 / 255.0, 9 / 255.0, 11 / 255.0, 1.0};
    webkit_web_view_set_background_color(view, &background);
    webkit_settings_set_user_agent(webkit_web_view_get_settings(view), USER_AGENT);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

    webkit_web_view_load_uri(view, url);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
