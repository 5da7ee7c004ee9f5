// The body of a form dialog that finds people by name and collects several:
// a search box, the people found, the people chosen and, when the host asks
// for one, a group name box. Hosts read the chosen people when the user
// submits, and may mark people who cannot be chosen, with a reason.
#pragma once

#include <wx/menu.h>
#include <wx/string.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/cancel.h"
#include "kit/view_panel.h"
#include "sdk/models/Profile.h"
#include "ui/conversations/group_rules.h"
#include "ui/pictures/face_rows.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

struct PeoplePickerOptions {
  wxString about{};        // shown above the search box; empty for none
  bool groupName = false;  // a "Group name" box once two people are chosen
  std::map<std::string, std::string> unavailable{};  // user id → why they cannot be chosen
};

// The rows of the results list (with the chosen mark and reasons) and of the
// chosen list (names only).
class PickListSource : public PeopleRows<sdk::models::Profile> {
 public:
  std::set<std::string> const* chosenIds = nullptr;                 // results list only
  std::map<std::string, std::string> const* unavailable = nullptr;  // results list only

 protected:
  std::string text(sdk::models::Profile const& person) const override;
};

class PeoplePicker : public kit::ViewPanel {
 public:
  PeoplePicker(wxWindow* parent, app::AppContext& ctx, PeoplePickerOptions options);

  wxWindow* initialFocus() override;
  void initUi() override;

  // The typed group name, trimmed; empty without the box.
  std::string groupName() const;
  void focusGroupName();
  // The first reason given for a person stays.
  void markUnavailable(std::string const& userId, std::string const& reason);
  // The chosen people, in the order chosen.
  std::vector<sdk::models::Profile> const& chosenPeople() const { return model.chosen; }

  void search();
  void showResultActions();
  // The selected result's menu, unshown; none without a selection.
  std::unique_ptr<wxMenu> resultActionsMenu();
  void showProfile(sdk::models::Profile const& person);
  void toggle(std::size_t row);
  void unchoose(std::size_t row);
  void chosenChanged();
  void setStatus(wxString const& text);

  app::AppContext& ctx;
  PickerModel model;
  PickListSource results;
  PickListSource chosen;
  kit::VirtualList* resultsList = nullptr;
  kit::VirtualList* chosenList = nullptr;
  CancelScope searching;  // the newest search wins

 private:
  bool hasGroupName = false;
  wxString about;
};

}  // namespace talvoro::ui
