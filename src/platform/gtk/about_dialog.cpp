/*
 * Builds and shows a non-modal GTK About dialog and returns at once; the dialog destroys itself on
 * any response, such as its close button.
 */
#include "platform/gtk/about_dialog.h"

#include <string>

namespace murravine::platform::gtk {

void show_about_dialog(GtkWindow* parent, const AboutMetadata& about, std::string_view product,
                       GdkPixbuf* logo) {
  GtkWidget* widget = gtk_about_dialog_new();
  GtkAboutDialog* dialog = GTK_ABOUT_DIALOG(widget);
  std::string name = about.name ? *about.name : std::string(product);
  gtk_about_dialog_set_program_name(dialog, name.c_str());
  if (about.version) gtk_about_dialog_set_version(dialog, about.version->c_str());
  if (about.website) gtk_about_dialog_set_website(dialog, about.website->c_str());
  if (logo) gtk_about_dialog_set_logo(dialog, logo);
  // With a parent, the dialog stays above it and is destroyed along with it; without one, it
  // stands alone.
  if (parent) {
    gtk_window_set_transient_for(GTK_WINDOW(widget), parent);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(widget), TRUE);
  }
  g_signal_connect(widget, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(widget);
}

}  // namespace murravine::platform::gtk
