// The feed views against the local service: paging, keeping up with realtime
// events, the order, the Home page's choice and the pondle list's rows.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/config.h>

#include "tests/support/view_fixture.h"
#include "tools/localservice/routes_feeds.h"
#include "ui/feed/feed_view.h"
#include "ui/feed/feeds_view.h"
#include "ui/pondle/pondle_actions.h"
#include "ui/pondle/pondle_list_source.h"

namespace talvoro::ui {
namespace {

using localservice::Reply;
using nlohmann::json;
using sdk::models::Pondle;
using namespace std::chrono_literals;

class FeedViewTest : public testing::ViewTest {
 protected:
  // The first value is the debounce that the burst test steps through as 999 ms plus 1 ms. The
  // second is an hour, far more than these tests ever advance the clock, so it cannot add requests
  // to the counts.
  FeedTiming fast() { return FeedTiming{std::chrono::milliseconds(1000), std::chrono::milliseconds(3600000)}; }

  // Puts `count` more pondles in the service, older than those it has.
  void addPondles(int count) {
    // The service may read the same list while it answers requests, so its mutex is held for the
    // whole loop.
    std::lock_guard lock(service.world().mutex);
    for (int i = 0; i < count; ++i) {
      char created[32];
      // One pondle per hour from the first of the month: i = 25 gives day 1 + 25 / 24 = 2 and hour
      // 1, so 2026-11-02T01:00:00Z. Dates stay valid up to i = 719, the last hour of day 30; a
      // count above 720 would run past the end of November. The text takes 20 characters and a
      // terminator, which fits the buffer.
      std::snprintf(created, sizeof created, "2026-11-%02dT%02d:00:00Z", 1 + i / 24, i % 24);
      service.world().pondles.push_back(localservice::pondleRecord(
          "t-" + std::to_string(i), {{"id", "u-bo"}, {"username", "bo"}}, "Old " + std::to_string(i), 10, created));
    }
  }

  // The feed id is left empty, so this suits the kinds that need none. The result of the wait is
  // not checked here; a load that never ends shows up in the caller's own expectations.
  FeedView* open(FeedKind kind, std::string const& title = "Latest") {
    auto* view = push(new FeedView(stack, context, kind, title, {}, fast()));
    pumpUntil([&] { return !view->loading; });
    return view;
  }

  wxString status(FeedView* view) { return view->texts.at("status")->GetLabel(); }

  // Reads the ids row by row as displayed, which differs from the order of source.items once the
  // feed is reversed.
  std::vector<std::string> ids(FeedView* view) {
    std::vector<std::string> out;
    for (std::size_t row = 0; row < view->source.rowCount(); ++row) out.push_back(view->source.rowId(row));
    return out;
  }
};

TEST_F(FeedViewTest, ABurstOfNewPondlesInLatestCostsOneFetchThatInsertsOnlyTheNewOnes) {
  signIn();
  // The realtime connection has to stand before anything is posted, or the events would have no
  // one to reach.
  ASSERT_TRUE(realtimeUp());
  auto* latest = open(FeedKind::Latest);
  auto* popular = push(new FeedView(stack, context, FeedKind::Popular, "Popular", {}, fast()));
  pumpUntil([&] { return !popular->loading; });
  auto const before = ids(latest);
  ASSERT_FALSE(before.empty());
  auto const popularRequests = requestsTo("GET", "/feeds/popular?limit=25");

  std::vector<std::string> fresh;
  for (int i = 0; i < 3; ++i) {
    fresh.push_back(localservice::postPondle(service.world(), "u-bo", "New " + std::to_string(i)));
    // Real time passes here, but the debounce runs on the clock the test moves by hand. The three
    // events arrive one after another without letting it expire.
    settle(50ms);
  }
  // The clock may move only once the timer has started; time advanced before that would not count
  // towards the debounce.
  ASSERT_TRUE(pumpUntil([&] { return latest->debounceTimer.running(); }));
  // One millisecond short of the 1000: the single request counted below is still the one from
  // opening the feed.
  services.time.advance(999ms);
  ASSERT_TRUE(settleIdle());
  EXPECT_EQ(requestsTo("GET", "/feeds/all?limit=25"), 1u) << "the burst waits for the debounce";
  services.time.advance(1ms);
  ASSERT_TRUE(pumpUntil([&] { return latest->source.rowCount() == before.size() + 3; }, 4s));
  // Leaves room for a surplus fetch to show itself. The count must then be exactly two, the
  // opening load and one for the whole burst.
  settle(300ms);
  EXPECT_EQ(requestsTo("GET", "/feeds/all?limit=25"), 2u);
  auto const after = ids(latest);
  // The last one posted comes first, and the rows from before follow unchanged and without
  // duplicates.
  EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + 3),
            (std::vector<std::string>{fresh[2], fresh[1], fresh[0]}));
  EXPECT_EQ(std::vector<std::string>(after.begin() + 3, after.end()), before);
  EXPECT_EQ(requestsTo("GET", "/feeds/popular?limit=25"), popularRequests) << "Popular ignores new pondles";
}

