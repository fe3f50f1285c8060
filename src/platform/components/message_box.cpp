#include "platform/components/message_box.h"

#include <future>
#include <memory>

#include "platform/core/fatal.h"

namespace murravine::platform {

std::expected<void, std::string> MessageBox::initialize(const ShellHandle& app, const nlohmann::json*) {
  app_ = app.weak();
  return {};
}

MessageDialogBuilder MessageBox::message(std::string text) const {
  // Reached through a handle, so the application is alive.
  ShellHandle app = *app_.lock();
  MessageRequest request;
  request.title = app.info().name;
  request.text = std::move(text);
  return MessageDialogBuilder(std::move(app), std::move(request));
}

MessageDialogBuilder& MessageDialogBuilder::title(std::string title) {
  request_.title = std::move(title);
  return *this;
}

MessageDialogBuilder& MessageDialogBuilder::kind(MessageKind kind) {
  request_.kind = kind;
  return *this;
}

MessageDialogBuilder& MessageDialogBuilder::buttons(std::string first, std::string second) {
  request_.buttons = std::make_pair(std::move(first), std::move(second));
  return *this;
}

std::expected<void, std::string> MessageDialogBuilder::show(std::function<void(bool)> on_answer) const {
  if (!on_answer) on_answer = [](bool) {};
  ShellHandle app = app_;
  return app.run_on_main_thread([app, request = request_, on_answer = std::move(on_answer)] {
    app.backend().show_message(request, on_answer);
  });
}

bool MessageDialogBuilder::blocking_show() const {
  // The main thread is the one that would present the box and hear the
  // answer: waiting there would hang the application for good.
  if (app_.on_main_thread())
    fatal("A blocking message box (\"" + request_.title +
          "\") was asked for on the main thread, which presents the boxes: it would wait for "
          "its own answer forever. Use show() with an answer callback there.");
  // Only the posted answer callback owns the promise: a box dropped with the
  // loop breaks it, and the wait ends with "no".
  auto promise = std::make_shared<std::promise<bool>>();
  std::future<bool> answer = promise->get_future();
  auto posted = show([promise = std::move(promise)](bool yes) mutable {
    if (promise) {
      promise->set_value(yes);
      promise.reset();
    }
  });
  if (!posted) return false;
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return false;
  }
}

}  // namespace murravine::platform
