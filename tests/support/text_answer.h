// Answers the program's text questions (wxTextEntryDialog) in GUI tests
// through wxTEST_DIALOG: types the text, then OK.
#pragma once

#include <wx/testing.h>
#include <wx/textdlg.h>

#include <utility>

namespace talvoro::testing {

class TypeText : public wxExpectModalBase<wxTextEntryDialog, TypeText> {
 public:
  explicit TypeText(wxString text) : text(std::move(text)) {}

 protected:
  int OnInvoked(wxTextEntryDialog* dialog) const override {
    dialog->SetValue(text);
    return wxID_OK;
  }

 private:
  wxString text;
};

}  // namespace talvoro::testing
