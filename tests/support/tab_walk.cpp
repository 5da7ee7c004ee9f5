/*
 * Finds out where Tab takes the focus and where the buttons stand on screen, so a test can compare
 * the two orders as lists of labels. The walk sends simulated key presses and pumps events until
 * the focus moves; the reading order comes from the child window tree, sorted by screen position.
 * The dialog hook lets a test act inside a modal loop that would otherwise block it.
 */
#include "tests/support/tab_walk.h"

#include <wx/button.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>

#include "tests/kit/gui_app.h"
#include "tests/support/keyboard_focus.h"

namespace talvoro::testing {
namespace {

using namespace std::chrono_literals;

void collectButtons(wxWindow* window, std::vector<wxButton*>& out) {
  for (wxWindow* child : window->GetChildren()) {
    // A hidden window is skipped with its whole subtree, so buttons on a covered page don't count.
    if (!child->IsShownOnScreen()) continue;
    if (auto* button = dynamic_cast<wxButton*>(child)) out.push_back(button);
    collectButtons(child, out);
  }
}

}  // namespace

std::vector<wxWindow*> walkTab(wxWindow* top, int limit) {
  wxUIActionSimulator keys;
  takeKeyboard(top);
  wxWindow* const start = wxWindow::FindFocus();
  std::vector<wxWindow*> stops;
  for (int press = 0; press < limit; ++press) {
    wxWindow* const before = wxWindow::FindFocus();
    keys.Char(WXK_TAB);
    kit::testing::pumpUntil([&] { return wxWindow::FindFocus() != before; }, 1s);
    wxWindow* const now = wxWindow::FindFocus();
    // A native part of a control (a choice's button) is no window of ours.
    if (now == nullptr) continue;
    // The starting window is not recorded when the focus returns to it.
    if (now == before || now == start) break;
    bool const met = std::find(stops.begin(), stops.end(), now) != stops.end();
    // Recorded before the check ends the walk, so a cycle that misses the start shows its repeat:
    // A, B, A.
    stops.push_back(now);
    if (met) break;
  }
  return stops;
}

std::vector<std::string> buttonLabels(std::vector<wxWindow*> const& stops) {
  std::vector<std::string> labels;
  for (wxWindow* stop : stops) {
    if (auto* button = dynamic_cast<wxButton*>(stop)) labels.push_back(button->GetLabel().utf8_string());
  }
  return labels;
}

std::vector<std::string> buttonsInReadingOrder(wxWindow* top) {
  std::vector<wxButton*> buttons;
  collectButtons(top, buttons);
  // A button is on a later row when it begins below the middle of another.
  std::stable_sort(buttons.begin(), buttons.end(), [](wxButton* a, wxButton* b) {
    wxRect const ra = a->GetScreenRect();
    wxRect const rb = b->GetScreenRect();
    // With heights of 30, tops at 100 and 110 share a row (110 < 115) and x decides; tops at 100
    // and 120 don't.
    bool const sameRow = ra.y < rb.y + rb.height / 2 && rb.y < ra.y + ra.height / 2;
    return sameRow ? ra.x < rb.x : ra.y < rb.y;
  });
  std::vector<std::string> labels;
  for (wxButton* button : buttons) labels.push_back(button->GetLabel().utf8_string());
  return labels;
}

WhenDialogShown::WhenDialogShown(std::function<void(wxDialog*)> act) : act(std::move(act)) { Register(); }

WhenDialogShown::~WhenDialogShown() { Unregister(); }

int WhenDialogShown::Enter(wxDialog* dialog) {
  // Enter runs before the dialog is shown, so the work is queued for its modal loop; wxID_NONE
  // lets the dialog open normally.
  dialog->CallAfter([this, dialog] {
    kit::testing::pumpUntil([&] {
      wxWindow* focus = wxWindow::FindFocus();
      return dialog->IsShownOnScreen() && focus != nullptr && wxGetTopLevelParent(focus) == dialog;
    });
    act(dialog);
  });
  return wxID_NONE;
}

}  // namespace talvoro::testing
