#include "app/window/window_focus.h"

#include <wx/frame.h>
#include <wx/notebook.h>

#include <utility>

#include "app/window/tab_navigation.h"
#include "app/window/window_host.h"
#include "kit/screen.h"
#include "kit/view_stack.h"
#include "ui/player/player_bar.h"

namespace talvoro::app {

WindowFocus::WindowFocus(wxFrame& mainWindow, WindowHost& host, TabNavigation& navigation)
    : frame(mainWindow), window(host), tabs(navigation) {}

void WindowFocus::focusCurrentView() {
  auto* stack = tabs.currentStack();
  if (stack == nullptr) return;
  // Focusing a control of a window that is not the active one brings that
  // window forward: over a dialog, or a second time while the system is
  // activating it (a screen reader then announces it twice). Such a window
  // takes the focus once it is active.
  if (!frame.IsEnabled()) {
    focusAfterDialog = true;
    return;
  }
  if (!window.active()) {
    focusWhenActive = true;
    return;
  }
  stack->focusCurrent();
}

void WindowFocus::activated() {
  if (!std::exchange(focusWhenActive, false)) return;
  frame.CallAfter([this] {
    if (auto* stack = tabs.currentStack()) stack->focusCurrent();
  });
}

void WindowFocus::dialogClosed(bool changed) {
  // The window's first focus waited for the dialog when it opened at start.
  if (!changed && !std::exchange(focusAfterDialog, false)) return;
  frame.CallAfter([this] { focusCurrentView(); });
}

void WindowFocus::cycleRegion(bool forward, ui::PlayerBar* bar) {
  if (bar == nullptr) return;
  bool const barShown = bar->IsShown();
  int const count = barShown ? 3 : 2;
  int current = 1;
  if (wxWindow::FindFocus() == tabs.notebook()) {
    current = 0;
  } else if (barShown && kit::focusInside(bar)) {
    current = 2;
  }
  int const next = forward ? (current + 1) % count : (current + count - 1) % count;
  if (next == 0) {
    tabs.notebook()->SetFocus();
  } else if (next == 1) {
    tabs.currentStack()->focusCurrent();
  } else {
    bar->initialFocus()->SetFocus();
  }
}

}  // namespace talvoro::app
