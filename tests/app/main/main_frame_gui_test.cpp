// The main window's wiring: what it builds, says, asks and sends.
#include "tests/app/main/main_frame_fixture.h"
#include "tests/hangout/test_peer.h"

namespace talvoro::app {
namespace {

using namespace std::chrono_literals;
using testing::FakeCompose;
using testing::MainFrameTest;

TEST_F(MainFrameTest, BuildsHomeOnlyAndLendsItsActionsToTheContextWhileItLives) {
  open();
  EXPECT_TRUE(frame->page(MainFrame::Tab::Home)->built());
  EXPECT_FALSE(frame->page(MainFrame::Tab::Messages)->built());
  EXPECT_FALSE(frame->page(MainFrame::Tab::Hangouts)->built());
  EXPECT_FALSE(frame->page(MainFrame::Tab::Notifications)->built());
  EXPECT_EQ(context.stack, frame->page(MainFrame::Tab::Home)->stack);
  EXPECT_NE(context.hotkeys, nullptr);
  EXPECT_EQ(frame->statusField(0), "Signed out");
  EXPECT_FALSE(frame->player()->IsShown());  // nothing is playing

  // The first counts leave one short period after start; a burst of asks is one more request.
  ASSERT_TRUE(settleUntil([&] { return requestsTo("/summary") == 1; }));
  for (int i = 0; i < 10; ++i) context.refreshCounts();
  settle(150ms);
  EXPECT_EQ(requestsTo("/summary"), 2u);

  frame->selectTab(MainFrame::Tab::Notifications);
  settle();
  EXPECT_TRUE(frame->page(MainFrame::Tab::Notifications)->built());
  EXPECT_EQ(context.stack, frame->page(MainFrame::Tab::Notifications)->stack);

  close();
  EXPECT_EQ(context.hotkeys, nullptr);
  EXPECT_EQ(context.stack, nullptr);
  context.refreshCounts();  // does nothing once the window is gone
  context.compose("b-1");
}

TEST_F(MainFrameTest, StoredSpeedIsSnappedAppliedAndCheckedWithoutASound) {
  struct Case {
    double stored;
    float applied;
    int item;
  } const cases[] = {{1.1, 1.0f, 6030}, {5.0, 2.0f, 6034}, {0.625, 0.5f, 6028}};
  for (auto const& c : cases) {
    config->Write("/Player/Speed", c.stored);
    open();
    EXPECT_FLOAT_EQ(services.player->speed(), c.applied) << c.stored;
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(c.item)) << c.stored;
    EXPECT_FLOAT_EQ(static_cast<float>(config->ReadDouble("/Player/Speed", 0)), c.applied);
    EXPECT_TRUE(said().empty());
    close();
  }
}

TEST_F(MainFrameTest, CommandsRefuseWithWhatToDoInstead) {
  open();
  quiet();
  struct Case {
    int id;
    char const* spoken;
  } const cases[] = {
      {command::profile, "Sign in to see your profile. Use File, Sign in."},
      {command::bookmarks, "Sign in to see your bookmarks. Use File, Sign in."},
      {command::playlists, "Sign in to see your playlists. Use File, Sign in."},
      {command::games, "Sign in to play games. Use File, Sign in."},
      {command::followRequests, "Sign in to see your follow requests. Use File, Sign in."},
      {command::newPondle, "Sign in to post a pondle"},
      {command::back, "Nothing to go back to"},
      {command::reverseOrder, "No list of pondles here"},
      {command::playPause, "Nothing playing. Press Space on a pondle to play it."},
      {command::skipBack, "Nothing playing. Press Space on a pondle to play it."},
      {command::stop, "Nothing playing"},
      {command::nextInQueue, "End of the queue"},
      {command::previousInQueue, "Start of the queue"},
      {command::mute, "You're not in a hangout"},
      {command::hand, "You're not in a hangout"},
      {command::whoIsSpeaking, "You're not in a hangout"},
      {command::mixer, "You're not in a hangout"},
      {command::extraSources, "You're not in a hangout"},
      {command::startGame, "You're not in a hangout"},
      {command::gameTable, "You're not in a hangout"},
      {command::leaveHangout, "You're not in a hangout"},
      {command::editHangout, "You're not in a hangout"},
      {command::endHangout, "You're not in a hangout"},
      // The hangout list is not in this build: the tab comes forward and says so.
      {command::newHangout, "Not available in this build yet."},
      {command::back, "Nothing to go back to"},
      {command::report, "Not available in this build yet."},
      {command::search, "Not available in this build yet."},
      {command::checkUpdates, "This copy of Talvoro doesn't update itself. Copies installed from a release do."},
  };
  for (auto const& c : cases) {
    quiet();
    command(c.id);
    EXPECT_EQ(said(), std::vector<std::string>{c.spoken}) << c.id;
  }
  EXPECT_EQ(frame->currentTab(), MainFrame::Tab::Hangouts) << "New hangout brings the tab forward";
  EXPECT_TRUE(questions.empty()) << "leaving or ending a hangout one is not in asks nothing";
  // Chosen from the menu or by their keys, the hangout's own commands can
  // tell that one is not in a hangout: none of them is greyed out.
  for (int id : {command::editHangout, command::leaveHangout, command::endHangout})
    EXPECT_TRUE(enabled(id)) << id;
}

TEST_F(MainFrameTest, APondleThatCouldNotPlayIsDescribedSoAndHasNothingToSkip) {
  api.script("GET", "/pondles/p-9/audio",
             localservice::Reply::json(200, R"({"success":true,"data":{"signedUrl":"http://127.0.0.1:9/p-9.mp3",)"
                                            R"("variant":"original"}})"));
  open();
  services.playback->play(annsPondle("p-9", "Lost tape"));
  ASSERT_TRUE(settleUntil([&] { return services.player->snapshot().state == audio::ContentPlayer::State::Failed; }));
  quiet();
  command(command::whatsPlaying);
  command(command::skipForward);
  command(command::skipBack);
  EXPECT_EQ(said(), (std::vector<std::string>{"Ann Lee: Lost tape, 0:00, couldn't play",
                                              "Nothing playing. Press Space on a pondle to play it.",
                                              "Nothing playing. Press Space on a pondle to play it."}));
}

TEST_F(MainFrameTest, VolumeAndSpeedStepsStopAtTheirEnds) {
  open();
  services.player->setVolume(0.95f);
  quiet();
  command(command::volumeUp);
  command(command::volumeUp);
  services.player->setVolume(0.05f);
  command(command::volumeDown);
  command(command::faster);
  for (int i = 0; i < 6; ++i) command(command::faster);
  EXPECT_EQ(said(), (std::vector<std::string>{"Volume 100%", "Volume 100%", "Volume 0%", "Playback speed 1.25\u00d7",
                                              "Playback speed 1.5\u00d7", "Playback speed 1.75\u00d7",
                                              "Playback speed 2\u00d7", "Playback speed 2\u00d7",
                                              "Playback speed 2\u00d7", "Playback speed 2\u00d7"}));
  EXPECT_TRUE(frame->GetMenuBar()->IsChecked(command::lastSpeed));
}

TEST_F(MainFrameTest, SpatialAudioAndHangoutVolumeChangeOutsideAHangoutAndAreStored) {
  open();
  quiet();
  command(command::spatial);
  command(command::hangoutVolumeDown);
  EXPECT_EQ(said(), (std::vector<std::string>{
                        "Spatial audio on. Each speaker has their own place around you. Headphones recommended.",
                        "Hangout volume 90%"}));
  EXPECT_TRUE(config->ReadBool("/Hangouts/Spatial", false));
  EXPECT_NEAR(config->ReadDouble("/Hangouts/Volume", 0), 0.9, 1e-6);
}

TEST_F(MainFrameTest, SummaryCountsLabelTheTabsAndFollowTheSignInState) {
  api.setSummary({.activeHangouts = 2, .unreadNotifications = 1, .unreadMessages = 2, .pendingGroupInvitations = 1,
                  .pendingFollowRequests = 4});
  open();
  // Signed out: only the live hangouts are taken.
  ASSERT_TRUE(settleUntil([&] { return tabText(MainFrame::Tab::Hangouts) == "Hangouts (2)"; }));
  EXPECT_EQ(tabText(MainFrame::Tab::Messages), "Messages");

  services.signIn("u-ann");
  settle();
  ASSERT_TRUE(settleUntil([&] { return tabText(MainFrame::Tab::Messages) == "Messages (3)"; }));
  EXPECT_EQ(tabText(MainFrame::Tab::Notifications), "Notifications (1)");
  EXPECT_EQ(frame->GetMenuBar()->GetLabel(command::followRequests), "&Follow requests (4)");
  EXPECT_EQ(frame->statusField(0), "Signed in as a@b.c");

  // Signing out mid-request: the answer's personal counts are dropped.
  localservice::Reply slow = localservice::Reply::json(
      200, R"({"success":true,"data":{"active_hangouts":5,"role":"user","unread_notifications":9}})");
  slow.delay = 300ms;
  slow.times = 1;
  api.script("GET", "/summary", slow);
  frame->refreshCounts();
  services.signOut();
  settle();
  EXPECT_EQ(tabText(MainFrame::Tab::Notifications), "Notifications");
  ASSERT_TRUE(settleUntil([&] { return tabText(MainFrame::Tab::Hangouts) == "Hangouts (5)"; }));
  EXPECT_EQ(tabText(MainFrame::Tab::Notifications), "Notifications");
  EXPECT_EQ(frame->GetMenuBar()->GetLabel(command::followRequests), "&Follow requests");
}

TEST_F(MainFrameTest, RealtimeEventsSoundCountSpeakAndNotice) {
  open();
  settle(100ms);
  auto const before = requestsTo("/summary");
  quiet();
  services.realtime->events.emit(realtime::Event{"notification.new", nlohmann::json::object()});
  services.realtime->events.emit(realtime::Event{"notification.new", {{"delta", 3}}});
  EXPECT_EQ(frame->unreadNotificationCount(), 4);
  EXPECT_EQ(tabText(MainFrame::Tab::Notifications), "Notifications (4)");
  services.realtime->events.emit(realtime::Event{"notification.read", nlohmann::json::object()});
  EXPECT_EQ(frame->unreadNotificationCount(), 3);
  // A malformed delta reads its default instead of ending the program.
  services.realtime->events.emit(realtime::Event{"notification.new", {{"delta", "lots"}}});
  EXPECT_EQ(frame->unreadNotificationCount(), 4);
  // Those that follow the first so soon are told together when the window closes.
  EXPECT_EQ(said(), std::vector<std::string>{"New notification"});
  ASSERT_TRUE(settleUntil([&] { return said().size() == 2; }));
  EXPECT_EQ(said(), (std::vector<std::string>{"New notification", "2 new notifications"}));
  EXPECT_EQ(requestsTo("/summary"), before + 1);  // the whole burst asked once
  settle(kNoticeWindow + 50ms);

  // In the background a message becomes one desktop notice; with notices off nothing.
  activeWindow = false;
  quiet();
  services.realtime->events.emit(realtime::Event{"message.new", {{"delta", 1}, {"conversation_id", 7}}});
  services.realtime->events.emit(realtime::Event{"message.new", {{"delta", 0}}});
  EXPECT_EQ(notices, std::vector<std::string>{"New message"});
  config->Write("/Announcements/DesktopNotifications", false);
  services.realtime->events.emit(realtime::Event{"message.new", {{"delta", 2}, {"conversation_id", "x"}}});
  settle(kNoticeWindow + 50ms);
  EXPECT_EQ(notices.size(), 1u);
  EXPECT_TRUE(said().empty());

  // A game turn fetches the game list once per unknown key; turns that
  // follow soon are told together.
  activeWindow = true;
  services.realtime->events.emit(realtime::Event{"game.turn", {{"table_id", "t1"}, {"game_key", "chess"}}});
  ASSERT_TRUE(settleUntil([&] { return !said().empty(); }));
  services.realtime->events.emit(realtime::Event{"game.turn", {{"table_id", "t1"}, {"game_key", "chess"}}});
  services.realtime->events.emit(realtime::Event{"game.turn", {{"table_id", "t2"}, {"game_key", "nope"}}});
  ASSERT_TRUE(settleUntil([&] { return said().size() == 2; }));
  EXPECT_EQ(said(), (std::vector<std::string>{"It's your turn in Chess.", "It's your turn in 2 games."}));
  EXPECT_EQ(requestsTo("/games"), 2u);  // chess once, the unknown key once
}

// A server that floods events gets a few merged sentences and one request.
TEST_F(MainFrameTest, FloodsOfEventsAreToldMergedAndAskOnce) {
  open();
  settle(100ms);
  quiet();
  auto emit = [&](int times, std::string const& type, nlohmann::json const& data) {
    for (int i = 0; i < times; ++i) services.realtime->events.emit(realtime::Event{type, data});
  };
  emit(10000, "notification.new", nlohmann::json::object());
  EXPECT_EQ(frame->unreadNotificationCount(), 10000);
  EXPECT_EQ(said(), std::vector<std::string>{"New notification"});
  ASSERT_TRUE(settleUntil([&] { return said().size() == 2; }));
  EXPECT_EQ(said().back(), "9999 new notifications");

  activeWindow = false;
  emit(10000, "message.new", {{"delta", 1}, {"conversation_id", 7}});
  ASSERT_TRUE(settleUntil([&] { return notices.size() == 2; }));
  EXPECT_EQ(notices, (std::vector<std::string>{"New message", "9999 new messages"}));

  activeWindow = true;
  quiet();
  emit(2000, "game.turn", {{"table_id", "t1"}, {"game_key", "chess"}});
  ASSERT_TRUE(settleUntil([&] { return said().size() == 2; }));
  EXPECT_EQ(said(), (std::vector<std::string>{"It's your turn in Chess.", "It's your turn in Chess."}));
  EXPECT_EQ(requestsTo("/games"), 1u);

  settle(3 * kNoticeWindow);
  EXPECT_EQ(said().size(), 2u);
  EXPECT_EQ(notices.size(), 2u);
}

TEST_F(MainFrameTest, HangoutEventsAskForCountsOnceAfterTheLast) {
  open();
  settle(100ms);
  auto const before = requestsTo("/summary");
  services.realtime->events.emit(realtime::Event{"hangout.new", nlohmann::json::object()});
  settle(60ms);
  services.realtime->events.emit(realtime::Event{"hangout.closed", nlohmann::json::object()});
  settle(100ms);
  EXPECT_EQ(requestsTo("/summary"), before);  // the timer restarted
  ASSERT_TRUE(settleUntil([&] { return requestsTo("/summary") == before + 1; }));
  settle(200ms);
  EXPECT_EQ(requestsTo("/summary"), before + 1);
}

TEST_F(MainFrameTest, LiveUpdatesFieldFollowsTheConnection) {
  open();
  auto state = [&](realtime::ConnectionState s) { services.realtime->stateChanged.emit(s); };
  state(realtime::ConnectionState::connecting);
  EXPECT_EQ(frame->statusField(2), "");
  state(realtime::ConnectionState::connected);
  EXPECT_EQ(frame->statusField(2), "Live updates on");
  state(realtime::ConnectionState::connecting);
  EXPECT_EQ(frame->statusField(2), wxString::FromUTF8("Live updates reconnecting\u2026"));
  state(realtime::ConnectionState::disconnected);
  EXPECT_EQ(frame->statusField(2), "");  // signed out
}

TEST_F(MainFrameTest, ClosingHidesAndSpeaksAndExitWaitsForTheComposeWindowAndDialogs) {
  std::unique_ptr<FakeCompose> owned;
  FakeCompose* compose = nullptr;
  views().compose = [&](wxWindow* parent, AppContext&) {
    owned = std::make_unique<FakeCompose>(parent);
    return compose = owned.get();
  };
  open();
  services.signIn("u-ann");
  settle();
  command(command::newPondle);
  settle();  // mapped: a window hidden before it is mapped shows itself when the map arrives
  ASSERT_NE(compose, nullptr);
  EXPECT_EQ(compose->forwarded, 1);
  context.compose("b-9");
  EXPECT_EQ(compose->bubble, "b-9");
  EXPECT_EQ(compose->forwarded, 2);

  // The close box only hides: without a window manager the X server ignores
  // the iconizing itself, so what is checked is the rest of it.
  quiet();
  frame->Close(false);
  settle();
  EXPECT_FALSE(frame->quitting);
  EXPECT_FALSE(compose->frame->IsShown());
  EXPECT_EQ(said(), std::vector<std::string>{"Talvoro is still running. Alt+Tab brings it back."});
  frame->showFromTray();
  EXPECT_TRUE(compose->frame->IsShown());

  // While a modal dialog holds the window, closing and Exit are refused.
  frame->Disable();
  quiet();
  frame->Close(false);
  command(command::exit);
  EXPECT_EQ(said(), (std::vector<std::string>{"Close the dialog first", "Close the dialog first"}));
  EXPECT_FALSE(frame->quitting);
  frame->Enable();

  compose->agree = false;
  command(command::exit);
  settle();
  EXPECT_FALSE(frame->quitting);
  EXPECT_TRUE(frame->IsShown());
}

TEST_F(MainFrameTest, SigningOutCleansUpAndRebuildsOnlyTheTabsThatWereBuilt) {
  std::unique_ptr<FakeCompose> owned;
  FakeCompose* compose = nullptr;
  views().compose = [&](wxWindow* parent, AppContext&) {
    owned = std::make_unique<FakeCompose>(parent);
    return compose = owned.get();
  };
  open();
  services.signIn("u-ann");
  settle();
  frame->selectTab(MainFrame::Tab::Messages);
  settle();
  kit::ViewPanel* messagesRoot = frame->page(MainFrame::Tab::Messages)->stack->current();
  command(command::newPondle);
  quiet();
  services.signOut();
  settle();
  EXPECT_TRUE(compose->discarded);
  EXPECT_EQ(frame->statusField(0), "Signed out");
  EXPECT_EQ(said(), std::vector<std::string>{"Signed out"});
  EXPECT_NE(frame->page(MainFrame::Tab::Messages)->stack->current(), messagesRoot);
  EXPECT_FALSE(frame->page(MainFrame::Tab::Hangouts)->built());
  EXPECT_FALSE(frame->page(MainFrame::Tab::Notifications)->built());
}

TEST_F(MainFrameTest, StartReportSetsTheUpdateFieldAndSpeaksALittleLater) {
  open();
  brixupdate::StartupReport report;
  report.pending = brixupdate::PreparedUpdate{"a1", "0.4.10", "0.5.0", false};
  report.outcome = brixupdate::Outcome{};
  quiet();
  frame->reportUpdateStart(report);
  EXPECT_EQ(frame->statusField(3), "Talvoro 0.5.0 is ready: Help, Check for updates restarts into it");
  EXPECT_TRUE(said().empty());
  ASSERT_TRUE(settleUntil([&] { return !said().empty(); }));
}

}  // namespace
}  // namespace talvoro::app

