// Where the user is: whether a window is on screen as far as the main
// window's tabs and view stacks go, and one way to move the keyboard focus
// that tests can watch (a bare X server may not move it).
#pragma once

#include <wx/window.h>

#include <functional>

namespace kit {

// The window and its parents are shown, every notebook on the way shows the
// page that holds it, every view stack on the way has the view that holds it
// on top, and its top-level window is not iconized.
bool shownOnScreen(wxWindow* window);

// The same test up to, but not including, the window's top-level window:
// whether it is in sight within that window, however the window itself is
// (hidden or minimised). A null window passes.
bool shownInItsWindow(wxWindow* window);

// Whether `inner` is `container` or one of its children, at any depth; never
// in a null window.
bool isInside(wxWindow const* inner, wxWindow const* container);
// Whether the keyboard focus is in the window or one of its children; never
// in a null window.
bool focusInside(wxWindow const* container);

// Gives the window the keyboard focus and tells the watcher, if any.
void requestFocus(wxWindow* window);
// Tests see every focus request; an empty function stops watching.
void watchFocus(std::function<void(wxWindow*)> watcher);

}  // namespace kit
