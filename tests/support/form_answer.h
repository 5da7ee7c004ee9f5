// Answers the program's form dialogs in GUI tests, through wxTEST_DIALOG.
#pragma once

#include <wx/testing.h>

#include <functional>
#include <utility>

#include "kit/form_dialog.h"

namespace talvoro::testing {

// Runs `act` on the form dialog when it would be shown; its result is ShowModal's.
class WithForm : public wxExpectModalBase<kit::FormDialog, WithForm> {
 public:
  explicit WithForm(std::function<int(kit::FormDialog*)> act) : act(std::move(act)) {}

 protected:
  int OnInvoked(kit::FormDialog* dialog) const override { return act(dialog); }

 private:
  std::function<int(kit::FormDialog*)> act;
};

}  // namespace talvoro::testing
