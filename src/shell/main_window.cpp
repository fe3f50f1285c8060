/*
 * Creates window "main" at start-up and finds it again later. main_window_config fills the window
 * description and wires the navigation, new-window and download hooks to the navigation functions,
 * each with its own copy of the handle. setup_app creates the window, starts the update thread,
 * subscribes to opened links and then handles the launch links, in that order. main_window looks
 * the window up through the web view labelled "main", and focus_main_window brings it forward.
 */
#include "shell/main_window.h"

#include <string>
#include <variant>

#include "platform/components/link_receiver.h"
#include "platform/core/fatal.h"
#include "platform/core/thread.h"
#include "shell/constants.h"
#include "shell/deep_link.h"
#include "shell/navigation.h"
#include "shell/start_url.h"
#include "updater/update_flow.h"

namespace murravine::shell {

namespace {

std::string user_agent(const platform::ShellHandle& app) {
  std::string agent(USER_AGENT_TEMPLATE);
  // Replaces the two characters of the first "{}"; for example, version text 2.1.0 ends the agent
  // with "MurravineDesktop/2.1.0".
  agent.replace(agent.find("{}"), 2, app.info().version.to_string());
  return agent;
}

}  // namespace

platform::WindowConfig main_window_config(const platform::ShellHandle& app) {
  platform::WindowConfig config;
  config.label = std::string(MAIN_WINDOW_LABEL);
  config.external_url = static_url(START_PATH);
  config.title = std::string(WINDOW_TITLE);
  config.inner_size = WINDOW_SIZE;
  config.min_inner_size = WINDOW_MIN_SIZE;
  config.resizable = true;
  config.centered = true;
  config.appearance = platform::Appearance::dark;
  config.title_bar_style = platform::TitleBarStyle::transparent;
  config.hidden_title = true;
  config.window_background = WINDOW_BACKGROUND;
  config.webview_background = WINDOW_BACKGROUND;
  config.user_agent = user_agent(app);
  // Each hook owns its own copy of the handle.
  config.on_navigation = [app](const url::Url& url) { return allow_navigation(app, url); };
  config.on_new_window = [app](const url::Url& url, const platform::WindowFeatures& features) {
    return handle_new_window(app, url, features);
  };
  config.on_download = [](platform::DownloadEvent& event) { return allow_download(event); };
  return config;
}

std::expected<void, std::string> setup_app(platform::ShellApp& shell_app) {
  platform::ShellHandle app = shell_app.handle();

  // A failed creation ends setup before the update thread starts or any link is handled.
  auto window = app.create_window(main_window_config(app));
  if (!window) return std::unexpected(window.error());
  // The platform owns the window; it is found again by its label.

  auto thread = platform::spawn_detached({}, [app] { updater::background_update_loop(app); });
  // As with the menu's update check, a thread that cannot start is fatal.
  if (!thread) platform::fatal("failed to spawn thread", thread.error());

  auto& receiver = app.component<platform::LinkReceiver>();
  receiver.on_opened_links(
      [app](const platform::OpenedLinksEvent& event) { handle_incoming_links(app, event); });

  // Launch links are handled only when both the call's result and its value are present.
  if (auto launch = receiver.get_current(); launch && *launch)
    for (const auto& link : **launch) handle_deep_link(app, link);
  return {};
}

std::optional<platform::HostWindow> main_window(const platform::ShellHandle& app) {
  auto webview = app.get_webview(MAIN_WINDOW_LABEL);
  if (!webview) return std::nullopt;
  platform::HostWindow window = webview->window();
  // Only a window made for exactly this one web view counts.
  for (const auto& label : window.webview_labels())
    if (label != window.label()) return std::nullopt;
  return window;
}

std::optional<platform::HostWindow> focus_main_window(const platform::ShellHandle& app) {
  auto window = main_window(app);
  if (!window) return std::nullopt;
  (void)window->unminimize();
  (void)window->show();
  (void)window->set_focus();
  return window;
}

void handle_app_event(const platform::ShellHandle& app, const platform::ShellEvent& event) {
  if (const auto* reopen = std::get_if<platform::ReopenEvent>(&event);
      reopen && !reopen->has_visible_windows)
    (void)focus_main_window(app);
}

}  // namespace murravine::shell
