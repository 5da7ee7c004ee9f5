// The followers of a profile, or the people it follows: paged as the user
// moves down, one spoken line per person with the user's follow status
// towards them, kept current by the follow-status signal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/menu.h>

#include "app/app_context.h"
#include "app/core/result.h"
#include "app/core/signal.h"
#include "format/people.h"
#include "kit/view_panel.h"
#include "sdk/models/FollowListItem.h"

namespace talvoro::ui {

class Avatars;

class FollowListSource : public kit::ListSource {
 public:
  std::size_t rowCount() const override { return items.size(); }
  std::string rowId(std::size_t row) const override { return items[row].id; }
  wxString rowText(std::size_t row) const override;
  wxString cellText(std::size_t row, std::size_t column) const override;
  kit::ListImages* images() const override;
  int rowImage(std::size_t row) const override;

  std::vector<sdk::models::FollowListItem> items;
  std::string selfId;
  Avatars* avatars = nullptr;
};

class FollowListView : public kit::ViewPanel {
 public:
  FollowListView(wxWindow* parent, app::AppContext& ctx, std::string id, format::FollowListKind kind);
  ~FollowListView() override;

  // Makes the list on the current tab's stack and pushes it; nothing without a stack.
  static void open(app::AppContext& ctx, std::string const& id, format::FollowListKind kind);

  wxWindow* initialFocus() override;
  void reload() override { load(true); }
  void initUi() override;

  void load(bool reset);
  void showActions();
  // The actions menu of the selected row as it would pop up; none without a selection.
  std::unique_ptr<wxMenu> makeActionsMenu();

  app::AppContext& ctx;
  std::string profileId;
  format::FollowListKind kind;
  FollowListSource source;
  kit::VirtualList* list = nullptr;
  CancelToken actionToken;
  CancelToken loadToken;
  std::int64_t total = 0;
  std::int64_t nextOffset = 0;
  bool loading = false;
  Signal<std::string const&, std::string const&>::Connection followConnection;
};

}  // namespace talvoro::ui