TEST_F(FeedViewTest, BookmarksSignedOutAskToSignInAndSendNothing) {
  auto* view = open(FeedKind::Bookmarks, "Bookmarks");
  EXPECT_EQ(status(view), "Sign in to see this. Use File, Sign in.");
  EXPECT_EQ(requestsOnPath("GET", "/bookmarks"), 0u);
  // Keeping up is a second way to a request, and it too must stay silent while signed out.
  view->keepUp();
  ASSERT_TRUE(settleIdle());
  EXPECT_EQ(requestsOnPath("GET", "/bookmarks"), 0u);
}

TEST_F(FeedViewTest, LoadMoreSaysHowManyCameOrThatNoneDid) {
  addPondles(26);  // 28 with the two the service has
  auto* view = open(FeedKind::Latest);
  ASSERT_EQ(view->source.rowCount(), 25u);
  EXPECT_EQ(status(view), "25 pondles, more available");
  // Row 10 lies well inside the first page, so the appended rows must leave both its number and
  // its id as they are.
  ASSERT_TRUE(view->list->selectRow(10));
  std::string const chosen = view->list->selectedId();
  quiet();
  view->loadMore();
  ASSERT_TRUE(pumpUntil([&] { return saidText("3 more pondles"); }));
  EXPECT_EQ(requestsTo("GET", "/feeds/all?cursor=c25&limit=25"), 1u);
  EXPECT_EQ(status(view), "28 pondles");
  EXPECT_EQ(view->list->selectedRow(), std::optional<std::size_t>(10)) << "the page went after the selected row";
  EXPECT_EQ(view->list->selectedId(), chosen);

  // A next page of pondles already listed adds nothing.
  json page = {{"has_more", true}, {"next_cursor", "c99"}, {"items", json::array({{{"public_id", view->source.rowId(0)}}})}};
  // The scripted reply takes the place of the service's own answer for this path. It claims that
  // more exists and brings a new cursor, yet its only item is the pondle in row 0.
  service.api.script("GET", "/feeds/all", Reply::json(200, json{{"success", true}, {"data", page}}.dump()));
  // The list had reached its end at 28 rows, so the flag is raised by hand to make a further page
  // look available.
  view->moreAvailable = true;
  quiet();
  view->loadMore();
  ASSERT_TRUE(pumpUntil([&] { return saidText("No more pondles"); }));
  // Rows are matched by id, so the repeated pondle is not added and the announcement counts the
  // rows gained, not the items received.
  EXPECT_EQ(view->source.rowCount(), 28u);
}

TEST_F(FeedViewTest, AFailedRefreshKeepsTheCursorSoLoadMoreGoesOn) {
  addPondles(26);
  auto* view = open(FeedKind::Latest);
  ASSERT_EQ(view->source.rowCount(), 25u);
  Reply failure = Reply::error(500, "internal", "The service is down");
  // The failure is used up by one reply; the Load more that follows gets the service's real answer
  // again.
  failure.times = 1;
  service.api.script("GET", "/feeds/all", failure);
  // Refreshes the list from its first page. When that fails, the rows and the place reached in the
  // paging both have to survive.
  view->load(true);
  ASSERT_TRUE(pumpUntil([&] { return !view->loading; }));
  EXPECT_TRUE(status(view).StartsWith("Couldn't load: "));
  EXPECT_EQ(view->source.rowCount(), 25u);

  quiet();
  view->loadMore();
  // If the failed refresh had dropped the cursor, this would fetch the first page once more, find
  // its 25 pondles already listed and report that there are no more.
  ASSERT_TRUE(pumpUntil([&] { return saidText("3 more pondles"); })) << "Load more read page 1 again";
  EXPECT_EQ(requestsTo("GET", "/feeds/all?cursor=c25&limit=25"), 1u);
  EXPECT_EQ(view->source.rowCount(), 28u);
}

