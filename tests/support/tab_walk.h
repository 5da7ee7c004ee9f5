// Walks the keyboard focus with Tab as a user does (through the X server's
// test extension) and lists the buttons a window shows in reading order: the
// two agree when every button is reached once, in the order it is read.
#pragma once

#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/window.h>

#include <functional>
#include <string>
#include <vector>

namespace talvoro::testing {

// Presses Tab from the focused window inside `top` until the focus comes
// back to where it began or to a window met before, or Tab no longer moves
// it; at most `limit` presses. The windows the focus met, in turn.
std::vector<wxWindow*> walkTab(wxWindow* top, int limit = 60);

// The labels of the buttons among `stops`, in turn.
std::vector<std::string> buttonLabels(std::vector<wxWindow*> const& stops);

// The labels of the buttons shown inside `top`, row by row from the top and
// from left to right within a row.
std::vector<std::string> buttonsInReadingOrder(wxWindow* top);

// Runs `act` on each modal dialog once it is on screen, inside its modal
// loop; `act` ends the dialog when it is done with it.
class WhenDialogShown : public wxModalDialogHook {
 public:
  explicit WhenDialogShown(std::function<void(wxDialog*)> act);
  ~WhenDialogShown() override;

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog*) override {}

 private:
  std::function<void(wxDialog*)> act;
};

}  // namespace talvoro::testing
