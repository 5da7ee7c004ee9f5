// The search screen and the Notifications tab against the local service:
// the requests on the wire, the status lines, what is spoken and where the
// selection and the focus go.
#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <memory>

#include "tests/support/menu_choose.h"
#include "tests/ui/search/search_views_fixture.h"
#include "tools/localservice/routes_feeds.h"
#include "ui/notifications/notifications_view.h"
#include "ui/search/search_view.h"

namespace talvoro::ui {
namespace {

using testing::ViewsTest;
using testing::choose;
using nlohmann::json;
using namespace std::chrono_literals;

// The view belongs to the frame, its wxWidgets parent, so nothing here deletes it. The fixture's
// destructor destroys the frame's children and then drains the queue, while the services the view
// uses still exist.
class SearchTest : public ViewsTest {
 protected:
  SearchTest() {
    view = new SearchView(frame.get(), context);
    view->build();
    frame->Layout();
  }
  // ChangeValue sends no text event, so filling the box starts nothing by itself. A test has to
  // call search() afterwards, which reads the box.
  void type(std::string const& text) { view->textboxes["query"]->ChangeValue(wxString::FromUTF8(text)); }
  std::string status() { return view->texts["status"]->GetLabel().utf8_string(); }

  SearchView* view = nullptr;
};

TEST_F(SearchTest, AFirstPageIsCountedSpokenSelectedAndFocused) {
  EXPECT_EQ(status(), "Type what to look for and press Enter.");
  // The focus starts in the query box, so that finding it in the list later proves that the search
  // moved it.
  view->textboxes["query"]->SetFocus();
  type("  Search ");
  view->search(false);
  ASSERT_TRUE(waitFor([&] { return !view->loading; }));
  EXPECT_EQ(requests("/search/"), std::vector<std::string>{"GET /search/pondles?q=Search&limit=25&offset=0"});
  std::int64_t const total = view->total;
  // The rest of the test needs a second page, so the seeded records must hold more than the 25
  // hits of the first.
  ASSERT_GT(total, 25);
  EXPECT_EQ(status(), "25 of " + std::to_string(total) + " pondles");
  EXPECT_EQ(spoken(), std::vector<std::string>{std::to_string(total) + " results"});
  EXPECT_EQ(view->pondleList->selectedRow(), 0u);
  EXPECT_EQ(wxWindow::FindFocus(), view->pondleList->window());

  // The last row asks for the next page once; it is silent and moves nothing.
  view->pondleList->selectRow(24);
  // Row 24 is the last of the 25 listed, so this asks for offset 25. The callback is called
  // directly, in place of a user arriving on the row.
  view->pondleList->onSelect(24);
  // No events have been pumped since the call, so the status line must change at once and not when
  // the answer comes.
  EXPECT_EQ(status(), "Loading more\u2026");
  view->pondleList->onSelect(24);  // again while it loads: nothing is sent
  ASSERT_TRUE(waitFor([&] { return !view->loading; }));
  EXPECT_EQ(requests("/search/").size(), 2u);
  EXPECT_EQ(requests("/search/").back(), "GET /search/pondles?q=Search&limit=25&offset=25");
  // The number shown is that of the rows listed. It is taken from the source because the second
  // page may hold fewer than 25.
  EXPECT_EQ(status(), std::to_string(view->pondleSource.items.size()) + " of " + std::to_string(total) + " pondles");
  // The one utterance is still that of the first page.
  EXPECT_EQ(spoken().size(), 1u);
  EXPECT_EQ(view->pondleList->selectedRow(), 24u);
  EXPECT_EQ(wxWindow::FindFocus(), view->pondleList->window());
}

TEST_F(SearchTest, NoHitsBlankQueriesAndFailures) {
  view->textboxes["query"]->SetFocus();
  type("zzqx");
  view->search(false);
  ASSERT_TRUE(waitFor([&] { return !view->loading; }));
  EXPECT_EQ(status(), "No results");
  EXPECT_EQ(spoken(), std::vector<std::string>{"No results"});
  // With no row to land on, the focus stays where the user can type again.
  EXPECT_EQ(wxWindow::FindFocus(), view->textboxes["query"]);

  type(" \t ");
  view->search(false);
  // There is no wait here: a blank query is answered on the spot, without the service.
  EXPECT_EQ(status(), "Type what to look for first");
  EXPECT_EQ(spoken().back(), "Type what to look for first");
  // The blank attempt leaves the last real search in place, so the screen still describes "zzqx",
  // and the request count stays at one.
  EXPECT_EQ(view->searchedQuery, "zzqx");
  EXPECT_EQ(requests("/search/").size(), 1u);

  service.api.script("GET", "/search/bubbles", localservice::Reply::error(500, "INTERNAL", "Try again later"));
  // SetSelection sends no event. The search reads the chosen scope when it runs, which is how the
  // request reaches the scripted bubbles path.
  view->choices["scope"]->SetSelection(2);
  type("club");
  view->search(false);
  ASSERT_TRUE(waitFor([&] { return !view->loading; }));
  EXPECT_EQ(status(), "Search failed: Try again later");
  // The whole pair is compared because spoken() drops the priority, and a failure has to interrupt
  // what is being read.
  EXPECT_EQ(services.announcer.spoken.back(),
            talvoro::testing::RecordingAnnouncer::Spoken("Search failed: Try again later", a11y::Priority::interrupt));
}

// A page that repeats people already listed still moves the offset past
// everything the server sent: the next page starts there, repeats are
// listed once, and the end is found.
TEST_F(SearchTest, RepeatedPeopleAreListedOnceAndPagingReachesTheEnd) {
  // Builds one page of people numbered from..to, both included. The total and the offset are given
  // separately from the people, so two pages can overlap in a way that an honest listing would
  // not.
  auto page = [](int from, int to, int total, int offset) {
    json items = json::array();
    for (int i = from; i <= to; ++i)
      items.push_back({{"id", "p" + std::to_string(i)},
                       {"username", "user" + std::to_string(i)},
                       {"created_at", "2026-01-01T00:00:00Z"}});
    json body{{"success", true},
              {"data", {{"items", items}, {"pagination", {{"limit", 25}, {"offset", offset}, {"total_hits", total}}}}}};
    auto reply = localservice::Reply::json(200, body.dump());
    // Good for one request, so the two pages scripted below on the same path are used one after
    // the other.
    reply.times = 1;
    return reply;
  };
  service.api.script("GET", "/search/profiles", page(1, 25, 50, 0));
  service.api.script("GET", "/search/profiles", page(21, 45, 50, 25));  // five repeats
  view->choices["scope"]->SetSelection(1);
  view->showScope();
  type("user");
  view->search(false);
  ASSERT_TRUE(waitFor([&] { return !view->loading; }));
  view->peopleList->selectRow(24);
  view->peopleList->onSelect(24);
  ASSERT_TRUE(waitFor([&] { return !view->loading; }));
  // The second page brings 25 people, of whom p21 to p25 are listed already: 25 + 20 = 45.
  EXPECT_EQ(view->peopleSource.items.size(), 45u);
  std::vector<std::string> ids;
  for (auto const& p : view->peopleSource.items) ids.push_back(p.id);
  // std::unique finds equal neighbours only, so the ids are sorted first.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end()) << "a person is listed twice";
  EXPECT_EQ(status(), "45 of 50 people");
  view->peopleList->selectRow(44);
  view->peopleList->onSelect(44);  // the server has sent all 50: nothing more to ask
  // A request sets the loading flag before onSelect returns, so a clear flag here means that none
  // was sent. The offset stands at 25 + 25 = 50, the total, though 45 rows are listed; going by
  // rows would have asked again.
  EXPECT_FALSE(view->loading);
  EXPECT_EQ(requests("/search/"), (std::vector<std::string>{"GET /search/profiles?q=user&limit=25&offset=0",
                                                            "GET /search/profiles?q=user&limit=25&offset=25"}));
}

TEST_F(SearchTest, ANewerSearchDropsTheOlderAnswer) {
  auto slow = localservice::Reply::json(
      200, json{{"success", true},
                {"data",
                 {{"items", json::array({{{"id", "old"}, {"username", "old"}, {"created_at", "2026-01-01T00:00:00Z"}}})},
                  {"pagination", {{"limit", 25}, {"offset", 0}, {"total_hits", 1}}}}}}
               .dump());
  // The older answer is held back long enough to arrive after the newer one, which is the order
  // that could overwrite the newer results.
  slow.delay = 300ms;
  slow.times = 1;
  service.api.script("GET", "/search/profiles", slow);
  view->choices["scope"]->SetSelection(1);
  type("old");
  view->search(false);
  view->choices["scope"]->SetSelection(0);
  type("Harbour");
  view->search(false);
  // Both answers are in and every reply has run.
  ASSERT_TRUE(waitFor([&] {
    // The loading flag alone would not do: the newer answer can clear it while the older one is
    // still on its way. The log shows when both requests have a status.
    auto const log = service.api.requests();
    return log.size() == 2 && log[0].status != 0 && log[1].status != 0 && !view->loading;
  }));
  // A status in the service's log doesn't mean that the view has had the reply. Without this extra
  // turn the list of people could be empty merely because the old answer had not been delivered
  // yet.
  kit::testing::pump(100ms);
  services.queue.drain();
  EXPECT_TRUE(view->peopleSource.items.empty());
  EXPECT_FALSE(view->pondleSource.items.empty());
  EXPECT_EQ(view->searchedScope, SearchScope::Pondles);
}

// Deleting a listed pondle moves every later hit up by one on the server:
// the next page starts one earlier, so the hit that moved up is listed.
TEST_F(SearchTest, ADeletedResultMovesTheNextPageBackSoNoHitIsSkipped) {
  {
    // The service works on the same world, so it is changed under its mutex. The enclosing block
    // gives the mutex back before the search is sent.
    std::lock_guard lock(service.world().mutex);
    json const me{{"id", "u-me"}, {"username", "me"}, {"full_name", "Me"}};
    // Thirty hits make a full page of 25 and a second one of 5.
    for (int i = 1; i <= 30; ++i)
      service.world().pondles.push_back(localservice::pondleRecord("k-" + std::to_string(i), me,
                                                                   "Keepsake " + std::to_string(i), 30,
                                                                   "2026-11-01T10:00:00Z"));
  }
  type("Keepsake");
  view->search(false);
  ASSERT_TRUE(waitFor([&] { return !view->loading; }));
  ASSERT_EQ(view->pondleSource.items.size(), 25u);
  ASSERT_EQ(view->total, 30);

  auto menu = view->pondleMenu(view->pondleSource.items.front());
  // The confirmation box is modal and opens inside choose(), so the expected OK has to be in place
  // around the call; otherwise the test would wait for a user.
  wxTEST_DIALOG(EXPECT_TRUE(choose(*menu, wxString::FromUTF8("&Delete\u2026"))),
                wxExpectModal<wxMessageDialog>(wxID_OK));
  ASSERT_TRUE(waitFor([&] { return said("Pondle deleted"); }));
  EXPECT_EQ(view->pondleSource.items.size(), 24u);
  EXPECT_EQ(status(), "24 of 29 pondles");

  // After the deletion the last listed row is 23. The server now starts with k-2, so offset 24 is
  // k-26, the first hit not listed; offset 25 would begin at k-27 and lose it.
  view->pondleList->selectRow(23);
  view->pondleList->onSelect(23);
  ASSERT_TRUE(waitFor([&] { return !view->loading; }));
  EXPECT_EQ(requests("/search/"), (std::vector<std::string>{"GET /search/pondles?q=Keepsake&limit=25&offset=0",
                                                            "GET /search/pondles?q=Keepsake&limit=25&offset=24"}));
  std::vector<std::string> ids;
  for (auto const& p : view->pondleSource.items) ids.push_back(p.public_id);
  std::vector<std::string> expected;
  for (int i = 2; i <= 30; ++i) expected.push_back("k-" + std::to_string(i));
  EXPECT_EQ(ids, expected) << "every hit left on the server is listed once, in order";
  EXPECT_EQ(status(), "29 of 29 pondles");
}

// Unlike the search tests, these make the view in open() and not in the constructor, so a test can
// sign out or change the context beforehand.
class NotificationsTest : public ViewsTest {
 protected:
  void open() {
    view = new NotificationsView(frame.get(), context);
    view->build();
    frame->Layout();
    // A failed assertion leaves open() but not the test that called it.
    ASSERT_TRUE(waitFor([&] { return !view->loading; }));
  }
  std::string status() { return view->texts["status"]->GetLabel().utf8_string(); }
  // Finds the first row of a type. When there is none, the failure is recorded and row 0 is
  // returned, since some value has to be.
  std::size_t rowOf(std::string const& type) {
    for (std::size_t i = 0; i < view->source.items.size(); ++i)
      if (view->source.items[i].type == type) return i;
    ADD_FAILURE() << "no " << type;
    return 0;
  }

