// Window "main": its creation at start-up, the helpers that find it and
// bring it forward, and the application-event hook.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "platform/core/shell.h"

namespace murravine::shell {

// The setup hook: creates window "main" on the start page, starts the
// background update thread, subscribes to opened links and handles the
// links the application was launched with.
std::expected<void, std::string> setup_app(platform::ShellApp& app);

// The window description that setup_app creates window "main" from.
platform::WindowConfig main_window_config(const platform::ShellHandle& app);

// Window "main" with its web view, or nothing.
std::optional<platform::HostWindow> main_window(const platform::ShellHandle& app);

// Restores, shows and focuses window "main" (each step's failure ignored)
// and returns it, or nothing when there is no such window.
std::optional<platform::HostWindow> focus_main_window(const platform::ShellHandle& app);

// Brings window "main" back when the running application is opened again
// while no window is visible; ignores every other event.
void handle_app_event(const platform::ShellHandle& app, const platform::ShellEvent& event);

}  // namespace murravine::shell
