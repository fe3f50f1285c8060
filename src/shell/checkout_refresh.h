// Reloads the page of window "main" once when the user comes back from a
// payment checkout that ran in the default browser.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/shell.h"

namespace murravine::shell {

using platform::Instant;

class CheckoutRefresh {
 public:
  CheckoutRefresh() = default;
  CheckoutRefresh(CheckoutRefresh&& other) noexcept;

  // Records that a page of the payment provider went to the browser at
  // `now`, replacing any earlier stamp.
  void stamp_checkout(Instant now);

  // A focus change of window "main" at `now`; true when the page must be
  // reloaded. The caller reloads after this returns, outside the lock.
  bool focus_changed(bool focused, Instant now);

  std::optional<Instant> checkout_opened_at() const;
  std::optional<Instant> blurred_at() const;

 private:
  mutable std::mutex mutex_;
  std::optional<Instant> checkout_opened_at_;
  std::optional<Instant> blurred_at_;
};

// The window-event hook.
void handle_focus_change(const platform::HostWindow& window, const platform::WindowEvent& event);

// Asks the web view to reload its page; does not wait for the load.
std::expected<void, std::string> reload_webview(const platform::WebView& webview);

}  // namespace murravine::shell
