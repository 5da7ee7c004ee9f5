// Runs menu shortcuts before the focused control sees the key: the
// application's key filter hands every key press here first.
#pragma once

#include <wx/event.h>

namespace talvoro::app {

// When the key is a shortcut of an enabled item in the menu bar of the
// window that holds the focus, runs that item's command as choosing it would
// (a check item changes its mark) and returns true; otherwise false and the
// key goes on to the focused control.
bool runMenuShortcut(wxKeyEvent const& key);

}  // namespace talvoro::app
