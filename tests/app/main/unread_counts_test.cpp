// The unread counts in the window: the summary request, its labels, the
// realtime events that change them and the notices they bring.
#include "app/window/unread_counts.h"
#include "app/window/window_host.h"
#include "tests/app/main/main_frame_fixture.h"

namespace talvoro::app {
namespace {

using namespace std::chrono_literals;
using testing::MainFrameTest;

TEST_F(MainFrameTest, SummaryCountsLabelTheTabsAndFollowTheSignInState) {
  // The numbers differ so that most labels name their source: the Messages tab must later read 3,
  // which is the 2 unread messages plus the 1 group invitation, while follow requests go to a menu
  // item instead of a tab.
  api.setSummary({.activeHangouts = 2, .unreadNotifications = 1, .unreadMessages = 2, .pendingGroupInvitations = 1,
                  .pendingFollowRequests = 4});
  open();
  advance(40ms);
  // Signed out: only the live hangouts are taken.
  ASSERT_TRUE(settleUntil([&] { return tabText(MainFrame::Tab::Hangouts) == "Hangouts (2)"; }));
  EXPECT_EQ(tabText(MainFrame::Tab::Messages), "Messages");

  // Signing in brings a fresh summary after another 40 ms step, this time with the personal counts
  // taken as well.
  services.signIn("u-ann");
  settle();
  advance(40ms);
  ASSERT_TRUE(settleUntil([&] { return tabText(MainFrame::Tab::Messages) == "Messages (3)"; }));
  EXPECT_EQ(tabText(MainFrame::Tab::Notifications), "Notifications (1)");
  EXPECT_EQ(frame->GetMenuBar()->GetLabel(command::followRequests), "&Follow requests (4)");
  EXPECT_EQ(frame->status().field(0), "Signed in as a@b.c");

  // Signing out mid-request: the answer's personal counts are dropped.
  localservice::Reply slow = localservice::Reply::json(
      200, R"({"success":true,"data":{"active_hangouts":5,"role":"user","unread_notifications":9}})");
  // The delay keeps the answer on its way while the test signs out below.
  slow.delay = 300ms;
  slow.times = 1;
  api.script("GET", "/summary", slow);
  // The order matters: the request must leave while the user is signed in, so that its answer
  // arrives for someone who no longer is.
  frame->counts().refresh();
  services.signOut();
  settle();
  // The label drops its number at sign-out, without waiting for the slow answer.
  EXPECT_EQ(tabText(MainFrame::Tab::Notifications), "Notifications");
  // Hangouts turning from 2 to 5 proves that the slow answer has arrived and was read, so the
  // missing 9 in the next check means it was dropped, not that it is still to come.
  ASSERT_TRUE(settleUntil([&] { return tabText(MainFrame::Tab::Hangouts) == "Hangouts (5)"; }));
  EXPECT_EQ(tabText(MainFrame::Tab::Notifications), "Notifications");
  EXPECT_EQ(frame->GetMenuBar()->GetLabel(command::followRequests), "&Follow requests");
}

TEST_F(MainFrameTest, RealtimeEventsSoundCountSpeakAndNotice) {
  open();
  advance(40ms);
  ASSERT_TRUE(settleUntil([&] { return requestsTo("/summary") == 1; }));
  auto const before = requestsTo("/summary");
  quiet();
  // An event without a delta counts as one, so this and the next give 1 + 3 = 4.
  services.realtime->events.emit(realtime::Event{"notification.new", nlohmann::json::object()});
  services.realtime->events.emit(realtime::Event{"notification.new", {{"delta", 3}}});
  EXPECT_EQ(frame->counts().notifications(), 4);
  EXPECT_EQ(tabText(MainFrame::Tab::Notifications), "Notifications (4)");
  services.realtime->events.emit(realtime::Event{"notification.read", nlohmann::json::object()});
  EXPECT_EQ(frame->counts().notifications(), 3);
  // A malformed delta reads its default instead of ending the program.
  services.realtime->events.emit(realtime::Event{"notification.new", {{"delta", "lots"}}});
  EXPECT_EQ(frame->counts().notifications(), 4);
  // Those that follow the first so soon are told together when the window closes.
  EXPECT_EQ(said(), std::vector<std::string>{"New notification"});
  advance(kNoticeWindow - 1ms);
  EXPECT_EQ(said().size(), 1u);
  advance(1ms);
  // The merged sentence counts events, not their deltas: the one with delta 3 and the malformed
  // one make 2, although they added 4 to the tab.
  EXPECT_EQ(said(), (std::vector<std::string>{"New notification", "2 new notifications"}));
  ASSERT_TRUE(settleUntil([&] { return requestsTo("/summary") == before + 1; }));
  // Going past another whole window shows that no second request was merely waiting its turn.
  advance(kNoticeWindow + 50ms);
  ASSERT_TRUE(settleIdle());
  EXPECT_EQ(requestsTo("/summary"), before + 1);  // the whole burst asked once

  // In the background a message becomes one desktop notice; with notices off nothing.
  activeWindow = false;
  quiet();
  services.realtime->events.emit(realtime::Event{"message.new", {{"delta", 1}, {"conversation_id", 7}}});
  services.realtime->events.emit(realtime::Event{"message.new", {{"delta", 0}}});
  EXPECT_EQ(notices, std::vector<std::string>{"New message"});
  config->Write("/Announcements/DesktopNotifications", false);
  // The conversation id is text here where the earlier event had a number, and the event must
  // still be taken quietly.
  services.realtime->events.emit(realtime::Event{"message.new", {{"delta", 2}, {"conversation_id", "x"}}});
  advance(kNoticeWindow + 50ms);
  EXPECT_EQ(notices.size(), 1u);
  // With desktop notices off, the background message is not spoken instead.
  EXPECT_TRUE(said().empty());

  // A game turn fetches the game list once per unknown key; turns that
  // follow soon are told together.
  activeWindow = true;
  services.realtime->events.emit(realtime::Event{"game.turn", {{"table_id", "t1"}, {"game_key", "chess"}}});
  // The first turn is spoken after the game list has been asked for, so this waits for the
  // sentence rather than checking at once.
  ASSERT_TRUE(settleUntil([&] { return !said().empty(); }));
  services.realtime->events.emit(realtime::Event{"game.turn", {{"table_id", "t1"}, {"game_key", "chess"}}});
  services.realtime->events.emit(realtime::Event{"game.turn", {{"table_id", "t2"}, {"game_key", "nope"}}});
  ASSERT_TRUE(settleUntil([&] { return requestsTo("/games") == 2; }));
  ASSERT_TRUE(settleIdle());  // the second list's answer
  // The clock has not moved since the first turn was told, so the two later ones are still held.
  EXPECT_EQ(said().size(), 1u);
  advance(kNoticeWindow);
  EXPECT_EQ(said(), (std::vector<std::string>{"It's your turn in Chess.", "It's your turn in 2 games."}));
  EXPECT_EQ(requestsTo("/games"), 2u);  // chess once, the unknown key once
}

// A server that floods events gets a few merged sentences and one request.
TEST_F(MainFrameTest, FloodsOfEventsAreToldMergedAndAskOnce) {
  open();
  advance(40ms);
  ASSERT_TRUE(settleUntil([&] { return requestsTo("/summary") == 1; }));
  quiet();
  auto emit = [&](int times, std::string const& type, nlohmann::json const& data) {
    for (int i = 0; i < times; ++i) services.realtime->events.emit(realtime::Event{type, data});
  };
  // The clock stands still during the loop, so the whole flood falls into one notice window: one
  // event is told at once and the other 9999 together, while the count still takes in each of
  // them.
  emit(10000, "notification.new", nlohmann::json::object());
  EXPECT_EQ(frame->counts().notifications(), 10000);
  EXPECT_EQ(said(), std::vector<std::string>{"New notification"});
  advance(kNoticeWindow);
  ASSERT_EQ(said().size(), 2u);
  EXPECT_EQ(said().back(), "9999 new notifications");

  activeWindow = false;
  emit(10000, "message.new", {{"delta", 1}, {"conversation_id", 7}});
  EXPECT_EQ(notices.size(), 1u);
  advance(kNoticeWindow);
  EXPECT_EQ(notices, (std::vector<std::string>{"New message", "9999 new messages"}));

  activeWindow = true;
  quiet();
  // The loop runs through before an answer can be handled, so 2000 turns with the same unknown key
  // must share one request.
  emit(2000, "game.turn", {{"table_id", "t1"}, {"game_key", "chess"}});
  ASSERT_TRUE(settleUntil([&] { return !said().empty(); }));
  advance(kNoticeWindow);
  // The held turns are all for table t1, so the merged sentence names the game again; in the test
  // above, turns at two tables gave a number of games.
  EXPECT_EQ(said(), (std::vector<std::string>{"It's your turn in Chess.", "It's your turn in Chess."}));
  EXPECT_EQ(requestsTo("/games"), 1u);

  // Three more windows with no new events show that nothing was left queued to be told later.
  advance(3 * kNoticeWindow);
  ASSERT_TRUE(settleIdle());
  EXPECT_EQ(said().size(), 2u);
  EXPECT_EQ(notices.size(), 2u);
}

TEST_F(MainFrameTest, HangoutEventsAskForCountsOnceAfterTheLast) {
  open();
  advance(40ms);
  ASSERT_TRUE(settleUntil([&] { return requestsTo("/summary") == 1; }));
  services.realtime->events.emit(realtime::Event{"hangout.new", nlohmann::json::object()});
  advance(60ms);
  services.realtime->events.emit(realtime::Event{"hangout.closed", nlohmann::json::object()});
  // The request is due 160 ms after the last event. This stops at 159 ms, which is 219 ms after
  // the first event, so a timer still running from that one would have asked already.
  advance(119ms + 40ms);
  settle();
  EXPECT_EQ(requestsTo("/summary"), 1u);  // the timer restarted
  advance(1ms);
  ASSERT_TRUE(settleUntil([&] { return requestsTo("/summary") == 2; }));
  advance(1s);
  settle();
  EXPECT_EQ(requestsTo("/summary"), 2u);
}

// The counts on their own, over a window that records what it is told.
class CountsWindow : public WindowHost {
 public:
  using Tab = WindowTab;

