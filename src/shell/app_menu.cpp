/*
 * Builds the menu bar from five submenus and carries out the commands of its custom items. Each
 * submenu builder appends its items in display order through TRY, which makes the builder return
 * the first failing step's error. build_app_menu appends the finished submenus in the same way.
 * The custom ids given in app_submenu, view_submenu and help_submenu are the strings
 * handle_menu_event compares against, so renaming one side alone leaves that item doing nothing;
 * events with any other id are ignored.
 */
#include "shell/app_menu.h"

#include "platform/core/fatal.h"
#include "platform/core/thread.h"
#include "shell/checkout_refresh.h"
#include "shell/constants.h"
#include "shell/main_window.h"
#include "shell/navigation.h"
#include "shell/start_url.h"
#include "updater/update_flow.h"

namespace murravine::shell {
namespace {

using platform::StandardItem;

// Appends every step in order and stops at the first error.
#define TRY(expr)                                            \
  do {                                                       \
    if (auto result_ = (expr); !result_)                     \
      return std::unexpected(std::move(result_).error());    \
  } while (0)

std::expected<platform::Submenu, std::string> app_submenu(const platform::ShellHandle& app) {
  platform::Submenu menu("Murravine");
  platform::AboutMetadata about;
  about.name = "Murravine";
  about.version = app.info().version.to_string();
  about.website = std::string(SITE_ORIGIN);
  TRY(menu.append_about("About Murravine", std::move(about)));
  // The id must match the "check_updates" branch of handle_menu_event; std::nullopt stands where
  // Reload and Journal pass shortcut text.
  TRY(menu.append_custom("check_updates", "Check for Updates\u2026", std::nullopt));
  TRY(menu.append_standard(StandardItem::separator));
  TRY(menu.append_standard(StandardItem::services));
  TRY(menu.append_standard(StandardItem::separator));
  TRY(menu.append_standard(StandardItem::hide));
  TRY(menu.append_standard(StandardItem::hide_others));
  TRY(menu.append_standard(StandardItem::show_all));
  TRY(menu.append_standard(StandardItem::separator));
  TRY(menu.append_standard(StandardItem::quit));
  return menu;
}

std::expected<platform::Submenu, std::string> edit_submenu() {
  platform::Submenu menu("Edit");
  TRY(menu.append_standard(StandardItem::undo));
  TRY(menu.append_standard(StandardItem::redo));
  TRY(menu.append_standard(StandardItem::separator));
  TRY(menu.append_standard(StandardItem::cut));
  TRY(menu.append_standard(StandardItem::copy));
  TRY(menu.append_standard(StandardItem::paste));
  TRY(menu.append_standard(StandardItem::select_all));
  return menu;
}

std::expected<platform::Submenu, std::string> view_submenu() {
  platform::Submenu menu("View");
  TRY(menu.append_custom("reload", "Reload", "CmdOrCtrl+R"));
  // Id "home" is shown as Journal and loads the START_PATH page in window "main".
  TRY(menu.append_custom("home", "Journal", "CmdOrCtrl+Shift+H"));
  TRY(menu.append_standard(StandardItem::separator));
  TRY(menu.append_standard(StandardItem::fullscreen));
  return menu;
}

std::expected<platform::Submenu, std::string> window_submenu() {
  platform::Submenu menu("Window");
  TRY(menu.append_standard(StandardItem::minimize));
  TRY(menu.append_standard(StandardItem::maximize));
  TRY(menu.append_standard(StandardItem::separator));
  TRY(menu.append_standard(StandardItem::close_window));
  return menu;
}

std::expected<platform::Submenu, std::string> help_submenu() {
  platform::Submenu menu("Help");
  TRY(menu.append_custom("help", "Murravine Support", std::nullopt));
  return menu;
}

}  // namespace

std::expected<platform::MenuBar, std::string> build_app_menu(const platform::ShellHandle& app) {
  platform::MenuBar bar;
  // All five builders run before the loop starts, and each result is copied into the loop
  // variable. The first failure in this order is returned and the partly built bar is discarded.
  for (auto submenu : {app_submenu(app), edit_submenu(), view_submenu(), window_submenu(), help_submenu()}) {
    if (!submenu) return std::unexpected(submenu.error());
    TRY(bar.append(std::move(*submenu)));
  }
  return bar;
}

#undef TRY

// When window "main" is missing, home and reload do nothing; help and the update check do not need
// it.
void handle_menu_event(const platform::ShellHandle& app, const platform::MenuEvent& event) {
  const std::string& id = event.id;
  if (id == "home") {
    auto window = main_window(app);
    if (!window) return;
    (void)window->load_url(static_url(START_PATH));
  } else if (id == "help") {
    open_externally(app, static_url(SUPPORT_PATH));
  } else if (id == "check_updates") {
    // The lambda captures a copy of the handle by value, because `app` is a reference that ends
    // with this call while the detached thread runs on.
    platform::ShellHandle copy = app;
    auto thread = platform::spawn_detached({}, [copy] { updater::manual_update_check(copy); });
    if (!thread) platform::fatal("failed to spawn thread", thread.error());
  } else if (id == "reload") {
    auto window = main_window(app);
    if (!window) return;
    // Reload needs both the window and its web view, and the reload's own error is discarded.
    if (auto webview = window->webview()) (void)reload_webview(*webview);
  }
}

}  // namespace murravine::shell
