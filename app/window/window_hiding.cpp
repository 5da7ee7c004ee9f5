/*
 * Sends the main window to the task bar and brings it back as it was. hide() notes the focused
 * control and whether the compose window was shown, and show() restores from those notes.
 * holdForDialog() guards hide(), calling show() when a modal dialog has the window disabled.
 */
#include "app/window/window_hiding.h"

#include <wx/frame.h>
#include <wx/menu.h>

#include "app/window/menu_table.h"
#include "app/window/window_host.h"
#include "app/window/window_rules.h"
#include "kit/view_stack.h"
#include "ui/shell/view_directory.h"

namespace talvoro::app {

WindowHiding::WindowHiding(wxFrame& mainWindow, WindowHost& host) : frame(mainWindow), window(host) {}

void WindowHiding::hide(bool explain) {
  // A second hide would overwrite the notes from the first.
  if (!frame.IsShown() || frame.IsIconized()) return;
  if (holdForDialog()) return;
  // Taken before anything is hidden, while the focus is still in place; the weak reference turns
  // null if the control is destroyed meanwhile.
  focusBeforeHide = wxWindow::FindFocus();
  composeWasShown = false;
  if (ComposeWindow* compose = window.compose()) {
    composeWasShown = compose->window()->IsShown();
    if (composeWasShown) compose->window()->Hide();
  }
  // Nothing would bring a hidden window back here: iconize instead, so the
  // task bar and Alt+Tab still reach it.
  frame.Iconize(true);
  window.say(explain ? "Talvoro is still running. Alt+Tab brings it back." : "Talvoro hidden", false);
}

void WindowHiding::show() {
  // Read before the calls below, which change both answers.
  bool const restoreFocus = !frame.IsShown() || frame.IsIconized();
  if (frame.IsIconized()) frame.Iconize(false);
  frame.Show();
  if (ComposeWindow* compose = window.compose(); composeWasShown && compose != nullptr) compose->window()->Show();
  composeWasShown = false;
  frame.Raise();
  // A window already in view keeps its focus, and a disabled one leaves it to the dialog.
  if (!restoreFocus || !frame.IsEnabled()) return;
  wxWindow* before = focusBeforeHide.get();
  // A control destroyed or no longer on screen gives way to the current view.
  if (before != nullptr && before->IsShownOnScreen()) {
    before->SetFocus();
  } else if (auto* stack = window.stackOf(window.currentTab())) {
    stack->focusCurrent();
  }
  focusBeforeHide = nullptr;
}

void WindowHiding::toggle() {
  if (showsOnToggle(frame.IsShown(), frame.IsIconized(), window.active())) {
    show();
  } else {
    hide(false);
  }
}

bool WindowHiding::holdForDialog() {
  if (frame.IsEnabled()) return false;
  show();
  window.say("Close the dialog first", false);
  return true;
}

// No global hotkeys on this system: the item keeps its plain label.
void WindowHiding::updateHideItem() {
  auto* bar = frame.GetMenuBar();
  if (bar == nullptr || bar->FindItem(command::hideWindow) == nullptr) return;
  bar->SetLabel(command::hideWindow, "&Hide window");
}

}  // namespace talvoro::app
