// Receives links of the application's own URL schemes that the desktop
// opens with the application, at launch or while it runs.
#pragma once

#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/shell.h"
#include "platform/url/url.h"

namespace murravine::platform {

// The payload is a JSON array of the URL texts, in delivery order.
struct OpenedLinksEvent {
  std::string payload;
};

class LinkReceiver final : public Component {
 public:
  using Listener = std::function<void(const OpenedLinksEvent&)>;

  std::string_view name() const override { return "deep-link"; }
  // Reads {"desktop": {"schemes": [...]}}; other keys are ignored.
  std::expected<void, std::string> initialize(const ShellHandle& app,
                                              const nlohmann::json* settings) override;
  void on_event(const ShellHandle& app, const ShellEvent& event) override;

  // Subscribes `listener` to `opened_links` for the life of the process.
  void on_opened_links(Listener listener);

  // The links of our schemes that the application was launched with:
  // nothing when there were none.
  std::expected<std::optional<std::vector<url::Url>>, std::string> get_current() const;

  const std::vector<std::string>& schemes() const { return schemes_; }

 private:
  // The URLs in `urls` that parse and carry one of our schemes.
  std::vector<url::Url> ours(const std::vector<std::string>& urls) const;

  WeakShellHandle app_;  // the application owns its components
  std::vector<std::string> schemes_;
  mutable std::mutex mutex_;
  std::vector<Listener> listeners_;
};

}  // namespace murravine::platform
