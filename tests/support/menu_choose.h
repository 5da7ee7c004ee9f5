// Runs an item of a menu built unshown, as a click on it would.
#pragma once

#include <wx/menu.h>

namespace talvoro::ui::testing {

// Runs the item with this label (mnemonic included, shortcut left off); false
// when the menu has none.
inline bool choose(wxMenu& menu, wxString const& label) {
  for (auto* item : menu.GetMenuItems()) {
    if (item->GetItemLabel().BeforeFirst('\t') != label) continue;
    wxCommandEvent event(wxEVT_MENU, item->GetId());
    event.SetEventObject(&menu);
    return menu.ProcessEvent(event);
  }
  return false;
}

}  // namespace talvoro::ui::testing
