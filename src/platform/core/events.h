// Events that the event loop delivers to the application's hooks.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace murravine::platform {

// A window event, with the label of the window it belongs to.
struct WindowFocused {
  bool focused;  // true: gained, false: lost
};
struct WindowCloseRequested {};
struct WindowDestroyed {};
struct WindowEvent {
  std::string label;
  std::variant<WindowFocused, WindowCloseRequested, WindowDestroyed> kind;
};

// A menu item was activated.
struct MenuEvent {
  std::string id;
};

// Application-level events, each delivered to the components first and then
// to the application-event hook.
struct ReadyEvent {};
// The running application was opened again (a second launch without links).
struct ReopenEvent {
  bool has_visible_windows;
};
// The loop is about to end; the application-event hook may not prevent it.
struct ExitRequestedEvent {
  int code;
};
struct ExitEvent {
  int code;
};
// URLs the desktop handed to the running application.
struct OpenedEvent {
  std::vector<std::string> urls;
};

using ShellEvent = std::variant<ReadyEvent, ReopenEvent, ExitRequestedEvent, ExitEvent,
                                OpenedEvent, WindowEvent, MenuEvent>;

}  // namespace murravine::platform
