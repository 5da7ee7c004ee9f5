// Gives the keyboard to a window under Xvfb without a window manager, where
// the X server gives it to the window under the pointer once the pointer
// comes into it: the pointer leaves the window, comes back into its middle,
// and the window is raised.
#pragma once

#include <wx/gdicmn.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include <chrono>

#include "tests/kit/gui_app.h"

namespace talvoro::testing {

inline void takeKeyboard(wxWindow* window) {
  using namespace std::chrono_literals;
  wxWindow* top = wxGetTopLevelParent(window);
  wxUIActionSimulator keys;
  wxRect const area = top->GetScreenRect();
  keys.MouseMove(area.GetPosition() + wxPoint(area.width + 20, area.height + 20));
  kit::testing::pump(30ms);
  keys.MouseMove(area.GetPosition() + wxPoint(area.width / 2, area.height / 2));
  top->Raise();
  kit::testing::pump(50ms);
}

}  // namespace talvoro::testing
