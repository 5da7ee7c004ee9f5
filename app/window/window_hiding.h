// How the main window goes out of the way and comes back: closing it
// iconizes it (nothing on this system would bring a hidden window back), the
// compose window hides and returns with it, the focus comes back to the
// control that had it, and a window held by a modal dialog refuses to go.
#pragma once

#include <wx/weakref.h>

class wxFrame;
class wxWindow;

namespace talvoro::app {

class WindowHost;

class WindowHiding {
 public:
  WindowHiding(wxFrame& frame, WindowHost& window);
  WindowHiding(WindowHiding const&) = delete;
  WindowHiding& operator=(WindowHiding const&) = delete;

  // Iconizes the window, told why when `explain` (the close box).
  void hide(bool explain);
  // Brings the window back with the compose window and the focus it had.
  void show();
  // The global show-or-hide key.
  void toggle();
  // While a modal dialog holds the window: brings it forward, says why
  // nothing happens and gives true.
  bool holdForDialog();
  // The Hide item's label.
  void updateHideItem();

 private:
  wxFrame& frame;
  WindowHost& window;
  wxWeakRef<wxWindow> focusBeforeHide;
  bool composeWasShown = false;
};

}  // namespace talvoro::app
