// The main window's wiring: what it builds, says, asks and sends.
#include "tests/app/main/main_frame_fixture.h"

#include <wx/textctrl.h>

#include "kit/screen.h"

#include "tests/hangout/test_peer.h"

namespace talvoro::app {
namespace {

using namespace std::chrono_literals;
using testing::MainFrameTest;

// The window shows with its Home tab alone and takes commands at once: a tab
// chosen before the rest of start-up is made on the spot, with the others in
// their order, and finishing start-up later adds nothing twice.
TEST_F(MainFrameTest, ShowsWithHomeAloneAndATabChosenBeforeStartUpFinishesIsMadeAtOnce) {
  auto labels = [this] {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < frame->navigation().notebook()->GetPageCount(); ++i)
      texts.push_back(frame->navigation().notebook()->GetPageText(i).utf8_string());
    return texts;
  };
  open(false);
  EXPECT_EQ(labels(), std::vector<std::string>{"Home"});
  EXPECT_EQ(context.stack, frame->navigation().page(MainFrame::Tab::Home)->stack);

  command(command::firstTab + static_cast<int>(MainFrame::Tab::Notifications));
  settle();
  std::vector<std::string> const all{"Home", "Messages", "Hangouts", "Notifications"};
  EXPECT_EQ(labels(), all);
  EXPECT_EQ(frame->navigation().currentTab(), MainFrame::Tab::Notifications);
  EXPECT_TRUE(frame->navigation().page(MainFrame::Tab::Notifications)->built());
  EXPECT_EQ(context.stack, frame->navigation().page(MainFrame::Tab::Notifications)->stack);

