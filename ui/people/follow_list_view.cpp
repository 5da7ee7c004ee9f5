/*
 * Lists the people on one side of a profile's follow relations, with kind choosing the endpoint,
 * the title and the summary. PeoplePagesView supplies the paging: load gets its offset from
 * startLoad and ends in loadFailed or pageArrived. A follow status changed elsewhere reaches the
 * rows through ctx.followChanged.
 */
#include "ui/people/follow_list_view.h"

#include "api/api_client.h"
#include "kit/form_dialog.h"
#include "kit/view_stack.h"
#include "sdk/endpoints.h"
#include "sdk/models/FollowListResponse.h"
#include "ui/people/people_actions.h"
#include "ui/people/people_rules.h"
#include "ui/people/profile_view.h"
#include "ui/shell/view_directory.h"

namespace talvoro::ui {

namespace models = sdk::models;

std::string FollowListSource::text(models::FollowListItem const& person) const {
  return format::followRow(person, person.id == selfId);
}

FollowListView::FollowListView(wxWindow* parent, app::AppContext& ctx, std::string id, format::FollowListKind kind)
    : PeoplePagesView(parent, ctx), profileId(std::move(id)), kind(kind) {
  setTitle(kind == format::FollowListKind::Following ? "Following" : "Followers");
}

void FollowListView::open(app::AppContext& ctx, std::string const& id, format::FollowListKind kind) {
  // The lambda captures id and kind by reference, so it has to run before open returns.
  app::pushPage(ctx, "follow list", [&](wxWindow* parent) { return new FollowListView(parent, ctx, id, kind); });
}

void FollowListView::initUi() {
  // Set before the list is added, because text compares each person with selfId to tell the user's
  // own row.
  source.selfId = signedInUserId(ctx);
  source.avatars = &ctx.avatars;
  addPeopleList(getTitle(), source);
  followConnection = ctx.followChanged.connect([this](std::string const& id, std::string const& status) {
    for (auto& item : source.items) {
      if (item.id != id) continue;
      applyFollowStatus(item, status);
      list->refresh(true);
      // Stops at the first match; an id that isn't listed changes nothing and redraws nothing.
      return;
    }
  });
  load(true);
}

void FollowListView::load(bool reset) {
  std::int64_t const offset = startLoad(reset);
  auto request =
      kind == format::FollowListKind::Following
          ? sdk::endpoints::Profiles::getFollowing(sdk::UserId{profileId}, {kPeoplePage, offset})
          : sdk::endpoints::Profiles::getFollowers(sdk::UserId{profileId}, {kPeoplePage, offset});
  ctx.api.call(
      std::move(request), pageLoad.token(), [this, reset, offset](Result<models::FollowListResponse> answer) {
        if (!answer.ok()) return loadFailed(answer.error().message);
        auto& page = answer.value().data;
        // Rows are cleared only once the first page has arrived, so a failed reload keeps the old
        // ones.
        if (reset) source.items.clear();
        std::size_t const added = appendNew(source.items, std::move(page.items));
        pageArrived(reset, offset, page.total, added, format::followListSummary(kind, page.total));
      });
}

std::unique_ptr<wxMenu> FollowListView::makeActionsMenu() {
  auto const row = list->selectedRow();
  if (!row || *row >= source.items.size()) return nullptr;
  auto const item = source.items[*row];
  auto menu = std::make_unique<wxMenu>();
  kit::appendMenuItem(*menu, "&View profile\tEnter", [this, id = item.id] { ProfileView::open(ctx, id); });
  if (auto label = followMenuLabel(item, signedIn(ctx), source.selfId)) {
    // Left out when followMenuLabel gives no label. The status is captured as it was when the menu
    // was built, and toggle gets that value. The row isn't edited here; the followChanged handler
    // in initUi does that.
    kit::appendMenuItem(*menu, wxString::FromUTF8(*label),
                        [this, id = item.id, status = format::followStatus(item)] {
                          followActions::toggle(ctx, actions.token(), id, status);
                        });
  }
  return menu;
}

}  // namespace talvoro::ui
