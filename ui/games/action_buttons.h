// One row of a game table's buttons (the action bar, or the table's own
// controls): made, relabelled and dropped to match the actions the table
// offers, in the table's order.
#pragma once

#include <wx/button.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "games/records.h"

namespace talvoro::ui {

class ActionButtons {
 public:
  struct Setup {
    wxWindow* parent = nullptr;  // the buttons' window
    wxWindow* look = nullptr;    // whose font the buttons take
    bool bar = false;            // the bar's leading action stands out in bold
    std::function<void(std::string const& actionId)> press;
  };

  explicit ActionButtons(Setup setup);

  // Matches the buttons to `actions`: true when a button that held the
  // focus went.
  bool show(std::vector<games::Action const*> const& actions);
  wxButton* button(std::string const& actionId) const;
  // The buttons in the table's order.
  std::vector<wxButton*> inOrder() const;

 private:
  Setup setup;
  std::map<std::string, wxButton*> buttons;
  std::vector<std::string> order;
};

}  // namespace talvoro::ui