namespace talvoro::app {
namespace {

using testing::MainFrameTest;

TEST_F(MainFrameTest, HangoutControlsAskFirstAndTheLabelsFollowTheSession) {
  open();
  services.signIn("u-ann");
  settle();
  hangout::HangoutSessionTestPeer peer(*services.hangout);
  peer.setState(hangout::HangoutSession::State::Connected);
  peer.setHangout("h1", "Jazz");
  peer.setOwner("u-ann");
  peer.arrive("u-ann", "Ann");
  peer.setMicrophone(true, true);
  services.hangout->changed.emit();
  EXPECT_EQ(tabText(MainFrame::Tab::Hangouts), "Hangout: Jazz");
  EXPECT_EQ(frame->statusField(1), "In Jazz, muted");

  // The hangout one is in: only the tab comes forward.
  frame->joinHangout("h1", "Jazz");
  settle();
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(frame->tabs()->GetSelection(), static_cast<int>(MainFrame::Tab::Hangouts));

  // Another one, a leave and an end: each asks, and Cancel changes nothing.
  answer = false;
  frame->joinHangout("h2", "Rock");
  command(command::leaveHangout);
  command(command::endHangout);
  EXPECT_EQ(questions, (std::vector<std::string>{"Switch hangouts?", "Leave Jazz?", "End Hangout"}));
  EXPECT_EQ(services.hangout->id(), "h1");
  EXPECT_EQ(services.hangout->state(), hangout::HangoutSession::State::Connected);

  quiet();
  command(command::hand);
  EXPECT_EQ(said(), std::vector<std::string>{"You're on the stage"});
  command(command::newHangout);
  EXPECT_EQ(said().back(), "Leave this hangout first to start another");

  EXPECT_TRUE(enabled(command::endHangout));
  EXPECT_TRUE(enabled(command::leaveHangout));

  // A listener may not end it: the item is greyed out and nothing is asked.
  questions.clear();
  peer.person("u-ann").owner = false;
  EXPECT_FALSE(enabled(command::endHangout));
  EXPECT_FALSE(enabled(command::editHangout));
  EXPECT_TRUE(enabled(command::leaveHangout));
  command(command::endHangout);
  EXPECT_TRUE(questions.empty());
}

}  // namespace
}  // namespace talvoro::app

