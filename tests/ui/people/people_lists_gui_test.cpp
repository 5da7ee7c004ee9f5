// The follow lists and the follow requests against the local service:
// paging, rows, the follow-status signal, answers and the realtime reload.
#include "tests/ui/people/people_fixture.h"

#include "realtime/realtime_service.h"
#include "ui/people/follow_list_view.h"
#include "ui/people/follow_requests_view.h"
#include "ui/people/people_views.h"

namespace talvoro::ui::testing {
namespace {

// Reads the labels as the menu holds them: the "&" mnemonic stays in, so the tests compare
// "&Accept", while a shortcut after the tab is cut. A label without a tab comes back whole.
std::vector<std::string> labelsOf(wxMenu& menu) {
  std::vector<std::string> labels;
  for (auto* item : menu.GetMenuItems()) labels.push_back(item->GetItemLabel().BeforeFirst('\t').utf8_string());
  return labels;
}

// The range is half open: people(20, 25, true) gives u-20 to u-24, five people. Calls with
// overlapping ranges give the same ids again, which is how the paging test makes repeated people.
// Without withStatus the is_following key is absent, not false.
nlohmann::json people(int from, int to, bool withStatus) {
  nlohmann::json items = nlohmann::json::array();
  for (int i = from; i < to; ++i) {
    auto item = person("u-" + std::to_string(i), "p" + std::to_string(i), "Person " + std::to_string(i));
    if (withStatus) item["is_following"] = false;
    items.push_back(item);
  }
  return items;
}

// The total is whatever the caller claims and isn't checked against the items, so a test can
// announce 60 people and send 25. The limit stays 25 even for shorter pages.
nlohmann::json page(nlohmann::json items, int offset, int total) {
  return {{"items", std::move(items)}, {"limit", 25}, {"offset", offset}, {"total", total}};
}

class FollowListTest : public PeopleTest {
 protected:
  // Opens the list the way the app does and then takes whatever view is on top of the stack, so
  // the result is null if that isn't a follow list. The first load has been waited for on return.
  FollowListView* openList(format::FollowListKind kind) {
    FollowListView::open(context, "u-bo", kind);
    auto* view = dynamic_cast<FollowListView*>(stack->current());
    if (view != nullptr) settleUntil([&] { return !view->loading; });
    settle();
    return view;
  }
  wxString status(kit::ViewPanel* view) { return view->texts["status"]->GetLabel(); }
};

TEST_F(FollowListTest, EmptyListsSayWhoIsThere) {
  serve("GET", "/profiles/u-bo/following", page(nlohmann::json::array(), 0, 0));
  serve("GET", "/profiles/u-bo/followers", page(nlohmann::json::array(), 0, 0));
  auto* following = openList(format::FollowListKind::Following);
  ASSERT_NE(following, nullptr);
  EXPECT_EQ(following->getTitle(), "Following");
  EXPECT_EQ(status(following), "Not following anyone");
  // Without a row there is no person to act on, so no menu is made.
  EXPECT_EQ(following->makeActionsMenu(), nullptr);
  auto* followers = openList(format::FollowListKind::Followers);
  EXPECT_EQ(status(followers), "No followers yet");
  EXPECT_TRUE(said().empty());
  // The number in the status line and the rows come from one request; a second one for the first
  // page would fail here.
  EXPECT_EQ(count("GET /profiles/u-bo/following?limit=25&offset=0"), 1u);
}

TEST_F(FollowListTest, PagesAtTheLastRowAndSkipsPeopleAlreadyListed) {
  // u-3 is one of the people served below, so row 3 is the viewer's own: it reads "you" in place
  // of a status, and its menu has no follow action.
  services.signIn("u-3");
  serve("GET", "/profiles/u-bo/followers", page(people(0, 25, true), 0, 60), 1);
  auto* view = openList(format::FollowListKind::Followers);
  ASSERT_EQ(view->source.items.size(), 25u);
  EXPECT_EQ(status(view), "60 followers");
  EXPECT_EQ(view->list->selectedRow(), 0u);
  EXPECT_EQ(view->source.rowText(3), "Person 3, you");
  EXPECT_EQ(view->source.rowText(4), "Person 4, Not following");
  // The menu is made for the selected row, so the row has to be selected first.
  view->list->selectRow(3);
  EXPECT_EQ(labelsOf(*view->makeActionsMenu()), std::vector<std::string>{"&View profile"});

  // A further page of people already listed adds nothing.
  serve("GET", "/profiles/u-bo/followers", page(people(20, 25, true), 25, 60), 1);
  view->list->selectRow(24);
  // Calls the selection handler directly, as if the last row had been reached again. Row 24 is the
  // last of 25, and 25 of 60 people have been asked for, so a further page is due.
  view->list->onSelect(24);
  view->list->onSelect(24);  // a load runs: no second one
  ASSERT_TRUE(settleUntil([&] { return !said().empty(); }));
  EXPECT_EQ(said(), std::vector<std::string>{"No more people"});
  EXPECT_EQ(count("GET /profiles/u-bo/followers?limit=25&offset=25"), 1u);
  EXPECT_EQ(view->source.items.size(), 25u);

  // The next page adds the new ones and keeps the selection on the same person.
  quiet();
  serve("GET", "/profiles/u-bo/followers", page(people(25, 30, true), 50, 60), 1);
  view->list->onSelect(24);
  ASSERT_TRUE(settleUntil([&] { return !said().empty(); }));
  EXPECT_EQ(said(), std::vector<std::string>{"5 more people"});
  // The offset moves by the page size, not by the rows added. The page before added nobody and
  // left 25 rows, yet this request starts at 50; counting rows instead would ask for offset 25
  // again and again.
  EXPECT_EQ(count("GET /profiles/u-bo/followers?limit=25&offset=50"), 1u);
  // The selection is compared by id, since it has to stay on the person while rows are added
  // below.
  EXPECT_EQ(view->list->selectedId(), "u-24");

  // A follow anywhere relabels the row without a reload.
  auto const requests = api.requests().size();
  context.followChanged.emit("u-27", "pending");
  // Checked without pumping events first: the handler has changed the row by the time emit
  // returns.
  EXPECT_EQ(view->source.rowText(27), "Person 27, Requested");
  // Gives a wrongly started reload the chance to reach the service before the requests are counted
  // again.
  settle();
  EXPECT_EQ(api.requests().size(), requests);

  // The row's menu follows with the status it shows.
  view->list->selectRow(27);
  auto menu = view->makeActionsMenu();
  EXPECT_EQ(labelsOf(*menu), (std::vector<std::string>{"&View profile", "&Cancel follow request"}));
  serve("DELETE", "/profiles/u-27/follow", {{"success", true}}, 1);
  // Empties the spoken texts, since the wait below ends as soon as there is one and would
  // otherwise stop at an older sentence.
  quiet();
  ASSERT_TRUE(choose(*menu, "&Cancel follow request"));
  ASSERT_TRUE(settleUntil([&] { return !said().empty(); }));
  EXPECT_EQ(said(), std::vector<std::string>{"Follow request cancelled"});
  EXPECT_EQ(view->source.rowText(27), "Person 27, Not following");
}

TEST_F(FollowListTest, FailedLoadWritesTheErrorAndKeepsTheRows) {
  serve("GET", "/profiles/u-bo/following", page(people(0, 2, false), 0, 2), 1);
  auto* view = openList(format::FollowListKind::Following);
  ASSERT_EQ(view->source.items.size(), 2u);
  EXPECT_EQ(view->source.rowText(0), "Person 0");  // signed out: no status
  fail("GET", "/profiles/u-bo/following", 503, "UNAVAILABLE", "Service unavailable");
  // Drives the reload through the list's own key handler; a true result means the key was used.
  wxKeyEvent refresh(wxEVT_KEY_DOWN);
  refresh.m_keyCode = WXK_F5;
  EXPECT_TRUE(view->list->onKey(refresh));
  // Ends at once if nothing is loading, so it relies on the key handler having set loading before
  // it returned.
  ASSERT_TRUE(settleUntil([&] { return !view->loading; }));
  EXPECT_EQ(status(view), "Couldn't load: Service unavailable. Press Ctrl+R to try again.");
  EXPECT_EQ(view->source.items.size(), 2u);
  // A failed list load is written in the status line only. Old rows stay usable, and nothing
  // interrupts the user with speech.
  EXPECT_TRUE(said().empty());
}

class FollowRequestsTest : public PeopleTest {
 protected:
  // Like openList, returns null when another view is on top, and otherwise waits until the first
  // page is in.
  FollowRequestsView* openRequests() {
    FollowRequestsView::open(context);
    auto* view = dynamic_cast<FollowRequestsView*>(stack->current());
    if (view != nullptr) settleUntil([&] { return !view->loading; });
    settle();
    return view;
  }
  // Builds on people() without a follow status and gives each one the same request time, so rows
  // differ only by person.
  static nlohmann::json requests(int from, int to) {
    auto items = people(from, to, false);
    for (auto& item : items) item["requested_at"] = "2026-12-16T12:00:00Z";
    return items;
  }
};

TEST_F(FollowRequestsTest, AcceptingTheLastShowsTheEmptySentenceAndRefreshesCounts) {
  services.signIn("u-me");
  serve("GET", "/follows/requests", page(requests(0, 1), 0, 1), 1);
  auto* view = openRequests();
  ASSERT_EQ(view->source.items.size(), 1u);
  EXPECT_EQ(view->texts["status"]->GetLabel(), "1 follow request");
  // Only the start of the row is compared; the wording of the time after "asked" is left open.
  EXPECT_TRUE(view->source.rowText(0).StartsWith("Person 0, @p0, asked "));
  auto menu = view->makeActionsMenu();
  EXPECT_EQ(labelsOf(*menu), (std::vector<std::string>{"&Accept", "&Decline", "&View profile"}));

  serve("POST", "/follows/requests/u-0/accept", {{"success", true}}, 1);
  ASSERT_TRUE(choose(*menu, "&Accept"));
  // Waits for the refresh of the counts, the effect of a successful answer that the failed one
  // further down must not have.
  ASSERT_TRUE(settleUntil([&] { return countRefreshes == 1; }));
  EXPECT_EQ(said(), std::vector<std::string>{"Request accepted"});
  EXPECT_TRUE(view->source.items.empty());
  EXPECT_EQ(view->total, 0);
  EXPECT_EQ(view->texts["status"]->GetLabel(), "No follow requests. People who ask to follow you appear here.");
  EXPECT_EQ(view->makeActionsMenu(), nullptr);

  // A failed answer is spoken and changes nothing, not even the counts.
  quiet();
  fail("POST", "/follows/requests/u-9/decline", 404, "NOT_FOUND", "No such request");
  // u-9 isn't in the list, which is empty by now: answer() takes an id and needs no selected row.
  view->answer("u-9", false);
  ASSERT_TRUE(settleUntil([&] { return !said().empty(); }));
  EXPECT_EQ(said(), std::vector<std::string>{"Couldn't answer the request: No such request"});
  // Still the one refresh from the accepted request.
  EXPECT_EQ(countRefreshes, 1);
}

TEST_F(FollowRequestsTest, FollowRequestEventsReloadAndOthersDoNot) {
  services.signIn("u-me");
  serve("GET", "/follows/requests", page(requests(0, 2), 0, 2));
  auto* view = openRequests();
  ASSERT_EQ(view->source.items.size(), 2u);
  // A reload starts again at offset 0, so counting requests for the first page counts the loads.
  auto const loads = [&] { return count("GET /follows/requests?limit=25&offset=0"); };
  ASSERT_EQ(loads(), 1u);
  // Each of these two events matches in one half only: the right event with another notification
  // type, then the right notification type on another event. A filter that looked at just one of
  // them would reload here.
  services.realtime->events.emit(realtime::Event{"notification.new", {{"notification_type", "new_follower"}}});
  services.realtime->events.emit(realtime::Event{"comment.new", {{"notification_type", "follow_request_received"}}});
  // There is nothing to wait for when nothing should happen, so a fixed time is given in which a
  // wrong reload would show up.
  settle(100ms);
  EXPECT_EQ(loads(), 1u);
  services.realtime->events.emit(
      realtime::Event{"notification.new", {{"notification_type", "follow_request_received"}}});
  ASSERT_TRUE(settleUntil([&] { return loads() == 2; }));
}

TEST_F(FollowRequestsTest, DirectoryMakesThePagesAndKnowsTheRequestsView) {
  app::ViewDirectory directory;
  addPeopleViews(directory);
  // An empty user id makes no page, so callers must expect null.
  EXPECT_EQ(directory.profile(stack, context, ""), nullptr);
  kit::ViewPanel* profile = directory.profile(stack, context, "u-bo");
  kit::ViewPanel* requestsView = directory.followRequests(stack, context);
  EXPECT_FALSE(directory.isFollowRequests(profile));
  EXPECT_TRUE(directory.isFollowRequests(requestsView));
  // The two pages were made but not put on the stack by this test, so it destroys them itself.
  profile->Destroy();
  requestsView->Destroy();
  ASSERT_TRUE(settleIdle());
  EXPECT_TRUE(api.requests().empty());  // nothing loads before the page is built
}

}  // namespace
}  // namespace talvoro::ui::testing