TEST_F(FeedViewTest, ReversingKeepsThePondleSelectedAndStoresTheOrderForThisKind) {
  addPondles(3);
  auto* view = open(FeedKind::Latest);
  ASSERT_TRUE(view->list->selectRow(1));
  std::string const chosen = view->selected()->public_id;
  quiet();
  // The selection follows the pondle and not the row number: with the service's two and the three
  // added there are five rows, so row 1 becomes row 3.
  view->reverse();
  EXPECT_EQ(view->selected()->public_id, chosen);
  EXPECT_EQ(view->source.rowId(*view->list->selectedRow()), chosen);
  bool stored = false;
  // The default is false, so reading true proves that the order was written.
  wxConfigBase::Get()->Read("/Feeds/Reversed/Latest", &stored, false);
  EXPECT_TRUE(stored);
  EXPECT_FALSE(wxConfigBase::Get()->Exists("/Feeds/Reversed/Popular"));
  EXPECT_EQ(said(), std::vector<std::string>{"Oldest first"});
  // Reversed, row 0 is the oldest pondle: selecting it asks for more when more exist.
  EXPECT_EQ(view->source.rowId(0), view->source.items.back().public_id);
}

TEST_F(FeedViewTest, RealtimePayloadsOfTheWrongTypeChangeNothing) {
  signIn();
  ASSERT_TRUE(realtimeUp());
  auto* view = open(FeedKind::Latest);
  auto const rows = view->source.rowCount();
  ASSERT_GT(rows, 0u);
  std::string const first = view->source.rowId(0);
  publish({{"type", "pondle.delete"}, {"pondle_public_id", 7}});
  publish({{"type", "pondle.new"}, {"pondle_public_id", json::array()}});
  // Nothing is supposed to change, so there is no condition to wait for; the pause just gives a
  // wrong reaction time to appear.
  settle(200ms);
  EXPECT_EQ(view->source.rowCount(), rows);
  // A well-formed event of the same type does take effect. That shows the connection was working
  // and the earlier two were really ignored.
  publish({{"type", "pondle.delete"}, {"pondle_public_id", first}});
  ASSERT_TRUE(pumpUntil([&] { return view->source.rowCount() == rows - 1; }));
  EXPECT_EQ(view->source.find(first), nullptr);
}

TEST_F(FeedViewTest, RemovingABookmarkInBookmarksTakesTheRowAway) {
  signIn();
  Pondle target;
  target.public_id = "p-1";
  bool done = false;
  // The callback receives the new state, so done becomes true only if the pondle ended up
  // bookmarked, not merely because an answer came.
  pondleActions::toggleBookmark(context, target, {}, [&](bool now) { done = now; });
  ASSERT_TRUE(pumpUntil([&] { return done; }));
  EXPECT_TRUE(saidText("Bookmarked"));
  EXPECT_EQ(requestsOnPath("POST", "/pondles/p-1/bookmark"), 1u);

  auto* view = open(FeedKind::Bookmarks, "Bookmarks");
  ASSERT_EQ(view->source.rowCount(), 1u);
  EXPECT_EQ(requestsTo("GET", "/bookmarks?limit=25&offset=0"), 1u);
  // The test has selected nothing itself: the opened feed must already have its only row selected,
  // since the menu below acts on the selection. The null test guards the look at the bookmark.
  ASSERT_TRUE(view->selected() != nullptr && view->selected()->is_bookmarked);
  auto menu = view->actionsMenu();
  ASSERT_TRUE(menu);
  int const item = menu->FindItem("Remove boo&kmark");
  ASSERT_NE(item, wxNOT_FOUND);
  wxCommandEvent choose(wxEVT_MENU, item);
  menu->ProcessEvent(choose);
  // The row goes away without a refresh being asked for, and the status line then changes to the
  // text for an empty feed.
  ASSERT_TRUE(pumpUntil([&] { return view->source.rowCount() == 0; }));
  EXPECT_TRUE(saidText("Bookmark removed"));
  EXPECT_EQ(status(view), "No bookmarks yet");
}

