/*
 * Implements the window and web-view handles. Each operation posts a closure to the main thread
 * through the core's on_main and waits for it. On that thread the closure checks again that the
 * window still exists before touching the backend. A handle to a closed window therefore yields an
 * error or an empty result.
 */
#include "platform/core/window.h"

#include "platform/core/app_core.h"

namespace murravine::platform {

using Result = std::expected<void, std::string>;

ShellHandle HostWindow::app() const { return core_->handle(); }

HostWindow WebView::window() const {
  // The window's own label, which need not be the web view's.
  auto core = core_;
  WindowId id = window_;
  // The closure copies the shared core pointer, keeping the core alive while the task waits; when
  // the window is gone, the web view's own label stands in for the window's.
  auto label = core->on_main<std::string>([core, id]() -> std::expected<std::string, std::string> {
    if (const auto* entry = core->window(id)) return entry->label;
    return std::unexpected(std::string("the window is gone"));
  });
  return HostWindow(core_, window_, label ? std::move(*label) : label_);
}

Result WebView::load_url(const url::Url& url) const { return window().load_url(url); }
Result WebView::eval(std::string_view script) const { return window().eval(script); }

std::vector<std::string> HostWindow::webview_labels() const {
  auto core = core_;
  WindowId id = id_;
  auto labels = core->on_main<std::vector<std::string>>(
      [core, id]() -> std::expected<std::vector<std::string>, std::string> {
        if (const auto* entry = core->window(id)) return entry->webview_labels;
        return std::vector<std::string>{};
      });
  // A failed post gives an empty list, just as a closed window does.
  return labels ? std::move(*labels) : std::vector<std::string>{};
}

std::optional<WebView> HostWindow::webview() const {
  // A linear match over the labels read on the main thread; the view returned carries this
  // window's id.
  for (auto& label : webview_labels())
    if (label == label_) return WebView(core_, id_, label);
  return std::nullopt;
}

namespace {

template <class Op>
Result on_window(const std::shared_ptr<AppCore>& core, WindowId id, Op op) {
  return core->on_main<void>([core, id, op = std::move(op)]() -> Result {
    // Checked on the main thread, where windows are created and closed, so the backend never sees
    // an id that has already gone.
    if (!core->window(id)) return std::unexpected(std::string("the window is gone"));
    return op(*core->backend, id);
  });
}

}  // namespace

Result HostWindow::unminimize() const {
  return on_window(core_, id_, [](Backend& b, WindowId id) { return b.unminimize(id); });
}
Result HostWindow::show() const {
  return on_window(core_, id_, [](Backend& b, WindowId id) { return b.show(id); });
}
Result HostWindow::set_focus() const {
  return on_window(core_, id_, [](Backend& b, WindowId id) { return b.focus(id); });
}
Result HostWindow::load_url(const url::Url& url) const {
  return on_window(core_, id_, [url](Backend& b, WindowId id) { return b.load_url(id, url); });
}
Result HostWindow::eval(std::string_view script) const {
  // The closure owns a copy of the script rather than the caller's view of it.
  return on_window(core_, id_, [s = std::string(script)](Backend& b, WindowId id) {
    return b.eval_script(id, s);
  });
}

}  // namespace murravine::platform