  void say(std::string const& text, bool) override { spoken.push_back(text); }
  bool active() const override { return true; }
  bool signedIn() const override { return true; }
  void notify(std::string const&) override {}
  bool confirm(kit::ConfirmOptions const&) override { return false; }
  Tab currentTab() const override { return Tab::Home; }
  kit::ViewStack* stackOf(Tab) const override { return nullptr; }
  void selectTab(Tab) override {}
  void resetTab(Tab) override {}
  // Tab and menu labels share one list, so a test can check their order as well as their text.
  void setTabText(Tab, std::string const& text) override { labels.push_back(text); }
  void setMenuLabel(int, std::string const& label) override { labels.push_back(label); }
  void statusChanged() override {}
  ComposeWindow* compose() const override { return nullptr; }
  void closeNow() override {}

  std::vector<std::string> labels;
  std::vector<std::string> spoken;
};

TEST_F(MainFrameTest, ASummaryAnswerReachesOnlyCountsThatStillExist) {
  localservice::Reply slow = localservice::Reply::json(
      200, R"({"success":true,"data":{"active_hangouts":1,"role":"user","unread_notifications":2,)"
           R"("unread_messages":3,"pending_follow_requests":4}})");
  slow.delay = 150ms;
  api.script("GET", "/summary", slow);
  // The first round shows that this answer does set labels, which gives the empty lists of the
  // second round their meaning.
  for (bool gone : {false, true}) {
    // Declared before the counts, the window is destroyed after them, as they work on it by
    // reference.
    CountsWindow window;
    auto counts = std::make_unique<UnreadCounts>(context, window, CountsTiming{});
    std::vector<std::int64_t> live;
    auto const liveConnection = counts->liveHangoutsChanged.connect([&](std::int64_t n) { live.push_back(n); });
    counts->refresh();
    // The counts go while the answer is still 150 ms away, so it comes back to an object that no
    // longer exists.
    if (gone) counts.reset();
    // Waiting until idle lets the late answer arrive; without it the empty lists would prove
    // nothing.
    ASSERT_TRUE(settleIdle());
    if (gone) {
      EXPECT_TRUE(window.labels.empty());
      EXPECT_TRUE(live.empty());
      continue;
    }
    // The answer has no group invitations, so Messages shows the 3 unread messages alone. The
    // hangout count sets no label here and goes out through the signal.
    EXPECT_EQ(window.labels, (std::vector<std::string>{"Notifications (2)", "Messages (3)", "&Follow requests (4)"}));
    EXPECT_EQ(live, std::vector<std::int64_t>{1});
    EXPECT_EQ(counts->notifications(), 2);
  }
}

}  // namespace
}  // namespace talvoro::app
