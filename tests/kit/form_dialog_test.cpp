/*
 * Runs the form dialog, the row and yes/no questions, and the text and menu helpers against a live
 * GTK display. run(), chooseRow() and confirm() block in a modal loop, so a test that opens one
 * first queues its acting step with CallAfter or a timer. That step runs inside the loop and has
 * to bring it to an end, or the test hangs. The queued lambdas capture the test's locals by
 * reference, which holds because the blocking call returns before those locals leave scope.
 */
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/choicdlg.h>
#include <wx/listbox.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/form_dialog.h"
#include "kit/platform_helpers.h"
#include "tests/kit/gui_app.h"

namespace kit {
namespace {

using kit::testing::Frame;
using kit::testing::pump;

class BodyView : public ViewPanel {
 public:
  using ViewPanel::ViewPanel;
  // The box labelled "Name" is found again as textboxes.at("name"), so renaming it breaks the
  // focus test.
  void initUi() override { addTextbox({"Name", "", false, false, false, {}, {}}); }
};

// Hands the click straight to the button's handler, so it is fully handled on return. It bypasses
// the pointer and the button's enabled state: a second click reaches the dialog's code even while
// a submission is pending.
void clickOk(FormDialog& dialog) {
  wxButton* ok = dialog.okButtonWindow();
  wxCommandEvent click(wxEVT_BUTTON, ok->GetId());
  click.SetEventObject(ok);
  ok->GetEventHandler()->ProcessEvent(click);
}

TEST(FormDialogTest, DoubleOkSubmitsOnce) {
  Frame frame;
  int submits = 0;
  std::function<void(bool)> pending;
  wxString busyLabelSeen;
  FormDialogOptions options{"Rename", "Save", "Cancel",
                            [&](std::function<void(bool)> done) {
                              ++submits;
                              // Keeping the callback instead of calling it holds the submission
                              // open, so the test decides when it ends and how.
                              pending = std::move(done);
                            },
                            wxString::FromUTF8("Saving\u2026")};
  FormDialog dialog(frame.get(), std::move(options));
  dialog.body = new BodyView(&dialog);
  int result = 0;
  wxTheApp->CallAfter([&] {
    clickOk(dialog);
    // The first submission is still pending, so this click must not submit: the count stays at 1.
    clickOk(dialog);
    busyLabelSeen = dialog.okButtonWindow()->GetLabel();
    pending(false);  // failed: stays open, label restored
    EXPECT_TRUE(dialog.IsModal());
    EXPECT_EQ(dialog.okButtonWindow()->GetLabel(), "Save");
    // After the failure the button must work again. This is the third click but only the second
    // submission, hence the expected 2.
    clickOk(dialog);
    pending(true);
  });
  result = dialog.run();
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(submits, 2);
  EXPECT_EQ(busyLabelSeen, wxString::FromUTF8("Saving\u2026"));
}

TEST(FormDialogTest, LateDoneAfterTheDialogIsGoneDoesNothing) {
  Frame frame;
  std::function<void(bool)> pending;
  {
    // On the heap because Destroy() deletes the dialog itself.
    auto* dialog = new FormDialog(frame.get(), {"T", "OK", "Cancel",
                                                [&](std::function<void(bool)> done) { pending = done; }, "Busy"});
    dialog->body = new BodyView(dialog);
    wxTheApp->CallAfter([&] {
      clickOk(*dialog);
      // Closes the form while its submission is unanswered, leaving `pending` as the only trace of
      // it.
      dialog->EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(dialog->run(), wxID_CANCEL);
    dialog->Destroy();
    // Destroy() on a top-level window only schedules the deletion. Pumping carries it out, so the
    // callback below really meets a dialog that is gone.
    pump();
  }
  // Proves that the click reached the submit callback, and stops before an empty std::function is
  // called, which would throw.
  ASSERT_TRUE(pending);
  pending(true);  // must not touch the destroyed dialog
}

TEST(FormDialogTest, WithoutCancelEscapeTakesTheOkPath) {
  Frame frame;
  int submits = 0;
  // The empty third text is what leaves the form without a Cancel button.
  FormDialog dialog(frame.get(), {"Notice", "Close", "",
                                  [&](std::function<void(bool)> done) {
                                    ++submits;
                                    done(true);
                                  },
                                  "Busy"});
  dialog.body = new BodyView(&dialog);
  wxTheApp->CallAfter([&] {
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = WXK_ESCAPE;
    key.SetEventObject(&dialog);
    dialog.GetEventHandler()->ProcessEvent(key);
  });
  EXPECT_EQ(dialog.run(), wxID_OK);
  EXPECT_EQ(submits, 1);
}

TEST(FormDialogTest, FocusReturnsAfterTheDialog) {
  Frame frame;
  auto* button = new wxButton(frame.get(), wxID_ANY, "Opener");
  button->SetFocus();
  // Focus arrives asynchronously under GTK. Without this wait the form could open before the
  // button has it, and there would be nothing to give back.
  ASSERT_TRUE(kit::testing::pumpUntil([&] { return wxWindow::FindFocus() == button; }));
  // With no submit callback, OK ends the form at once with wxID_OK.
  FormDialog dialog(frame.get(), {"T", "OK", "Cancel", {}, ""});
  auto* body = new BodyView(&dialog);
  dialog.body = body;
  wxWindow* focusInside = nullptr;
  wxTheApp->CallAfter([&] {
    // The result is not checked here: on a time-out `focusInside` holds some other window and the
    // comparison after run() fails.
    kit::testing::pumpUntil([&] { return wxWindow::FindFocus() == body->textboxes.at("name"); });
    focusInside = wxWindow::FindFocus();
    clickOk(dialog);
  });
  EXPECT_EQ(dialog.run(), wxID_OK);
  EXPECT_EQ(focusInside, body->textboxes.at("name"));
  EXPECT_TRUE(kit::testing::pumpUntil([&] { return wxWindow::FindFocus() == button; }));
}

// Sign-out or a closed page destroys the view a form or a question was opened
// over while its modal loop runs; both end with Cancel and nothing is freed twice.
TEST(FormDialogTest, OwnerDestroyedWhileRunningEndsWithCancel) {
  Frame frame;
  auto* view = new wxPanel(frame.get());
  FormDialog dialog(view, {"T", "OK", "Cancel", {}, ""});
  dialog.body = new BodyView(&dialog);
  // A panel is not a top-level window, so Destroy() deletes it at once, while run() is still on
  // the stack. The dialog object itself lives on the test's stack and can still be asked for its
  // state afterwards.
  wxTheApp->CallAfter([&] { view->Destroy(); });
  EXPECT_EQ(dialog.run(), wxID_CANCEL);
  EXPECT_TRUE(dialog.ownerGone());
  EXPECT_FALSE(dialog.IsModal());
}

TEST(FormDialogTest, OwnerOutlivingTheFormKeepsWorking) {
  Frame frame;
  auto* view = new wxPanel(frame.get());
  {
    FormDialog dialog(view, {"T", "OK", "Cancel", {}, ""});
    dialog.body = new BodyView(&dialog);
    wxTheApp->CallAfter([&] { clickOk(dialog); });
    EXPECT_EQ(dialog.run(), wxID_OK);
    EXPECT_FALSE(dialog.ownerGone());
  }
  view->Destroy();  // the form's watch on its owner went with the form
  pump();
}

// The question's list is all a screen reader lands on: it carries the
// question as its name, inside a window announced as a dialog.
TEST(ChooseRowTest, TheListIsNamedByTheQuestion) {
  Frame frame;
  wxString listName;
  AtkRole role = ATK_ROLE_INVALID;
  wxTheApp->CallAfter([&] {
    // chooseRow() does not hand out its dialog, so it is picked out of the toolkit's open
    // top-level windows by type.
    for (wxWindow* top : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<wxSingleChoiceDialog*>(top);
      if (dialog == nullptr) continue;
      role = atk_object_get_role(gtk_widget_get_accessible(static_cast<GtkWidget*>(dialog->GetHandle())));
      for (wxWindow* child : dialog->GetChildren())
        if (auto* list = dynamic_cast<wxListBox*>(child)) listName = accessibleName(list);
      // Accepts without touching the selection, so the 1 that chooseRow() returns is the starting
      // row passed to it.
      dialog->EndModal(wxID_OK);
    }
  });
  wxArrayString rows;
  rows.Add("Over days, a turn at a time");
  rows.Add("Now, together");
  EXPECT_EQ(chooseRow(frame.get(), "When do you want to play?", "When to play", rows, 1), 1);
  EXPECT_EQ(listName, "When do you want to play?");
  EXPECT_EQ(role, ATK_ROLE_DIALOG);
}

TEST(ConfirmTest, ParentDestroyedWhileAskingIsNotAYes) {
  Frame frame;
  auto* view = new wxPanel(frame.get());
  wxTheApp->CallAfter([&] { view->Destroy(); });
  EXPECT_FALSE(confirm(view, {"Delete pondle", "Delete?", "Delete", "Keep", true}));
}

// The open message box GTK shows, or null.
GtkWindow* shownMessageBox() {
  // The caller owns the returned list but not the windows in it, so only the list is freed. If
  // several message boxes were visible, the last one listed would be returned.
  GList* all = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = all; item != nullptr; item = item->next) {
    if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) found = GTK_WINDOW(item->data);
  }
  g_list_free(all);
  return found;
}

// What Tab stops on inside `widget`: every shown widget that takes the focus,
// a button by its label, anything else by its kind.
void tabStops(GtkWidget* widget, std::vector<std::string>& stops) {
  // Stops the whole branch: children of a hidden widget cannot be reached by Tab, even when they
  // count as visible themselves.
  if (!gtk_widget_get_visible(widget)) return;
  if (gtk_widget_get_can_focus(widget) && gtk_widget_is_sensitive(widget)) {
    stops.push_back(GTK_IS_BUTTON(widget) ? gtk_button_get_label(GTK_BUTTON(widget)) : G_OBJECT_TYPE_NAME(widget));
  }
  if (!GTK_IS_CONTAINER(widget)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* child = children; child != nullptr; child = child->next) tabStops(GTK_WIDGET(child->data), stops);
  g_list_free(children);
}

// Tab in a question moves between its buttons: the message is read with the
// box, and a stop on it ("... will leave it. selected") is noise.
TEST(ConfirmTest, TabGoesBetweenTheButtonsOnly) {
  Frame frame;
  std::vector<std::string> stops;
  // The box exists only once confirm() is running, so the timer looks for it every 20 ms and stops
  // at the first sighting.
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    GtkWindow* box = shownMessageBox();
    if (box == nullptr) return;
    timer.Stop();
    // Collected before the response, which closes the box.
    tabStops(GTK_WIDGET(box), stops);
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_CANCEL);
  });
  timer.Start(20);
  EXPECT_FALSE(confirm(frame.get(), {"Exit Talvoro?", "You're in Jazz. Exiting Talvoro will leave it.", "Exit",
                                     "Cancel", false}));
  // Button order is a matter of layout, so it is sorted away. A message that took the focus would
  // add its type name as a third entry and fail the comparison.
  std::sort(stops.begin(), stops.end());
  EXPECT_EQ(stops, (std::vector<std::string>{"Cancel", "Exit"}));
}

