// Native message boxes: a notice with one OK button that nobody waits for,
// or a question with two buttons whose answer the calling thread waits for.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/core/shell.h"

namespace murravine::platform {

class MessageBox;

class MessageDialogBuilder {
 public:
  MessageDialogBuilder& title(std::string title);
  MessageDialogBuilder& kind(MessageKind kind);
  // Two custom buttons; the answer is true for the first.
  MessageDialogBuilder& buttons(std::string first, std::string second);

  // Posts the box to the main thread (or presents it at once when called
  // there) and returns. `on_answer` may be empty. The error says that the
  // box could not be posted.
  std::expected<void, std::string> show(std::function<void(bool)> on_answer = {}) const;
  // Presents the box and blocks until the user answers: true when the first
  // button (or OK) was chosen. On the main thread it is a fatal error: that
  // thread presents the box, so the wait would never end. When the box
  // cannot be presented (the loop has ended) the answer is false.
  bool blocking_show() const;

  const MessageRequest& request() const { return request_; }

 private:
  friend class MessageBox;
  MessageDialogBuilder(ShellHandle app, MessageRequest request)
      : app_(std::move(app)), request_(std::move(request)) {}
  ShellHandle app_;
  MessageRequest request_;
};

class MessageBox final : public Component {
 public:
  std::string_view name() const override { return "dialog"; }
  std::expected<void, std::string> initialize(const ShellHandle& app,
                                              const nlohmann::json* settings) override;

  // A box with `text`; its title starts as the application's name.
  MessageDialogBuilder message(std::string text) const;

 private:
  WeakShellHandle app_;  // the application owns its components
};

}  // namespace murravine::platform
