/*
 * Lists the people on one side of a profile's follow relations and loads further pages as the
 * selection moves down. initUi wires the list, subscribes to follow changes and calls load, whose
 * answers fill source.items and move total and nextOffset on. The list reads its rows straight
 * from source, so each change to the items is followed by a refresh.
 */
#include "ui/follow_list_view.h"

#include <spdlog/spdlog.h>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "kit/form_dialog.h"
#include "kit/platform_helpers.h"
#include "kit/view_stack.h"
#include "sdk/endpoints.h"
#include "sdk/models/FollowListResponse.h"
#include "ui/avatars.h"
#include "ui/face.h"
#include "ui/people_actions.h"
#include "ui/people_rules.h"
#include "ui/profile_view.h"

namespace talvoro::ui {

namespace models = sdk::models;

wxString FollowListSource::rowText(std::size_t row) const {
  return wxString::FromUTF8(format::followRow(items[row], items[row].id == selfId));
}

// The text for the whole person sits in column 0; other columns stay empty.
wxString FollowListSource::cellText(std::size_t row, std::size_t column) const {
  return column == 0 ? rowText(row) : wxString();
}

kit::ListImages* FollowListSource::images() const { return avatars; }

int FollowListSource::rowImage(std::size_t row) const { return faceImage(avatars, faceOf(items[row])); }

FollowListView::FollowListView(wxWindow* parent, app::AppContext& ctx, std::string id, format::FollowListKind kind)
    : kit::ViewPanel(parent), ctx(ctx), profileId(std::move(id)), kind(kind) {
  setTitle(kind == format::FollowListKind::Following ? "Following" : "Followers");
}

// The callbacks capture this view, so pending answers and the signal are cut off before its
// members go.
FollowListView::~FollowListView() {
  loadToken.cancel();
  actionToken.cancel();
  followConnection.disconnect();
}

void FollowListView::open(app::AppContext& ctx, std::string const& id, format::FollowListKind kind) {
  if (ctx.stack == nullptr) {
    spdlog::warn("follow list not opened: no current view stack");
    return;
  }
  auto* view = new FollowListView(ctx.stack, ctx, id, kind);
  view->build();
  ctx.stack->push(view);
}

wxWindow* FollowListView::initialFocus() { return list != nullptr ? list->window() : ViewPanel::initialFocus(); }

void FollowListView::initUi() {
  source.selfId = signedInUserId(ctx);
  source.avatars = &ctx.avatars;
  list = addList({getTitle(), &source, {{"Person", 420}}, false, kit::ListBackendDefault, {"", "main", 1}});
  list->onSelect = [this](std::size_t row) {
    if (wantsNextPage(row, source.items.size(), nextOffset, total, loading)) load(false);
  };
  list->onActivate = [this](std::size_t row) {
    if (row < source.items.size()) ProfileView::open(ctx, source.items[row].id);
  };
  list->onContextMenu = [this](std::optional<std::size_t>) { showActions(); };
  list->onKey = [this](wxKeyEvent& event) {
    if (!kit::isRefreshKey(event)) return false;
    load(true);
    return true;
  };
  addText({wxString::FromUTF8("Loading…"), {"status", "main", 0}});
  // Updates the first row with the changed id and stops; a change for someone not listed does
  // nothing.
  followConnection = ctx.followChanged.connect([this](std::string const& id, std::string const& status) {
    for (auto& item : source.items) {
      if (item.id != id) continue;
      applyFollowStatus(item, status);
      list->refresh(true);
      return;
    }
  });
  load(true);
}

// Loads from the start or from nextOffset. The previous token is cancelled first, so an older
// answer cannot add its rows to the newer list or clear loading too early. Needs initUi to have
// run, as the answer uses list and the status text unchecked.
void FollowListView::load(bool reset) {
  loadToken.cancel();
  loadToken = CancelToken();
  loading = true;
  std::int64_t const offset = reset ? 0 : nextOffset;
  sdk::Request request =
      kind == format::FollowListKind::Following
          ? sdk::endpoints::Profiles::getFollowing(profileId, {kPeoplePage, offset})
          : sdk::endpoints::Profiles::getFollowers(profileId, {kPeoplePage, offset});
  ctx.api.call<models::FollowListResponse>(
      std::move(request), loadToken, [this, reset, offset](Result<models::FollowListResponse> answer) {
        loading = false;
        if (!answer.ok()) {
          texts["status"]->SetLabel(wxString::FromUTF8(loadFailureText(answer.error().message)));
          return;
        }
        auto& page = answer.value().data;
        // Rows are cleared only after a good answer, so a failed reload keeps the people already
        // shown.
        if (reset) source.items.clear();
        std::size_t const added = appendNew(source.items, std::move(page.items));
        // The next offset is worked out from the offset this request was sent with, not from the
        // number of rows added.
        PageCursor const cursor = afterPage(offset, page.total);
        total = cursor.total;
        nextOffset = cursor.nextOffset;
        list->refresh(true);
        if (!list->selectedRow() && !source.items.empty()) list->selectRow(0);
        texts["status"]->SetLabel(wxString::FromUTF8(format::followListSummary(kind, total)));
        if (!reset) ctx.announcer.announce(format::morePeople(static_cast<std::int64_t>(added)), a11y::Priority::normal);
      });
}

std::unique_ptr<wxMenu> FollowListView::makeActionsMenu() {
  auto const row = list->selectedRow();
  if (!row || *row >= source.items.size()) return nullptr;
  // A copy, because the list may change while the menu is open.
  auto const item = source.items[*row];
  auto menu = std::make_unique<wxMenu>();
  kit::appendMenuItem(*menu, "&View profile\tEnter", [this, id = item.id] { ProfileView::open(ctx, id); });
  // Without a label from followMenuLabel the menu holds just the profile entry. The toggle gets
  // the status as it was when the menu was built, and no callback: the row's new status comes in
  // through the followChanged handler.
  if (auto label = followMenuLabel(item, signedIn(ctx), source.selfId)) {
    kit::appendMenuItem(*menu, wxString::FromUTF8(*label),
                        [this, id = item.id, status = format::followStatus(item)] {
                          followActions::toggle(ctx, actionToken, id, status);
                        });
  }
  return menu;
}

void FollowListView::showActions() {
  auto menu = makeActionsMenu();
  if (menu) list->window()->PopupMenu(menu.get());
}

}  // namespace talvoro::ui
