// Answers the program's single-choice dialogs in GUI tests through
// wxTEST_DIALOG: picks a row, or cancels with a negative one, and notes the
// row the dialog offered first.
#pragma once

#include <wx/choicdlg.h>
#include <wx/testing.h>

template <>
class wxExpectModal<wxSingleChoiceDialog> : public wxExpectModalBase<wxSingleChoiceDialog> {
 public:
  explicit wxExpectModal(int row) : row(row) {}

 protected:
  int OnInvoked(wxSingleChoiceDialog* dialog) const override {
    offered = dialog->GetSelection();
    if (row < 0) return wxID_CANCEL;
    dialog->SetSelection(row);
    return wxID_OK;
  }

 public:
  int row;
  mutable int offered = -1;
};
