// Message boxes on a real (virtual) display: every box answers exactly once,
// whatever ends it, because a thread may be waiting for that answer.
#include "platform/gtk/message_dialog.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <utility>
#include <vector>

#include "xvfb_display.h"

namespace murravine::platform::gtk {
namespace {

const bool kDisplay = testing::use_private_display();

// Runs what the toolkit has pending (signals, idle work, destruction).
void settle() {
  while (g_main_context_iteration(nullptr, false)) {
  }
}

GtkWindow* open_box_window() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* l = toplevels; l; l = l->next)
    if (GTK_IS_MESSAGE_DIALOG(l->data)) found = GTK_WINDOW(l->data);
  g_list_free(toplevels);
  return found;
}

MessageRequest question() {
  MessageRequest request;
  request.title = "Update available";
  request.text = "Install it now?";
  request.buttons = std::make_pair(std::string("Restart now"), std::string("Later"));
  return request;
}

class MessageDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kDisplay);
    parent_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_widget_show(GTK_WIDGET(parent_));
    show_message_dialog(parent_, question(), [this](bool yes) { answers_.push_back(yes); });
    settle();
    box_ = open_box_window();
    ASSERT_NE(box_, nullptr);
  }
  void TearDown() override {
    if (parent_) gtk_widget_destroy(GTK_WIDGET(parent_));
    settle();
  }

  GtkWindow* parent_ = nullptr;
  GtkWindow* box_ = nullptr;
  std::vector<bool> answers_;
};

TEST_F(MessageDialog, TheFirstButtonAnswersYesOnce) {
  gtk_dialog_response(GTK_DIALOG(box_), 1);  // the first custom button's response
  settle();
  EXPECT_EQ(answers_, std::vector<bool>{true});
  EXPECT_EQ(open_box_window(), nullptr);
}

TEST_F(MessageDialog, TheSecondButtonAnswersNoOnce) {
  gtk_dialog_response(GTK_DIALOG(box_), 2);
  settle();
  EXPECT_EQ(answers_, std::vector<bool>{false});
  EXPECT_EQ(open_box_window(), nullptr);
}

TEST_F(MessageDialog, ClosingTheBoxAnswersNoOnce) {
  gtk_window_close(box_);  // as the title bar's close button or Escape does
  settle();
  EXPECT_EQ(answers_, std::vector<bool>{false});
  EXPECT_EQ(open_box_window(), nullptr);
}

// The window the box belongs to goes away (the user closed it, or the
// application ended it): the box goes with it and its waiter hears "no" at
// once, not whenever the last reference to the box happens to be dropped.
TEST_F(MessageDialog, TheParentGoingAwayAnswersNoOnce) {
  gtk_widget_destroy(GTK_WIDGET(std::exchange(parent_, nullptr)));
  EXPECT_EQ(answers_, std::vector<bool>{false});
  settle();
  EXPECT_EQ(answers_, std::vector<bool>{false});
  EXPECT_EQ(open_box_window(), nullptr);
}

// Someone else still holds a reference to the box (an accessibility tool,
// an input method) when its window goes away: the box is destroyed with the
// window, and that is when its waiter hears "no", not when the last
// reference happens to be dropped.
TEST_F(MessageDialog, ABoxStillReferencedElsewhereAnswersWhenItsParentGoesAway) {
  g_object_ref(box_);
  gtk_widget_destroy(GTK_WIDGET(std::exchange(parent_, nullptr)));
  settle();
  EXPECT_EQ(answers_, std::vector<bool>{false});
  EXPECT_EQ(open_box_window(), nullptr);
  g_object_unref(box_);
  settle();
  EXPECT_EQ(answers_, std::vector<bool>{false});
}

}  // namespace
}  // namespace murravine::platform::gtk
