#include "platform/gtk/message_dialog.h"

#include <utility>

namespace murravine::platform::gtk {
namespace {

// Response ids of the two custom buttons.
constexpr int kFirstButton = 1;
constexpr int kSecondButton = 2;

constexpr char kAnswerKey[] = "murravine-answer";

// Owned by the dialog (freed with its last reference, which may come much
// later than its destruction: whoever else holds one decides). The answer is
// given once: by the response, or with false when the dialog is destroyed
// without one.
struct PendingAnswer {
  std::function<void(bool)> answer;
  void give(bool value) {
    if (auto callback = std::exchange(answer, nullptr)) callback(value);
  }
  // Only a dialog that was never destroyed gets here unanswered; the waiter
  // must still hear something.
  ~PendingAnswer() { give(false); }
};

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::warning: return GTK_MESSAGE_WARNING;
    case MessageKind::error: return GTK_MESSAGE_ERROR;
    case MessageKind::info: break;
  }
  return GTK_MESSAGE_INFO;
}

PendingAnswer* pending_answer(gpointer dialog) {
  return static_cast<PendingAnswer*>(g_object_get_data(G_OBJECT(dialog), kAnswerKey));
}

void on_response(GtkDialog* dialog, gint response, gpointer) {
  if (PendingAnswer* pending = pending_answer(dialog))
    pending->give(response == kFirstButton || response == GTK_RESPONSE_OK);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Destroyed without a response: with its parent window, or by whoever ends
// it. The answer is "no", now.
void on_destroy(GtkWidget* dialog, gpointer) {
  if (PendingAnswer* pending = pending_answer(dialog)) pending->give(false);
}

}  // namespace

void show_message_dialog(GtkWindow* parent, const MessageRequest& request,
                         std::function<void(bool)> answer) {
  bool two_buttons = request.buttons.has_value();
  // The title is the box's headline; the text follows it. Both are plain
  // text, never markup.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      message_type(request.kind), two_buttons ? GTK_BUTTONS_NONE : GTK_BUTTONS_OK, "%s",
      request.title.c_str());
  if (!request.text.empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", request.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
  if (two_buttons) {
    // The second button first: the desktop puts the affirmative one last.
    gtk_dialog_add_button(GTK_DIALOG(dialog), request.buttons->second.c_str(), kSecondButton);
    gtk_dialog_add_button(GTK_DIALOG(dialog), request.buttons->first.c_str(), kFirstButton);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), kFirstButton);
  }
  g_object_set_data_full(G_OBJECT(dialog), kAnswerKey, new PendingAnswer{std::move(answer)},
                         [](gpointer p) { delete static_cast<PendingAnswer*>(p); });
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), nullptr);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroy), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace murravine::platform::gtk
