/*
 * Keeps one wxButton per action id alive between calls to show, so a refresh updates buttons
 * already there. show rewrites the id order first, then makes or updates buttons, then destroys
 * those whose id has left the order. inOrder relies on that last state, since it looks up every
 * ordered id with at().
 */
#include "ui/games/action_buttons.h"

#include <algorithm>

#include "games/pieces.h"
#include "ui/games/table_controls.h"
#include "kit/screen.h"

namespace talvoro::ui {

ActionButtons::ActionButtons(Setup setup_) : setup(std::move(setup_)) {}

bool ActionButtons::show(std::vector<games::Action const*> const& actions) {
  order.clear();
  for (auto const* item : actions) order.push_back(item->id);
  for (auto const* item : actions) {
    // An id not seen before gets a null entry here, and that null is the cue to make the button.
    wxButton*& button = buttons[item->id];
    wxString const label = controlText(item->label);
    if (button == nullptr) {
      button = new wxButton(setup.parent, wxID_ANY, label);
      // The handler runs after this call, so it holds its own copy of the id.
      std::string const id = item->id;
      button->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) {
        if (setup.press) setup.press(id);
      });
    }
    if (button->GetLabel() != label) button->SetLabel(label);
    button->SetToolTip(wxString::FromUTF8(item->hint));
    wxFont const font = setup.look->GetFont();
    button->SetFont(setup.bar && games::leadsTheBar(*item, actions) ? font.Bold() : font);
  }
  bool lost = false;
  for (auto it = buttons.begin(); it != buttons.end();) {
    if (std::find(order.begin(), order.end(), it->first) != order.end()) {
      ++it;
      continue;
    }
    if (kit::focusInside(it->second)) lost = true;
    it->second->Destroy();
    it = buttons.erase(it);
  }
  return lost;
}

wxButton* ActionButtons::button(std::string const& actionId) const {
  auto const it = buttons.find(actionId);
  return it == buttons.end() ? nullptr : it->second;
}

std::vector<wxButton*> ActionButtons::inOrder() const {
  std::vector<wxButton*> shown;
  for (auto const& id : order) shown.push_back(buttons.at(id));
  return shown;
}

}  // namespace talvoro::ui
