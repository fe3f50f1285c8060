/*
 * Decides when window "main" must reload after the user returns from a checkout. stamp_checkout
 * records when the payment page went out, and focus_changed, fed focus losses and gains, returns
 * true at most once per stamp. Both instants sit under one mutex. handle_focus_change reads the
 * time before locking and reloads only after focus_changed has returned.
 */
#include "shell/checkout_refresh.h"

#include <variant>

#include "shell/constants.h"
#include "shell/main_window.h"

namespace murravine::shell {
namespace {

// Earlier minus later is zero, never negative.
std::chrono::nanoseconds saturating_since(Instant now, Instant then) {
  return now > then ? now - then : std::chrono::nanoseconds::zero();
}

}  // namespace

// Copies the two stamps without locking `other`; the new object gets its own fresh mutex, since a
// mutex cannot be moved.
CheckoutRefresh::CheckoutRefresh(CheckoutRefresh&& other) noexcept
    : checkout_opened_at_(other.checkout_opened_at_),
      blurred_at_(other.blurred_at_) {}

void CheckoutRefresh::stamp_checkout(Instant now) {
  std::lock_guard lock(mutex_);
  checkout_opened_at_ = now;
}

bool CheckoutRefresh::focus_changed(bool focused, Instant now) {
  std::lock_guard lock(mutex_);
  if (!focused) {
    if (!blurred_at_) blurred_at_ = now;  // the first loss counts
    return false;
  }
  // Each regain consumes the blur, so the next absence is measured from its own first loss.
  std::optional<Instant> blurred = std::exchange(blurred_at_, std::nullopt);
  if (!blurred || !checkout_opened_at_) return false;
  // For example, a stamp 7201 s old is dropped here without a reload.
  if (saturating_since(now, *checkout_opened_at_) > CHECKOUT_MAX_AGE) {
    checkout_opened_at_.reset();
    return false;
  }
  // Too short an absence keeps the stamp for a later, longer one.
  if (saturating_since(now, *blurred) < MIN_AWAY_TIME) return false;
  // Clearing the stamp limits each checkout to one reload.
  checkout_opened_at_.reset();
  return true;
}

std::optional<Instant> CheckoutRefresh::checkout_opened_at() const {
  std::lock_guard lock(mutex_);
  return checkout_opened_at_;
}

std::optional<Instant> CheckoutRefresh::blurred_at() const {
  std::lock_guard lock(mutex_);
  return blurred_at_;
}

void handle_focus_change(const platform::HostWindow& window, const platform::WindowEvent& event) {
  if (window.label() != MAIN_WINDOW_LABEL) return;
  const auto* focus = std::get_if<platform::WindowFocused>(&event.kind);
  if (!focus) return;
  platform::ShellHandle app = window.app();
  auto& refresh = app.state<CheckoutRefresh>();
  Instant now = app.now();  // read before the lock is taken
  if (!refresh.focus_changed(focus->focused, now)) return;
  if (auto main = main_window(app))
    if (auto webview = main->webview()) (void)reload_webview(*webview);
}

std::expected<void, std::string> reload_webview(const platform::WebView& webview) {
  return webview.eval(RELOAD_SCRIPT);
}

}  // namespace murravine::shell
