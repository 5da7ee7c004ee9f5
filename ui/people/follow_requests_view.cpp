/*
 * Lists the people asking to follow the user and sends the accept or decline for each. Rows arrive
 * page by page through load, as in the other PeoplePagesView lists, and start over from the first
 * page when a realtime event calls for it. A confirmed answer removes the row locally and adjusts
 * the paging without another load.
 */
#include "ui/people/follow_requests_view.h"

#include <algorithm>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "format/people.h"
#include "kit/form_dialog.h"
#include "kit/view_stack.h"
#include "realtime/realtime_service.h"
#include "sdk/endpoints.h"
#include "sdk/endpoint_table.h"
#include "sdk/models/FollowActionResponse.h"
#include "sdk/models/FollowRequestListResponse.h"
#include "ui/people/people_rules.h"
#include "ui/people/profile_view.h"
#include "ui/shell/view_directory.h"

namespace talvoro::ui {

namespace models = sdk::models;

std::string FollowRequestsSource::text(models::FollowRequestListItem const& person) const {
  return format::followRequestRow(person, time.now());
}

FollowRequestsView::FollowRequestsView(wxWindow* parent, app::AppContext& ctx) : PeoplePagesView(parent, ctx) {
  setTitle("Follow requests");
}

void FollowRequestsView::open(app::AppContext& ctx) {
  app::pushPage(ctx, "follow requests", [&](wxWindow* parent) { return new FollowRequestsView(parent, ctx); });
}

void FollowRequestsView::initUi() {
  source.avatars = &ctx.avatars;
  addPeopleList("Follow requests", source);
  realtimeConnection = ctx.realtime.events.connect([this](realtime::Event const& event) {
    // Goes back to offset 0 instead of patching rows, so the list takes the service's order and
    // total as they are now.
    if (reloadsFollowRequests(event.type, event.data)) load(true);
  });
  load(true);
}

void FollowRequestsView::load(bool reset) {
  std::int64_t const offset = startLoad(reset);
  ctx.api.call(
      sdk::endpoints::Follows::listFollowRequests({kPeoplePage, offset}), pageLoad.token(),
      [this, reset, offset](Result<models::FollowRequestListResponse> answer) {
        if (!answer.ok()) return loadFailed(answer.error().message);
        auto& page = answer.value().data;
        // Waits for a successful answer, so the rows stay in place while a reload is under way or
        // after it fails.
        if (reset) source.items.clear();
        std::size_t const added = appendNew(source.items, std::move(page.items));
        pageArrived(reset, offset, page.total, added, format::followRequestsSummary(page.total));
      });
}

std::unique_ptr<wxMenu> FollowRequestsView::makeActionsMenu() {
  auto const row = list->selectedRow();
  if (!row || *row >= source.items.size()) return nullptr;
  // Copied, because a realtime event may reload source.items while the menu is open; a row number
  // or reference could then mean someone else.
  std::string const id = source.items[*row].id;
  auto menu = std::make_unique<wxMenu>();
  kit::appendMenuItem(*menu, "&Accept", [this, id] { answer(id, true); });
  kit::appendMenuItem(*menu, "&Decline", [this, id] { answer(id, false); });
  kit::appendMenuItem(*menu, "&View profile\tEnter", [this, id] { ProfileView::open(ctx, id); });
  return menu;
}

void FollowRequestsView::answer(std::string const& requesterId, bool accept) {
  auto request = accept ? sdk::endpoints::acceptFollowRequest(sdk::UserId{requesterId})
                        : sdk::endpoints::declineFollowRequest(sdk::UserId{requesterId});
  // Uses the answering scope and not pageLoad, which keeps an accept or decline apart from the
  // page requests.
  ctx.api.call(
      std::move(request), answering.token(), [this, requesterId, accept](Result<models::FollowActionResponse> result) {
        if (!result.ok()) {
          ctx.announcer.announce("Couldn't answer the request: " + result.error().message, a11y::Priority::interrupt);
          return;
        }
        ctx.announcer.announce(accept ? "Request accepted" : "Request declined", a11y::Priority::normal);
        auto const before = source.items.size();
        std::erase_if(source.items, [&](models::FollowRequestListItem const& item) { return item.id == requesterId; });
        // A reload may have dropped the row before this answer came. Its total and offset then
        // come from the service, and lowering them again would count the removal twice; they are
        // adjusted only if a row was really erased here.
        if (source.items.size() != before) {
          // Both values go through afterRemoval together, since the next page's offset has to fit
          // the list without this person.
          PageCursor const cursor = afterRemoval({total, nextOffset});
          total = cursor.total;
          nextOffset = cursor.nextOffset;
          list->refresh(true);
          setStatus(format::followRequestsSummary(total));
        }
        // Outside the check above, because the request has been answered even when its row was no
        // longer listed.
        ctx.refreshCounts();
      });
}

}  // namespace talvoro::ui