  frame->finishStartUp();
  settle();
  EXPECT_EQ(labels(), all);
  EXPECT_EQ(frame->navigation().currentTab(), MainFrame::Tab::Notifications);
}

// The window goes on the screen empty, so it is there before the fonts and
// its contents are: the tabs, the player bar, the status line and the menus
// come once it is mapped, laid out over the window with the focus in the
// Home view, and nothing of them is built twice.
TEST_F(MainFrameTest, MapsFirstThenBuildsItsContentsOnceWithTheFocusInHome) {
  frame = new MainFrame(context, options());
  EXPECT_EQ(frame->navigation().notebook(), nullptr);
  EXPECT_EQ(frame->GetMenuBar(), nullptr);
  EXPECT_EQ(frame->GetStatusBar(), nullptr);
  frame->Show();
  ASSERT_TRUE(settleUntil([&] { return frame->navigation().notebook() != nullptr; }));
  auto* home = frame->navigation().page(MainFrame::Tab::Home);
  EXPECT_TRUE(home->built());
  EXPECT_EQ(frame->navigation().notebook()->GetPageCount(), 1u);
  EXPECT_EQ(frame->navigation().notebook()->GetParent()->GetParent(), frame);
  EXPECT_NE(frame->GetMenuBar(), nullptr);
  EXPECT_EQ(frame->status().field(0), "Signed out");
  settle();
  EXPECT_GT(home->GetSize().GetHeight(), frame->GetClientSize().GetHeight() / 2);
  ASSERT_TRUE(settleUntil([&] {
    for (wxWindow* w = wxWindow::FindFocus(); w != nullptr; w = w->GetParent())
      if (w == home->stack) return true;
    return false;
  }));
  auto* view = home->stack->current();
  frame->finishStartUp();
  settle();
  EXPECT_EQ(frame->navigation().page(MainFrame::Tab::Home), home);
  EXPECT_EQ(home->stack->current(), view);
}

// A tab asked for before the window is on the screen (a count, an event)
// builds the contents there and then; the map then builds nothing again.
TEST_F(MainFrameTest, ATabAskedForBeforeTheMapBuildsTheContentsAtOnce) {
  frame = new MainFrame(context, options());
  frame->navigation().select(MainFrame::Tab::Notifications);
  ASSERT_NE(frame->navigation().notebook(), nullptr);
  EXPECT_EQ(frame->navigation().currentTab(), MainFrame::Tab::Notifications);
  auto* home = frame->navigation().page(MainFrame::Tab::Home);
  auto* view = home->stack->current();
  ASSERT_NE(view, nullptr);
  frame->Show();
  settle();
  EXPECT_EQ(frame->navigation().notebook()->GetPageCount(), 4u);
  EXPECT_EQ(home->stack->current(), view);
  EXPECT_EQ(frame->navigation().currentTab(), MainFrame::Tab::Notifications);
}

TEST_F(MainFrameTest, BuildsHomeOnlyAndLendsItsActionsToTheContextWhileItLives) {
  open();
  EXPECT_TRUE(frame->navigation().page(MainFrame::Tab::Home)->built());
  EXPECT_FALSE(frame->navigation().page(MainFrame::Tab::Messages)->built());
  EXPECT_FALSE(frame->navigation().page(MainFrame::Tab::Hangouts)->built());
  EXPECT_FALSE(frame->navigation().page(MainFrame::Tab::Notifications)->built());
  EXPECT_EQ(context.stack, frame->navigation().page(MainFrame::Tab::Home)->stack);
  EXPECT_NE(context.hotkeys, nullptr);
  EXPECT_EQ(frame->status().field(0), "Signed out");
  EXPECT_FALSE(frame->player()->IsShown());  // nothing is playing

  // The first counts leave one short period after start; a burst of asks is one more request.
  advance(39ms);
  ASSERT_TRUE(settleIdle());
  EXPECT_EQ(requestsTo("/summary"), 0u);
  advance(1ms);
  ASSERT_TRUE(settleUntil([&] { return requestsTo("/summary") == 1; }));
  for (int i = 0; i < 10; ++i) context.refreshCounts();
  advance(40ms);
  ASSERT_TRUE(settleUntil([&] { return requestsTo("/summary") == 2; }));
  advance(150ms);
  settle();
  EXPECT_EQ(requestsTo("/summary"), 2u);

  frame->navigation().select(MainFrame::Tab::Notifications);
  settle();
  EXPECT_TRUE(frame->navigation().page(MainFrame::Tab::Notifications)->built());
  EXPECT_EQ(context.stack, frame->navigation().page(MainFrame::Tab::Notifications)->stack);

  close();
  EXPECT_EQ(context.hotkeys, nullptr);
  EXPECT_EQ(context.stack, nullptr);
  context.refreshCounts();  // does nothing once the window is gone
  context.compose("b-1");
}

// The system's end-of-session query marks the window as quitting, so closing
// it then quits instead of hiding; once the window is gone the query reaches
// nothing of it.
// The window's tick moves the running hangout on: a departure whose delay
// has passed settles at the next tick, not before.
TEST_F(MainFrameTest, TheWindowsTickSettlesAHangoutDepartureOnTime) {
  hangout::HangoutSessionTestPeer peer(*services.hangout);
  peer.setState(hangout::HangoutSession::State::Connected);
  peer.setHangout("h1", "Jazz");
  peer.setConnectedAt(services.time.steady());
  open();
  peer.joined(hangout::RtcPerson{"a", "Ann", {}, false, true}, true);
  peer.left("a");
  // The session's clock is the window's: the departure is due two seconds
  // on, and the window's tick that comes then settles it.
  advance(1999ms);
  EXPECT_TRUE(peer.departing("a"));
  advance(1ms);
  EXPECT_FALSE(peer.departing("a"));
  peer.setState(hangout::HangoutSession::State::Idle);
}

TEST_F(MainFrameTest, TheEndOfSessionQueryReachesTheWindowOnlyWhileItLives) {
  auto query = [] {
    wxCloseEvent event(wxEVT_QUERY_END_SESSION);
    event.SetCanVeto(true);
    wxTheApp->ProcessEvent(event);
  };
  open();
  EXPECT_FALSE(frame->closing().quitting);
  query();
  EXPECT_TRUE(frame->closing().quitting);
  close();
  query();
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
  EXPECT_EQ(frame->navigation().currentTab(), MainFrame::Tab::Hangouts) << "New hangout brings the tab forward";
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

TEST_F(MainFrameTest, LiveUpdatesFieldFollowsTheConnection) {
  open();
  auto state = [&](realtime::ConnectionState s) { services.realtime->stateChanged.emit(s); };
  state(realtime::ConnectionState::connecting);
  EXPECT_EQ(frame->status().field(2), "");
  state(realtime::ConnectionState::connected);
  EXPECT_EQ(frame->status().field(2), "Live updates on");
  state(realtime::ConnectionState::connecting);
  EXPECT_EQ(frame->status().field(2), wxString::FromUTF8("Live updates reconnecting\u2026"));
  state(realtime::ConnectionState::disconnected);
  EXPECT_EQ(frame->status().field(2), "");  // signed out
}

TEST_F(MainFrameTest, SigningOutCleansUpAndRebuildsOnlyTheTabsThatWereBuilt) {
  useFakeCompose();
  open();
  services.signIn("u-ann");
  settle();
  frame->navigation().select(MainFrame::Tab::Messages);
  settle();
  kit::ViewPanel* messagesRoot = frame->navigation().page(MainFrame::Tab::Messages)->stack->current();
  command(command::newPondle);
  quiet();
  services.signOut();
  settle();
  EXPECT_TRUE(compose->discarded);
  EXPECT_EQ(frame->status().field(0), "Signed out");
  EXPECT_EQ(said(), std::vector<std::string>{"Signed out"});
  EXPECT_NE(frame->navigation().page(MainFrame::Tab::Messages)->stack->current(), messagesRoot);
  EXPECT_FALSE(frame->navigation().page(MainFrame::Tab::Hangouts)->built());
  EXPECT_FALSE(frame->navigation().page(MainFrame::Tab::Notifications)->built());
}

// New conversation brings the Messages tab forward, and the tab takes the
// focus on the next turn of the loop: it took it from the dialog that had
// opened meanwhile, so the dialog went unheard ("1 unfocused dialog").
TEST_F(MainFrameTest, NewConversationsDialogKeepsTheFocusTheTabWouldTake) {
  open();
  services.signIn("u-ann");
  settle();
  frame->navigation().page(MainFrame::Tab::Home)->stack->focusCurrent();
  settle();
  wxWindow* dialogBox = nullptr;
  views().newConversation = [&](wxWindow* parent, AppContext&, CancelToken) {
    dialogBox = new wxTextCtrl(parent, wxID_ANY);  // stands for the dialog's first box
    dialogBox->SetFocus();
  };
  command(command::newConversation);
  settle();
  ASSERT_NE(dialogBox, nullptr);
  EXPECT_EQ(frame->navigation().currentTab(), MainFrame::Tab::Messages);
  EXPECT_EQ(wxWindow::FindFocus(), dialogBox);
}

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
  for (wxWindow* w = focus; w != nullptr; w = w->GetParent()) inside = inside || w == frame->navigation().page(MainFrame::Tab::Home);
  EXPECT_TRUE(inside);
}

// F6 moves the focus on from the current view to the player bar while it is
// shown, then to the tabs, and round again; Shift+F6 goes the other way.
TEST_F(MainFrameTest, RegionKeysGoRoundTheViewThePlayerBarWhenShownAndTheTabs) {
  open();
  wxWindow* view = frame->navigation().page(MainFrame::Tab::Home);
  wxWindow* tabs = frame->navigation().notebook();
  ui::PlayerBar* bar = frame->player();
  struct Step {
    int command;
    wxWindow* region;  // the focus lands inside it
  };
  auto walk = [&](std::vector<Step> const& steps) {
    frame->navigation().currentStack()->focusCurrent();
    ASSERT_TRUE(settleUntil([&] { return kit::focusInside(view); }));
    for (std::size_t i = 0; i < steps.size(); ++i) {
      command(steps[i].command);
      // The tabs region is the notebook itself, not the page inside it.
      EXPECT_TRUE(settleUntil([&] {
        wxWindow* focus = wxWindow::FindFocus();
        return steps[i].region == tabs ? focus == tabs : kit::focusInside(steps[i].region);
      })) << "step " << i;
    }
  };
  // Nothing plays: the bar is hidden and no stop of the way.
  walk({{command::nextRegion, tabs}, {command::nextRegion, view}, {command::previousRegion, tabs},
        {command::previousRegion, view}});
  services.playback->play(annsPondle("p-1", "Rock & roll"));
  ASSERT_TRUE(settleUntil([&] { return bar->IsShown(); }));
  walk({{command::nextRegion, bar}, {command::nextRegion, tabs}, {command::nextRegion, view},
        {command::previousRegion, tabs}, {command::previousRegion, bar}, {command::previousRegion, view}});
  services.playback->stop();
}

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

