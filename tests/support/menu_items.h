// What the items of a menu built unshown say, and running one by its label.
#pragma once

#include <gtest/gtest.h>
#include <wx/menu.h>

#include <string>
#include <vector>

namespace talvoro::ui::testing {

// The labels of the menu's items as shown, mnemonics and shortcuts included.
inline std::vector<std::string> menuLabels(wxMenu const& menu) {
  std::vector<std::string> labels;
  for (auto const* item : menu.GetMenuItems()) labels.push_back(item->GetItemLabel().utf8_string());
  return labels;
}

// Runs the item whose whole label (shortcut included) is `label`, as the
// user picking it would; an item of a submenu is looked for there and its
// event goes to the outer menu, where it is bound. A failure when there is
// no such item.
inline void runItem(wxMenu& menu, std::string const& label) {
  auto const run = [&](wxMenuItem const* item) {
    wxCommandEvent event(wxEVT_MENU, item->GetId());
    event.SetEventObject(&menu);
    menu.ProcessEvent(event);
  };
  for (auto* item : menu.GetMenuItems()) {
    if (item->IsSubMenu()) {
      for (auto* inner : item->GetSubMenu()->GetMenuItems()) {
        if (inner->GetItemLabel().utf8_string() == label) return run(inner);
      }
    }
    if (item->GetItemLabel().utf8_string() == label) return run(item);
  }
  ADD_FAILURE() << "no item " << label;
}

}  // namespace talvoro::ui::testing
