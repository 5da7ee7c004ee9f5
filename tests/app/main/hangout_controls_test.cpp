// The hangout controls in the window: the Hangout menu, its questions,
// the tab label and status field, the game table and the mixer.
#include "tests/app/main/main_frame_fixture.h"
#include "tests/hangout/test_peer.h"

namespace talvoro::app {
namespace {

using namespace std::chrono_literals;
using testing::MainFrameTest;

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
  EXPECT_EQ(frame->status().field(1), "In Jazz, muted");

  // The hangout one is in: only the tab comes forward.
  frame->hangouts().join("h1", "Jazz");
  ASSERT_TRUE(settleIdle());
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(frame->navigation().notebook()->GetSelection(), static_cast<int>(MainFrame::Tab::Hangouts));

  // Another one, a leave and an end: each asks, and Cancel changes nothing.
  answer = false;
  frame->hangouts().join("h2", "Rock");
  command(command::leaveHangout);
  command(command::endHangout);
  command(command::exit);  // File, Exit asked nothing and left the hangout with the program
  EXPECT_EQ(questions, (std::vector<std::string>{"Switch hangouts?", "Leave Jazz?", "End Hangout", "Exit Talvoro?"}));
  EXPECT_FALSE(frame->closing().quitting);
  EXPECT_TRUE(frame->IsShown());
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
  frame->navigation().reset(MainFrame::Tab::Hangouts);
  auto* view = dynamic_cast<FakeHangoutView*>(frame->hangouts().hangoutView());
  ASSERT_NE(view, nullptr);

  command(command::gameTable);  // from Home: the tab comes forward, then the table
  settle();
  EXPECT_EQ(frame->navigation().currentTab(), MainFrame::Tab::Hangouts);
  EXPECT_TRUE(view->table);
  command(command::gameTable);  // pressed again: back to the room
  EXPECT_FALSE(view->table);

  command(command::mixer);
  settle();
  EXPECT_EQ(view->room->calls, (std::vector<std::pair<bool, bool>>{{true, true}}));
  command(command::mixer);
  EXPECT_EQ(view->room->calls.back(), std::make_pair(false, true));

  // With another screen over the hangout: shown in place, and said so.
  frame->navigation().open(placeholderView(frame->navigation().page(MainFrame::Tab::Hangouts)->stack));
  quiet();
  command(command::gameTable);
  command(command::mixer);
  EXPECT_TRUE(view->table);
  EXPECT_EQ(view->room->calls.back(), std::make_pair(true, false));
  EXPECT_EQ(said(), (std::vector<std::string>{"Game table shown. Go back to the hangout to use it.",
                                              "Mixer shown. Go back to the hangout to use it."}));
}

// A screen with one text box that takes the focus.
class BoxView : public kit::ViewPanel {
 public:
  using ViewPanel::ViewPanel;
  void initUi() override { box = new wxTextCtrl(this, wxID_ANY); }
  wxWindow* initialFocus() override { return box; }
  wxTextCtrl* box = nullptr;
};

// The question holds the focus while it is open; once the user leaves, the
// focus is back in the Hangouts tab, on the list that replaces the room.
TEST_F(MainFrameTest, LeavingFromTheRoomKeepsTheFocusInTheHangoutsTab) {
  auto& d = views();
  d.hangout = [](wxWindow* parent, AppContext&) { return new BoxView(parent); };
  d.hangoutList = [](wxWindow* parent, AppContext&, ViewDirectory::JoinAction) { return new BoxView(parent); };
  auto* asker = new wxFrame(nullptr, wxID_ANY, "Question");
  auto* button = new wxButton(asker, wxID_ANY, "Leave");
  asker->Show();
  auto o = options();
  o.confirm = [&](kit::ConfirmOptions const& question) {
    questions.push_back(question.title.utf8_string());
    button->SetFocus();
    asker->Hide();
    return true;
  };
  frame = new MainFrame(context, o);
  frame->Show();
  frame->finishStartUp();
  settle();
  hangout::HangoutSessionTestPeer peer(*services.hangout);
  peer.setState(hangout::HangoutSession::State::Connected);
  peer.setHangout("h1", "Jazz");
  frame->navigation().reset(MainFrame::Tab::Hangouts);
  frame->navigation().select(MainFrame::Tab::Hangouts);
  auto* room = dynamic_cast<BoxView*>(frame->navigation().page(MainFrame::Tab::Hangouts)->stack->current());
  ASSERT_NE(room, nullptr);
  room->box->SetFocus();
  ASSERT_TRUE(settleUntil([&] { return wxWindow::FindFocus() == room->box; }));

  command(command::leaveHangout);
  EXPECT_EQ(questions, std::vector<std::string>{"Leave Jazz?"});
  EXPECT_EQ(services.hangout->state(), hangout::HangoutSession::State::Idle);
  auto* list = dynamic_cast<BoxView*>(frame->navigation().page(MainFrame::Tab::Hangouts)->stack->current());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(wxWindow::FindFocus(), list->box) << "the focus was left nowhere";
  asker->Destroy();
}

}  // namespace
}  // namespace talvoro::app
