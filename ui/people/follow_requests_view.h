// The people waiting for the user to answer their follow requests: paged as
// the user moves down, answered in place, reloaded when a new request arrives.
#pragma once

#include <memory>
#include <string>

#include <wx/menu.h>

#include "base/cancel.h"
#include "base/signal.h"
#include "sdk/models/FollowRequestListItem.h"
#include "ui/people/people_pages_view.h"
#include "ui/shell/app_context.h"

namespace talvoro::realtime {
struct Event;
}

namespace talvoro::ui {

class FollowRequestsSource : public PeopleRows<sdk::models::FollowRequestListItem> {
 public:
  // `time`: the clock the rows' ages read; it outlives the source.
  explicit FollowRequestsSource(TimeSource const& time) : time(time) {}

 protected:
  std::string text(sdk::models::FollowRequestListItem const& person) const override;

 private:
  TimeSource const& time;
};

class FollowRequestsView : public PeoplePagesView {
 public:
  FollowRequestsView(wxWindow* parent, app::AppContext& ctx);

  // Makes the view on the current tab's stack and pushes it; nothing without a stack.
  static void open(app::AppContext& ctx);

  void initUi() override;
  void load(bool reset) override;
  std::unique_ptr<wxMenu> makeActionsMenu() override;
  void answer(std::string const& requesterId, bool accept);

  FollowRequestsSource source{ctx.time};
  CancelScope answering;  // every answer counts: only the view's end cancels it
  Connection realtimeConnection;
};

}  // namespace talvoro::ui
