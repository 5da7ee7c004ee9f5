// Answers the program's message boxes (questions and confirmations) in GUI
// tests through wxTEST_DIALOG, noting what they asked.
#pragma once

#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <string>

namespace talvoro::testing {

// The box answered with `answer` (wxID_OK, wxID_YES, wxID_CANCEL...); its
// message goes to `message` when one is given.
class Answer : public wxExpectModalBase<wxMessageDialog, Answer> {
 public:
  explicit Answer(int answer, std::string* message = nullptr) : answer(answer), message(message) {}

 protected:
  int OnInvoked(wxMessageDialog* dialog) const override {
    if (message != nullptr) *message = dialog->GetMessage().utf8_string();
    return answer;
  }

 private:
  int answer;
  std::string* message;
};

}  // namespace talvoro::testing
