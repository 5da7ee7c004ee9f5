/*
 * Drives the real modal update prompt through a wxWidgets event loop and checks both what it shows
 * and what it answers. Each test fills in an update and passes it to runPrompt, which queues a
 * callback and then opens the prompt. The callback runs while the prompt blocks, copies its state
 * into a Seen and closes it, so the test can compare text, focus and answer afterwards.
 */
#include "ui/update/update_prompt.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>

#include "tests/kit/gui_app.h"

namespace talvoro::ui {
namespace {

using kit::testing::Frame;

wxDialog* openDialog() {
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<wxDialog*>(window);
    if (dialog != nullptr && dialog->IsModal()) return dialog;
  }
  return nullptr;
}

template <typename T>
T* findChild(wxWindow* root, std::function<bool(T*)> const& match = [](T*) { return true; }) {
  for (wxWindow* child : root->GetChildren()) {
    if (auto* typed = dynamic_cast<T*>(child); typed != nullptr && match(typed)) return typed;
    if (auto* found = findChild<T>(child, match)) return found;
  }
  return nullptr;
}

struct Seen {
  wxString message;
  wxString notes;
  bool notesFocused = false;
  bool notesReadOnly = false;
};

// Opens the prompt, reads it once it is up, and ends it with `ending`.
bool runPrompt(brixupdate::AvailableUpdate const& update, Seen& seen, int ending) {
  Frame frame;
  // Must be queued before askToUpdate, which doesn't return until the dialog ends. Capturing seen
  // by reference works because the callback runs within that call.
  wxTheApp->CallAfter([&seen, ending] {
    wxDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    auto* notes = findChild<wxTextCtrl>(dialog);
    ASSERT_NE(notes, nullptr);
    auto* about = findChild<wxStaticText>(
        dialog, [](wxStaticText* text) { return text->GetLabel().StartsWith("Talvoro "); });
    ASSERT_NE(about, nullptr);
    kit::testing::pumpUntil([notes] { return wxWindow::FindFocus() == notes; });
    seen.message = about->GetLabel();
    seen.message.Replace("\n", " ");  // wrapped to the dialog's width
    seen.notes = notes->GetValue();
    seen.notesFocused = wxWindow::FindFocus() == notes;
    seen.notesReadOnly = !notes->IsEditable();
    // OK goes through the button's event handler, so the dialog's own click handling is exercised;
    // other endings close the modal loop directly with their code.
    if (ending == wxID_OK) {
      auto* ok = dynamic_cast<wxButton*>(dialog->FindWindow(wxID_OK));
      wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
      click.SetEventObject(ok);
      ok->GetEventHandler()->ProcessEvent(click);
    } else {
      dialog->EndModal(ending);
    }
  });
  return askToUpdate(frame.get(), update, "0.4.10");
}

TEST(UpdatePrompt, UpdateNowAnswersYesAtOnceWithTheFocusInTheNotes) {
  brixupdate::AvailableUpdate update;
  update.version = "0.5.0";
  update.notes = "Faster start.";
  Seen seen;
  EXPECT_TRUE(runPrompt(update, seen, wxID_OK));
  EXPECT_EQ(seen.message, "Talvoro 0.5.0 is available. You have 0.4.10. Talvoro restarts to update.");
  EXPECT_EQ(seen.notes, "Faster start.");
  EXPECT_TRUE(seen.notesFocused);
  EXPECT_TRUE(seen.notesReadOnly);
}

TEST(UpdatePrompt, LaterAnswersNoAndAnEarlierFailureIsTold) {
  brixupdate::AvailableUpdate update;
  update.version = "0.5.0";
  // A code without its own wording must still give a readable sentence, here the general
  // "something went wrong".
  update.failedReason = "some-new-code";
  Seen seen;
  EXPECT_FALSE(runPrompt(update, seen, wxID_CANCEL));
  EXPECT_TRUE(seen.message.EndsWith("put back, because something went wrong.")) << seen.message;
  EXPECT_EQ(seen.notes, "No notes came with this version.");
}

}  // namespace
}  // namespace talvoro::ui
