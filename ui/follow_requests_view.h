// The people waiting for the user to answer their follow requests: paged as
// the user moves down, answered in place, reloaded when a new request arrives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/menu.h>

#include "app/app_context.h"
#include "app/core/result.h"
#include "app/core/signal.h"
#include "kit/view_panel.h"
#include "sdk/models/FollowRequestListItem.h"

namespace talvoro::realtime {
struct Event;
}

namespace talvoro::ui {

class Avatars;

class FollowRequestsSource : public kit::ListSource {
 public:
  std::size_t rowCount() const override { return items.size(); }
  std::string rowId(std::size_t row) const override { return items[row].id; }
  wxString rowText(std::size_t row) const override;
  wxString cellText(std::size_t row, std::size_t column) const override;
  kit::ListImages* images() const override;
  int rowImage(std::size_t row) const override;

  std::vector<sdk::models::FollowRequestListItem> items;
  Avatars* avatars = nullptr;
};

class FollowRequestsView : public kit::ViewPanel {
 public:
  FollowRequestsView(wxWindow* parent, app::AppContext& ctx);
  ~FollowRequestsView() override;

  // Makes the view on the current tab's stack and pushes it; nothing without a stack.
  static void open(app::AppContext& ctx);

  wxWindow* initialFocus() override;
  void reload() override { load(true); }
  void initUi() override;

  void load(bool reset);
  void showActions();
  std::unique_ptr<wxMenu> makeActionsMenu();
  void answer(std::string const& requesterId, bool accept);

  app::AppContext& ctx;
  FollowRequestsSource source;
  kit::VirtualList* list = nullptr;
  CancelToken answerToken;
  CancelToken loadToken;
  std::int64_t total = 0;
  std::int64_t nextOffset = 0;
  bool loading = false;
  Signal<realtime::Event const&>::Connection realtimeConnection;
};

}  // namespace talvoro::ui