TEST_F(FeedViewTest, AFeedUnderAnotherViewSendsNoKeepUpRequest) {
  auto* view = open(FeedKind::Latest);
  auto const sent = requestsTo("GET", "/feeds/all?limit=25");
  view->keepUp();
  // First shows that keepUp() does send a request while the view is on top. Without this the
  // unchanged count at the end would prove nothing.
  ASSERT_TRUE(pumpUntil([&] { return requestsTo("GET", "/feeds/all?limit=25") == sent + 1; }));
  push(new FeedView(stack, context, FeedKind::Popular, "Popular", {}, fast()));
  settle();
  view->keepUp();
  settle(200ms);
  EXPECT_EQ(requestsTo("GET", "/feeds/all?limit=25"), sent + 1);
}

TEST(HomeFeedIndex, StoredChoicesAreClampedAndLatestIsTheDefault) {
  // Four feeds have the indexes 0 to 3, so 7 is brought down to 3 and -1 up to 0, while a valid
  // index passes through unchanged.
  EXPECT_EQ(homeFeedIndex(2), 2);
  EXPECT_EQ(homeFeedIndex(7), 3);
  EXPECT_EQ(homeFeedIndex(-1), 0);
  EXPECT_STREQ(kFeeds[static_cast<std::size_t>(homeFeedIndex(2))].label, "Latest");
}

TEST_F(FeedViewTest, ChoosingPopularStoresItAtOnceAndTheOldFeedsLateAnswerIsNeverApplied) {
  // The scripted answer is held back until the gate opens. That lets the test change feeds while
  // the first request is still open, in a fixed order instead of by luck of timing.
  auto gate = std::make_shared<localservice::Gate>();
  auto held = Reply::json(200, json{{"success", true}, {"data", {{"has_more", false}, {"items", json::array({{{"public_id", "late"}}})}}}}.dump());
  held.gate = gate;
  service.api.script("GET", "/feeds/all", held);
  auto* home = push(new FeedsView(stack, context));
  ASSERT_NE(home->feed, nullptr);
  EXPECT_EQ(home->feed->kind, FeedKind::Latest);
  EXPECT_EQ(home->choices.at("feed")->GetSelection(), 2);
  // The request must have reached the service before the feed changes; otherwise there would be no
  // late answer to ignore.
  ASSERT_TRUE(pumpUntil([&] { return requestsOnPath("GET", "/feeds/all") == 1u; }));

  home->choices.at("feed")->SetSelection(1);
  // Setting the selection from code sends no event in wxWidgets, so the event a user's choice
  // would cause is built and delivered by hand.
  wxCommandEvent change(wxEVT_CHOICE, home->choices.at("feed")->GetId());
  change.SetInt(1);
  change.SetEventObject(home->choices.at("feed"));
  home->choices.at("feed")->ProcessWindowEvent(change);
  long stored = -1;
  // Read straight after the event, with no waiting in between, so the choice must be stored by the
  // handler itself. The -1 set before would remain if nothing had been written.
  wxConfigBase::Get()->Read("/Home/Feed", &stored);
  EXPECT_EQ(stored, 1);
  ASSERT_EQ(home->feed->kind, FeedKind::Popular);
  EXPECT_EQ(home->feed->getTitle(), "Popular");
  ASSERT_TRUE(pumpUntil([&] { return !home->feed->loading; }));
  gate->open();
  // Once the gate is open the held answer comes through, and its pondle "late" must not turn up
  // among the rows of Popular.
  ASSERT_TRUE(settleIdle());
  EXPECT_EQ(home->feed->source.find("late"), nullptr);
  EXPECT_GT(home->feed->source.rowCount(), 0u);
}

}  // namespace
}  // namespace talvoro::ui
