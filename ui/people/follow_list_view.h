// The followers of a profile, or the people it follows: paged as the user
// moves down, one spoken line per person with the user's follow status
// towards them, kept current by the follow-status signal.
#pragma once

#include <memory>
#include <string>

#include <wx/menu.h>

#include "base/cancel.h"
#include "base/signal.h"
#include "format/people.h"
#include "sdk/models/FollowListItem.h"
#include "ui/people/people_pages_view.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

class FollowListSource : public PeopleRows<sdk::models::FollowListItem> {
 public:
  std::string selfId;

 protected:
  std::string text(sdk::models::FollowListItem const& person) const override;
};

class FollowListView : public PeoplePagesView {
 public:
  FollowListView(wxWindow* parent, app::AppContext& ctx, std::string id, format::FollowListKind kind);

  // Makes the list on the current tab's stack and pushes it; nothing without a stack.
  static void open(app::AppContext& ctx, std::string const& id, format::FollowListKind kind);

  void initUi() override;
  void load(bool reset) override;
  std::unique_ptr<wxMenu> makeActionsMenu() override;

  std::string profileId;
  format::FollowListKind kind;
  FollowListSource source;
  CancelScope actions;  // every answer counts: only the view's end cancels it
  Connection followConnection;
};

}  // namespace talvoro::ui