namespace talvoro::app {
namespace {

using testing::MainFrameTest;

TEST_F(MainFrameTest, PlayerBarShowsWhatPlaysAndHandsTheFocusBackWhenItHides) {
  open();
  ui::PlayerBar* bar = frame->player();
  EXPECT_FALSE(bar->IsShown());
  services.playback->play(annsPondle("p-1", "Rock & roll"));
  ASSERT_TRUE(settleUntil([&] { return bar->IsShown(); }));
  // The ampersand is shown, not taken as a mnemonic.
  EXPECT_TRUE(bar->titleText()->GetLabelText().Contains("Rock & roll")) << bar->titleText()->GetLabelText();

  bar->initialFocus()->SetFocus();
  ASSERT_TRUE(settleUntil([&] { return wxWindow::FindFocus() == bar->initialFocus(); }));
  services.playback->stop();
  ASSERT_TRUE(settleUntil([&] { return !bar->IsShown(); }));
  // The focus went back to the view of the selected tab.
  wxWindow* focus = wxWindow::FindFocus();
  bool inside = false;
  for (wxWindow* w = focus; w != nullptr; w = w->GetParent()) inside = inside || w == frame->page(MainFrame::Tab::Home);
  EXPECT_TRUE(inside);
}

}  // namespace
}  // namespace talvoro::app

