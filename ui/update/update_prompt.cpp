/*
 * Builds a modal dialog around a body panel and turns the way it closes into a yes or no.
 * askToUpdate gives the panel its own copies of the update and the version, and initUi lays out
 * the message and the notes from them, with those texts put together in update_rules. initialFocus
 * depends on the key "notes" that initUi gives the text box.
 */
#include "ui/update/update_prompt.h"

#include "kit/form_dialog.h"
#include "ui/update/update_rules.h"
#include "update/messages.h"

namespace talvoro::ui {

namespace {

class UpdateBody : public kit::ViewPanel {
 public:
  UpdateBody(wxWindow* parent, brixupdate::AvailableUpdate update, std::string runningVersion)
      : ViewPanel(parent), update(std::move(update)), runningVersion(std::move(runningVersion)) {}

  wxWindow* initialFocus() override {
    auto const found = textboxes.find("notes");
    return found != textboxes.end() ? found->second : ViewPanel::initialFocus();
  }

  void initUi() override {
    // The phrase stays empty without a reason; updatePromptMessage then leaves out the whole
    // sentence that would hold it.
    std::string const phrase = update.failedReason.empty() ? std::string() : update::failureText(update.failedReason);
    auto const message = app::updatePromptMessage(update.version, runningVersion, update.failedReason, phrase);
    auto* about = addText({wxString::FromUTF8(message), {"about", "main", 0}});
    about->Wrap(440);
    auto* notes = addTextbox({"What's new", wxString::FromUTF8(app::updatePromptNotes(update.notes)), true, true,
                              false, {}, {"notes", "main", 1}});
    notes->SetMinSize(wxSize(-1, 140));
  }

 private:
  brixupdate::AvailableUpdate update;
  std::string runningVersion;
};

}  // namespace

bool askToUpdate(wxWindow* parent, brixupdate::AvailableUpdate const& update, std::string const& runningVersion) {
  kit::FormDialog dialog(parent, {"Update available", "Update now", "Later", {}, wxString::FromUTF8("Working\u2026")});
  dialog.body = new UpdateBody(&dialog, update, runningVersion);
  return dialog.run() == wxID_OK;
}

}  // namespace talvoro::ui
