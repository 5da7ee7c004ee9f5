// Menu labels with their shortcut after a tab, in the toolkit's own
// accelerator text, so the toolkit reads the accelerator from the label.
#pragma once

#include <wx/menu.h>
#include <wx/string.h>

#include <string>
#include <vector>

#include "app/window/menu_table.h"

namespace talvoro::app {

// The label, a tab and the formatted shortcut; the label alone when the
// shortcut text does not parse.
wxString withShortcut(wxString const& label, std::string const& shortcut);

// The Player menu's skip items for a skip interval in seconds.
wxString skipBackLabel(int seconds);
wxString skipForwardLabel(int seconds);

// The menu bar for `menus`: every label through `withShortcut`, the Speed
// entry holding the speed radio group.
wxMenuBar* buildMenuBar(std::vector<MenuSpec> const& menus);

}  // namespace talvoro::app