TEST(TextHelpersTest, TakeAndRestoreText) {
  Frame frame;
  auto* single = new wxTextCtrl(frame.get(), wxID_ANY);
  auto* multi = new wxTextCtrl(frame.get(), wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);

  single->ChangeValue("  hello  ");
  EXPECT_EQ(takeText(single), "hello");
  EXPECT_EQ(single->GetValue(), "");
  // Text of blanks only yields an empty result, and the box keeps its blanks, unlike the case
  // above, where it is emptied.
  single->ChangeValue("   ");
  EXPECT_EQ(takeText(single), "");
  EXPECT_EQ(single->GetValue(), "   ");

  // The restored text goes in front of what was typed since, and the caret keeps its place in the
  // newer text. "failed" is 6 characters and the separator 1, so caret 3 becomes 10 and caret 1
  // becomes 8. An empty box gets no separator, which leaves the caret at 6.
  struct Case {
    wxTextCtrl* box;
    wxString now;
    long caret;
    wxString expected;
    long expectedCaret;
  } const cases[] = {
      {single, "", 0, "failed", 6},
      {single, "new", 3, "failed new", 10},
      {single, "new", 1, "failed new", 8},
      {multi, "new", 3, "failed\nnew", 10},
  };
  for (auto const& c : cases) {
    c.box->ChangeValue(c.now);
    c.box->SetInsertionPoint(c.caret);
    restoreText(c.box, "failed");
    EXPECT_EQ(c.box->GetValue(), c.expected);
    EXPECT_EQ(c.box->GetInsertionPoint(), c.expectedCaret) << c.expected;
  }
}

TEST(MenuTest, ItemsRunTheirActionThroughTheHandler) {
  wxMenu top;
  auto* sub = new wxMenu();
  int ran = 0;
  // The item sits in the submenu, but its action is bound on `top`, the handler given last. That
  // is why the event is sent to `top` below.
  wxMenuItem* item = appendMenuItem(*sub, "&Copy link\tCtrl+L", [&] { ++ran; }, &top);
  top.AppendSubMenu(sub, "More");
  wxCommandEvent event(wxEVT_MENU, item->GetId());
  top.ProcessEvent(event);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(item->GetItemLabelText(), "Copy link");
}

}  // namespace
}  // namespace kit