namespace talvoro::app {
namespace {

using testing::MainFrameTest;

TEST_F(MainFrameTest, SkipItemsNameTheStoredIntervalAndFollowTheSettings) {
  config->Write("/Player/Skip", 7L);  // not one of the choices: read as 10
  views().settings = [this](wxWindow*, AppContext&, std::optional<int> page) {
    EXPECT_FALSE(page.has_value());
    config->Write("/Player/Skip", 30L);
  };
  open();
  auto label = [this](int id) { return frame->GetMenuBar()->GetLabel(id).BeforeFirst('\t'); };
  EXPECT_EQ(label(command::skipBack), "Back 10 seconds");
  command(command::settings);
  EXPECT_EQ(label(command::skipBack), "Back 30 seconds");
  EXPECT_EQ(label(command::skipForward), "Forward 30 seconds");
}

}  // namespace
}  // namespace talvoro::app

namespace talvoro::app {
namespace {

using testing::MainFrameTest;

// The in-hangout container as the window sees it: its table and its room's mixer.
class FakeHangoutView : public kit::ViewPanel {
 public:
  using ViewPanel::ViewPanel;
  void initUi() override { room = new FakeRoom(this); }
  struct FakeRoom : kit::ViewPanel {
    using ViewPanel::ViewPanel;
    void initUi() override {}
    bool mixer = false;
    std::vector<std::pair<bool, bool>> calls;
  };
  FakeRoom* room = nullptr;
  bool table = false;
  bool holdsTable = true;
};

TEST_F(MainFrameTest, GameTableAndMixerGoBackAndForthInTheHangoutTab) {
  auto& d = views();
  d.hangout = [](wxWindow* parent, AppContext&) { return new FakeHangoutView(parent); };
  d.isHangout = [](kit::ViewPanel* v) { return dynamic_cast<FakeHangoutView*>(v) != nullptr; };
  d.showingTable = [](kit::ViewPanel* v) { return static_cast<FakeHangoutView*>(v)->table; };
  d.showTable = [](kit::ViewPanel* v) { static_cast<FakeHangoutView*>(v)->table = true; };
  d.showRoom = [](kit::ViewPanel* v) { static_cast<FakeHangoutView*>(v)->table = false; };
  d.holdsGameTable = [](kit::ViewPanel* v) { return static_cast<FakeHangoutView*>(v)->holdsTable; };
  d.roomView = [](kit::ViewPanel* v) -> kit::ViewPanel* { return static_cast<FakeHangoutView*>(v)->room; };
  d.mixerShown = [](kit::ViewPanel* r) { return static_cast<FakeHangoutView::FakeRoom*>(r)->mixer; };
  d.setMixerShown = [](kit::ViewPanel* r, bool shown, bool focus) {
    auto* room = static_cast<FakeHangoutView::FakeRoom*>(r);
    room->mixer = shown;
    room->calls.emplace_back(shown, focus);
  };
  open();
  hangout::HangoutSessionTestPeer peer(*services.hangout);
  peer.setState(hangout::HangoutSession::State::Connected);
  peer.setHangout("h1", "Jazz");
  frame->resetTab(MainFrame::Tab::Hangouts);
  auto* view = dynamic_cast<FakeHangoutView*>(frame->hangoutView());
  ASSERT_NE(view, nullptr);

  command(command::gameTable);  // from Home: the tab comes forward, then the table
  settle();
  EXPECT_EQ(frame->currentTab(), MainFrame::Tab::Hangouts);
  EXPECT_TRUE(view->table);
  command(command::gameTable);  // pressed again: back to the room
  EXPECT_FALSE(view->table);

  command(command::mixer);
  settle();
  EXPECT_EQ(view->room->calls, (std::vector<std::pair<bool, bool>>{{true, true}}));
  command(command::mixer);
  EXPECT_EQ(view->room->calls.back(), std::make_pair(false, true));

  // With another screen over the hangout: shown in place, and said so.
  frame->open(placeholderView(frame->page(MainFrame::Tab::Hangouts)->stack));
  quiet();
  command(command::gameTable);
  command(command::mixer);
  EXPECT_TRUE(view->table);
  EXPECT_EQ(view->room->calls.back(), std::make_pair(true, false));
  EXPECT_EQ(said(), (std::vector<std::string>{"Game table shown. Go back to the hangout to use it.",
                                              "Mixer shown. Go back to the hangout to use it."}));
}

}  // namespace
}  // namespace talvoro::app
