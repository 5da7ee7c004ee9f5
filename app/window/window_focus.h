// Where the keyboard focus goes in the main window: the current view takes
// it once the window is active or the dialog over it has closed (focusing a
// window that is not in front would bring it forward over the dialog, or
// have it announced twice), and F6 moves it among the tabs, the current view
// and the player bar while that is shown.
#pragma once

class wxFrame;

namespace talvoro::ui {
class PlayerBar;
}

namespace talvoro::app {

class TabNavigation;
class WindowHost;

class WindowFocus {
 public:
  WindowFocus(wxFrame& frame, WindowHost& window, TabNavigation& tabs);
  WindowFocus(WindowFocus const&) = delete;
  WindowFocus& operator=(WindowFocus const&) = delete;

  // Focuses the current view now, or once the window may take the focus.
  void focusCurrentView();
  // The window became the active one: a focus owed to it is given.
  void activated();
  // A modal dialog over the window closed: the current view takes the focus
  // when `changed` (what the dialog did changed the window) or when it was
  // owed while the dialog was open.
  void dialogClosed(bool changed);
  // The next region, or the one before: the tabs, the current view, the
  // player bar when it is shown.
  void cycleRegion(bool forward, ui::PlayerBar* bar);

 private:
  wxFrame& frame;
  WindowHost& window;
  TabNavigation& tabs;
  bool focusWhenActive = false;
  bool focusAfterDialog = false;
};

}  // namespace talvoro::app
