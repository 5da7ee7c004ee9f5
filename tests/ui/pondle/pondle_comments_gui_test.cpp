// A pondle's page holds its comment thread: opened from a bare reference in
// people mode, the thread lists the newest page with the newest comment
// selected, a screen reader finds it by its name, and a comment arriving on
// the realtime channel is listed and spoken.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "tests/support/atspi_probe.h"
#include "tests/support/view_fixture.h"
#include "tools/localservice/routes_comments.h"
#include "ui/comments/comments_view.h"
#include "ui/notifications/notifications_view.h"
#include "ui/pondle/pondle_view.h"
#include "ui/search/search_view.h"

namespace talvoro::ui {
namespace {

using localservice::CommentRoutes;
using namespace std::chrono_literals;
using nlohmann::json;

// Signs in against a local service started with its people option on. Both helpers read the
// service's request log, where a status of 0 stands for a request that has no answer yet.
class PondleThreadTest : public talvoro::testing::ViewTest {
 protected:
  PondleThreadTest() : ViewTest(people()) { signIn(); }

  static localservice::LocalService::Options people() {
    localservice::LocalService::Options options;
    options.people = true;
    return options;
  }

  // Every request sent so far that was not answered with success.
  std::string failures() const {
    // A waiting request has status 0 and so is listed here too. Compare the result with "" only
    // once answered() holds, or a slow answer reads as a failure.
    std::ostringstream out;
    for (auto const& r : service.api.requests())
      if (r.status < 200 || r.status >= 300) out << r.status << ' ' << r.method << ' ' << r.target << '\n';
    return out.str();
  }
  // True for an empty log as well, so it shows that nothing is pending, not that something was
  // sent.
  bool answered() const {
    auto const all = service.api.requests();
    return std::all_of(all.begin(), all.end(), [](auto const& r) { return r.status != 0; });
  }
};

TEST_F(PondleThreadTest, ThePageListsHearsAndShowsItsThread) {
  // The event published further down travels over this channel, so the test stops here when it
  // isn't up.
  ASSERT_TRUE(realtimeUp());
  // With only the public_id set, the page has to fetch everything it shows.
  sdk::models::Pondle bare;
  bare.public_id = CommentRoutes::kBusyPondle;
  auto* page = push(new PondleView(stack, context, bare));
  ASSERT_NE(page->comments, nullptr);
  CommentsView& thread = *page->comments;
  ASSERT_TRUE(pumpUntil([&] { return thread.source.items.size() == 50; }));
  // Comments are stored oldest first, so the newest of 50 is row 49.
  ASSERT_EQ(thread.list->selectedRow(), 49u);  // the newest comment

  // The expected row text comes from the source itself, so the probe is held to the list's own
  // wording and not to a fixed string.
  auto const read = talvoro::testing::runProbe(
      {"Comments", "50", thread.source.rowText(49).ToStdString(wxConvUTF8)}, [&] { settle(10ms); });
  EXPECT_EQ(read.status, 0) << read.output;

  // Someone's comment arrives: the thread fetches the newest and speaks it.
  json const comment{
      {"public_id", "c-sam-new"},
      {"pondle_public_id", CommentRoutes::kBusyPondle},
      {"author", {{"id", "u-sam"}, {"username", "sam"}, {"full_name", "Sam"}, {"created_at", "2026-11-01T09:00:00Z"}}},
      {"content", {{"type", "text"}, {"text", "hi"}}},
      {"created_at", "2026-12-17T10:00:00Z"},
      {"is_edited", false},
      {"reaction_counts", json::object()},
      {"reply_count", 0}};
  // The reply has to be scripted before the event goes out, because the thread asks for it as soon
  // as it hears of the comment.
  service.api.script("GET", std::string("/pondles/") + CommentRoutes::kBusyPondle + "/comments",
                     localservice::Reply::json(200, json{{"success", true},
                                                         {"data", {{"items", {comment}}, {"has_more", true}}}}
                                                        .dump()));
  // The event names the pondle but carries no comment; the author and text that are spoken come
  // from the GET scripted above.
  publish({{"type", "comment.new"}, {"pondle_public_id", CommentRoutes::kBusyPondle}});
  // The reply holds one comment, so 50 + 1 = 51 shows that it was merged into the list and did not
  // replace it.
  ASSERT_TRUE(pumpUntil([&] { return thread.source.items.size() == 51; }));
  EXPECT_EQ(thread.source.items.back().public_id, "c-sam-new");
  EXPECT_TRUE(saidText("Sam commented: hi"));
}

// What a new user does with comments, search and notifications in people
// mode is all answered by the local service.
TEST_F(PondleThreadTest, EveryRequestOfCommentsSearchAndNotificationsIsAnswered) {
  sdk::models::Pondle bare;
  bare.public_id = CommentRoutes::kBusyPondle;
  auto* page = push(new PondleView(stack, context, bare));
  CommentsView& thread = *page->comments;
  ASSERT_TRUE(pumpUntil([&] { return thread.source.items.size() == 50; }));
  // Row 0 is the oldest comment listed. Activating it fetches the 50 before it, so the list grows
  // from 50 to 100.
  thread.list->selectRow(0);
  thread.list->onSelect(0);  // the older page
  ASSERT_TRUE(pumpUntil([&] { return thread.source.items.size() == 100; }));
  thread.composer->textboxes["composer"]->SetValue("Lovely walk");
  thread.composer->send();
  ASSERT_TRUE(pumpUntil([&] { return saidText("Comment posted"); }));
  // A copy, because the list changes below while this id is still needed for the deletion.
  Comment const mine = thread.source.items.back();
  thread.composer->startReply(mine);
  thread.composer->textboxes["composer"]->SetValue("And the rain");
  thread.composer->send();
  // 100 loaded comments, the user's own and the reply to it.
  ASSERT_TRUE(pumpUntil([&] { return thread.source.items.size() == 102; }));
  thread.remove(mine.public_id);
  ASSERT_TRUE(pumpUntil([&] { return saidText("Comment deleted"); }));

  auto* search = push(new SearchView(stack, context));
  // ChangeValue sends no text event, unlike SetValue, so the explicit search() calls below start
  // the searches.
  search->textboxes["query"]->ChangeValue("a");
  for (int scope = 0; scope < 3; ++scope) {
    search->choices["scope"]->SetSelection(scope);
    search->showScope();
    search->search(false);
    // Each scope's search has to finish before the next one begins, as they share one loading
    // flag.
    ASSERT_TRUE(pumpUntil([&] { return !search->loading; }));
  }
  EXPECT_GT(search->bubbleSource.rowCount(), 0u);

  auto* notifications = push(new NotificationsView(stack, context));
  ASSERT_TRUE(pumpUntil([&] { return !notifications->loading && !notifications->source.items.empty(); }));
  // A copy, since accepting, opening and removing act on the view's own list while this loop runs.
  auto const items = notifications->source.items;
  std::set<std::string> kinds;
  for (auto const& item : items) {
    if (item.type == "follow_request_received") {
      notifications->answerFollowRequest(item.id, item.target.id, true);
      ASSERT_TRUE(pumpUntil([&] { return saidText("Request accepted"); }));
    }
    // The insert fails for a kind already seen. Follow requests are handled above this line, so
    // each of them is accepted even though only the first is opened.
    if (!kinds.insert(item.type).second) continue;
    notifications->open(item.id);  // opens what it is about, once per kind
    ASSERT_TRUE(pumpUntil([&] { return answered(); }));
  }
  for (char const* kind : {"follow_request_received", "pondle_comment", "comment_reply", "new_follower"})
    EXPECT_EQ(kinds.count(kind), 1u) << kind;
  notifications->remove(items.back().id);
  notifications->markAllRead();
  ASSERT_TRUE(pumpUntil([&] { return saidText("All marked read"); }));
  // Gives late follow-up requests time to be sent; answered() alone would hold in the gap before
  // them.
  settle(200ms);
  ASSERT_TRUE(pumpUntil([&] { return answered(); }));
  EXPECT_EQ(failures(), "");
  EXPECT_EQ(requestsOnPath("GET", "/profiles/n-sam"), 1u) << "a notification opened its person's page";
  EXPECT_EQ(requestsOnPath("POST", "/follows/requests/u-fan-60/accept"), 1u);
  EXPECT_EQ(requestsOnPath("POST", "/notifications/read-all"), 1u);
}

}  // namespace
}  // namespace talvoro::ui
