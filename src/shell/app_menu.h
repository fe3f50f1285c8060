// The menu bar and the application's own menu commands.
#pragma once

#include <expected>
#include <string>

#include "platform/core/shell.h"

namespace murravine::shell {

// The menu hook: application menu, Edit, View, Window and Help.
std::expected<platform::MenuBar, std::string> build_app_menu(const platform::ShellHandle& app);

// The menu-command hook: "check_updates", "reload", "home" and "help".
void handle_menu_event(const platform::ShellHandle& app, const platform::MenuEvent& event);

}  // namespace murravine::shell
