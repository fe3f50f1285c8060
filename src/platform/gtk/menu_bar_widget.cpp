#include "platform/gtk/menu_bar_widget.h"

namespace murravine::platform::gtk {
namespace {

// What an item's activation handler needs; owned by the handler and freed
// with it.
struct ItemBinding {
  MenuActivation* target;
  WindowId window;
  PlannedItem item;
};

void on_item_activate(GtkMenuItem*, gpointer data) {
  auto* binding = static_cast<ItemBinding*>(data);
  binding->target->menu_item_activated(binding->window, binding->item);
}

void free_binding(gpointer data, GClosure*) { delete static_cast<ItemBinding*>(data); }

gboolean on_accelerator(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
  on_item_activate(nullptr, data);
  return TRUE;
}

GtkWidget* make_item(const PlannedItem& item, MenuActivation& target, WindowId window,
                     GtkAccelGroup* group) {
  if (item.kind == PlannedItem::Kind::separator) return gtk_separator_menu_item_new();
  // A plain label: the texts are the application's own, and an underscore
  // in them is a character, not a mnemonic.
  GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
  g_signal_connect_data(widget, "activate", G_CALLBACK(on_item_activate),
                        new ItemBinding{&target, window, item}, free_binding, GConnectFlags(0));
  if (item.accelerator.empty()) return widget;
  guint key = 0;
  GdkModifierType mods = GdkModifierType(0);
  gtk_accelerator_parse(item.accelerator.c_str(), &key, &mods);
  if (key == 0) return widget;
  if (auto* label = GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(widget))))
    gtk_accel_label_set_accel(label, key, mods);
  // Bound on the window rather than on the item: an item's own accelerator
  // works only while its menu bar is on screen, and the bar is hidden with
  // the title bar in full screen, where F11 must still lead back.
  if (item.bind_accelerator) {
    GClosure* closure = g_cclosure_new(G_CALLBACK(on_accelerator),
                                       new ItemBinding{&target, window, item}, free_binding);
    gtk_accel_group_connect(group, key, mods, GTK_ACCEL_VISIBLE, closure);
  }
  return widget;
}

}  // namespace

MenuBarWidget build_menu_bar(const std::vector<PlannedMenu>& menus, MenuActivation& target,
                             WindowId window) {
  MenuBarWidget out;
  out.bar = GObjectPtr<GtkWidget>::adopt(gtk_menu_bar_new());
  out.accelerators = GObjectPtr<GtkAccelGroup>::adopt(gtk_accel_group_new());
  for (const PlannedMenu& planned : menus) {
    GtkWidget* title = gtk_menu_item_new_with_label(planned.title.c_str());
    GtkWidget* menu = gtk_menu_new();
    for (const PlannedItem& item : planned.items)
      gtk_menu_shell_append(GTK_MENU_SHELL(menu),
                            make_item(item, target, window, out.accelerators.get()));
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(out.bar.get()), title);
  }
  gtk_widget_show_all(out.bar.get());
  return out;
}

}  // namespace murravine::platform::gtk