  NotificationsView* view = nullptr;
};

TEST_F(NotificationsTest, PagesOfThirtyAndTheNextPageSaysHowManyItAdded) {
  // Thirty-four more than the eight every new user gets: 42 in all.
  open();
  for (int i = 0; i < 34; ++i)
    service.notifications.add("u-me", {{"type", "new_follower"},
                                       {"actors", json::array()},
                                       {"target", {{"type", "profile"}, {"id", "n-sam"}}},
                                       {"target_entities", json::object()},
                                       {"updated_at", "2026-12-16T09:00:00Z"}});
  // The records were added behind the view's back, so it must load again. That is why offset 0
  // appears twice among the requests below: once from open() and once from here.
  view->reload();
  ASSERT_TRUE(waitFor([&] { return !view->loading; }));
  ASSERT_EQ(view->source.items.size(), 30u);
  EXPECT_EQ(view->list->selectedRow(), 0u);
  EXPECT_EQ(status(), std::to_string(view->counts.unread) + " unread, 42 in all");
  EXPECT_TRUE(spoken().empty()) << "a first page says nothing";
  view->list->selectRow(29);
  view->list->onSelect(29);
  ASSERT_TRUE(waitFor([&] { return !view->loading; }));
  EXPECT_EQ(requests("/notifications"),
            (std::vector<std::string>{"GET /notifications?limit=30&offset=0", "GET /notifications?limit=30&offset=0",
                                      "GET /notifications?limit=30&offset=30"}));
  EXPECT_EQ(view->source.items.size(), 42u);
  // The first page held 30 of the 42, so 12 are new. A next page is announced here, unlike in the
  // search screen.
  EXPECT_EQ(spoken(), std::vector<std::string>{"12 more notifications"});
  view->list->selectRow(41);
  view->list->onSelect(41);
  EXPECT_FALSE(view->loading) << "nothing past the end";
}

TEST_F(NotificationsTest, AcceptingAFollowRequestAnswersMarksReadAndRecounts) {
  int recounts = 0;
  // Set before open(), which makes the view from this context.
  context.refreshCounts = [&] { ++recounts; };
  open();
  auto const row = rowOf("follow_request_received");
  // The ids and the count are copied because the answer changes the row and the counts they come
  // from.
  std::string const id = view->source.items[row].id;
  std::string const requester = view->source.items[row].target.id;
  std::int64_t const unread = view->counts.unread;
  view->list->selectRow(row);
  auto menu = view->actionsMenu();
  std::vector<std::string> labels;
  for (auto* item : menu->GetMenuItems()) labels.push_back(item->GetItemLabel().utf8_string());
  // The empty label is the separator that sets the entry for the whole list apart from those for
  // the selected row.
  EXPECT_EQ(labels, (std::vector<std::string>{"&Open\tEnter", "&Accept follow request", "De&cline follow request",
                                              "&Mark read", "&Delete", "", "Mark a&ll read"}));
  // The follow requests themselves are the profiles area's: this one waits once.
  auto waiting = localservice::Reply::json(200, R"({"success":true,"data":{"success":true}})");
  // Used up by the first accept, so the second one further down gets the service's own refusal.
  waiting.times = 1;
  service.api.script("POST", "/follows/requests/" + requester + "/accept", waiting);
  // The prefix "/" matches every path, so the log is emptied first; what remains is what the
  // answer itself sends.
  service.api.clearRequests();
  view->answerFollowRequest(id, requester, true);
  // The accept goes out first and the mark as read second, so the wait is for read_at, the later
  // of the two results.
  ASSERT_TRUE(waitFor([&] { return view->find(id)->read_at.has_value(); }));
  EXPECT_EQ(requests("/"), (std::vector<std::string>{"POST /follows/requests/" + requester + "/accept",
                                                     "POST /notifications/" + id + "/read"}));
  EXPECT_EQ(spoken(), std::vector<std::string>{"Request accepted"});
  EXPECT_EQ(recounts, 1);
  EXPECT_EQ(view->counts.unread, unread - 1);
  EXPECT_NE(view->find(id), nullptr) << "the row stays";

  view->answerFollowRequest(id, requester, true);  // answered already: the service refuses
  ASSERT_TRUE(waitFor([&] { return spoken().size() == 2; }));
  EXPECT_EQ(services.announcer.spoken.back().second, a11y::Priority::interrupt);
  // A prefix check: rfind from position 0 matches at the start or not at all. The reason after the
  // colon is the service's wording and is left open.
  EXPECT_EQ(spoken().back().rfind("Couldn't answer the request: ", 0), 0u);
  // A refused answer changes nothing, so the counts are not asked for again.
  EXPECT_EQ(recounts, 1);
}

TEST_F(NotificationsTest, DeletingLowersTheCountsAndMarkingAllReadClearsThem) {
  open();
  auto const total = view->counts.total;
  auto const unread = view->counts.unread;
  std::string const id = view->source.items[0].id;
  // Noted before the row goes, because the unread count may drop only if the deleted row was
  // unread.
  bool const wasUnread = !view->source.items[0].read_at;
  view->remove(id);
  ASSERT_TRUE(waitFor([&] { return view->find(id) == nullptr; }));
  EXPECT_EQ(requests("/notifications/"), std::vector<std::string>{"DELETE /notifications/" + id});
  EXPECT_EQ(view->counts.total, total - 1);
  EXPECT_EQ(view->counts.unread, unread - (wasUnread ? 1 : 0));
  EXPECT_EQ(spoken(), std::vector<std::string>{"Deleted"});
  view->markAllRead();
  ASSERT_TRUE(waitFor([&] { return spoken().size() == 2; }));
  EXPECT_EQ(spoken().back(), "All marked read");
  // Marking read takes nothing out of the list, so the total is lower just by the one deleted row.
  EXPECT_EQ(status(), "0 unread, " + std::to_string(total - 1) + " in all");
  EXPECT_EQ(view->list->window()->IsShown(), true);
  // The counts so far could be the view's own arithmetic. Loading again replaces them with the
  // service's, and the two have to match.
  view->reload();
  ASSERT_TRUE(waitFor([&] { return !view->loading; }));
  EXPECT_EQ(view->counts.unread, 0) << "the service agrees";
}

TEST_F(NotificationsTest, MarkReadChosenFromTheActionsSaysHowItWent) {
  open();
  auto runMarkRead = [this](std::size_t row) {
    // The actions are those of the selected row, so the selection has to be set before the menu is
    // made.
    view->list->selectRow(row);
    return choose(*view->actionsMenu(), "&Mark read");
  };
  // The size stands for "not found": the loop runs while the index still equals it and so stops at
  // the first unread row.
  std::size_t first = view->source.items.size();
  for (std::size_t i = 0; i < view->source.items.size() && first == view->source.items.size(); ++i)
    if (!view->source.items[i].read_at) first = i;
  ASSERT_LT(first, view->source.items.size()) << "no unread row";
  std::string const id = view->source.items[first].id;
  ASSERT_TRUE(runMarkRead(first));
  ASSERT_TRUE(waitFor([&] { return !spoken().empty(); }));
  EXPECT_EQ(spoken(), std::vector<std::string>{"Marked as read"});
  EXPECT_TRUE(view->find(id)->read_at.has_value());

  // The first row has been read by now, so the same scan finds another one.
  std::size_t second = view->source.items.size();
  for (std::size_t i = 0; i < view->source.items.size() && second == view->source.items.size(); ++i)
    if (!view->source.items[i].read_at) second = i;
  ASSERT_LT(second, view->source.items.size()) << "no second unread row";
  service.api.script("POST", "/notifications/" + view->source.items[second].id + "/read",
                     localservice::Reply::error(500, "INTERNAL", "The server stumbled"));
  ASSERT_TRUE(runMarkRead(second));
  ASSERT_TRUE(waitFor([&] { return spoken().size() == 2; }));
  EXPECT_EQ(spoken().back(), "Couldn't mark it read: The server stumbled");
  // A failed save must leave the row unread, as the service still has it.
  EXPECT_FALSE(view->source.items[second].read_at.has_value());
}

// The fixture's constructor signs in, so the sign-out has to come before open() makes the view.
TEST_F(NotificationsTest, SignedOutNothingIsAsked) {
  services.signOut();
  open();
  EXPECT_EQ(status(), "Sign in to see notifications. Use File, Sign in.");
  EXPECT_TRUE(requests("/notifications").empty());
}

}  // namespace
}  // namespace talvoro::ui
