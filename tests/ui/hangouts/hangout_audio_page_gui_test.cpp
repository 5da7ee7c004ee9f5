// The hangout audio page inside the settings dialog on the test X server,
// over stand-in device lists; the modal run is answered through
// wxTEST_DIALOG and the page's timers move with the test's clock.
#include <gtest/gtest.h>
#include <wx/notebook.h>
#include <wx/testing.h>

#include <chrono>
#include <functional>

#include "hangout/hangout_session.h"
#include "tests/hangout/session_test_peer.h"
#include "kit/view_panel.h"
#include "platform/liveroom/loopback.h"
#include "tests/support/control_events.h"
#include "tests/support/rooms_pump.h"
#include "tests/support/service_fixture.h"
#include "tests/support/steady_microphone.h"
#include "tests/support/view_fixture.h"
#include "ui/hangouts/hangout_audio_page.h"
#include "ui/settings/settings_dialog.h"
#include "ui/settings/settings_services.h"
#include "ui/shell/preferences.h"

namespace talvoro::ui {
namespace {

using namespace std::chrono_literals;
using talvoro::testing::changed;
using talvoro::testing::choose;

// Stands in for the user at the modal dialog: wx calls OnInvoked in place of showing it, and the
// returned id becomes the result of the modal call. The test's steps therefore run while the
// dialog and its pages exist.
class WithSettings : public wxExpectModalBase<wxDialog, WithSettings> {
 public:
  explicit WithSettings(std::function<void(kit::ViewPanel*)> act) : act(std::move(act)) {}

 protected:
  int OnInvoked(wxDialog* dialog) const override {
    auto* notebook = dynamic_cast<wxNotebook*>(wxWindow::FindWindowByName("notebook", dialog));
    // A fatal ASSERT cannot be used in a function that returns int, so the null case is reported
    // here and then guarded again. A page of another class reaches act as null.
    EXPECT_NE(notebook, nullptr);
    if (notebook != nullptr) {
      act(dynamic_cast<kit::ViewPanel*>(notebook->GetPage(static_cast<std::size_t>(SettingsPage::Hangouts))));
    }
    return wxID_CLOSE;
  }

 private:
  std::function<void(kit::ViewPanel*)> act;
};

// Opens the settings on the Hangouts page with fixed device names and no live hangout. The lists
// are set before any dialog opens, and the tests pick devices by position in them.
class HangoutAudioPageTest : public testing::ServiceTest<localservice::ApiServer> {
 protected:
  HangoutAudioPageTest() {
    frame = new wxFrame(nullptr, wxID_ANY, "Talvoro");
    frame->Show();
    auto& s = services.settings;
    // The page puts "System default" at index 0, so a choice index is the list position plus one:
    // microphone 2 is "Monitor of Desk" and output 3 is "Dock".
    s.inputDevices = [] { return std::vector<std::string>{"USB mic", "Monitor of Desk"}; };
    s.outputDevices = [] { return std::vector<std::string>{"Desk", "Headset", "Dock"}; };
    s.hangoutAudioPage = hangoutAudioPage;
  }
  ~HangoutAudioPageTest() override {
    // Destroy on a top-level window defers the deletion, so the settle follows to give it time.
    frame->Destroy();
    settle(20ms);
  }

  // Returns after act has run and the dialog was dismissed, so checks placed after this call see
  // what closing the dialog left behind. The context is a local that lasts for the whole call.
  void open(std::function<void(kit::ViewPanel*)> act) {
    auto ctx = lend();
    wxTEST_DIALOG(openSettings(frame, ctx, SettingsPage::Hangouts), WithSettings(std::move(act)));
  }


  // Reads the settings in force in the session, not what the page's controls display.
  hangout::AudioSettings const& settings() { return services.hangout->audio().audioSettings(); }

  wxFrame* frame = nullptr;
};

TEST_F(HangoutAudioPageTest, ChoicesWithin400msApplyAndSaveOnce) {
  open([&](kit::ViewPanel* page) {
    ASSERT_NE(page, nullptr);
    auto* microphone = page->choices.at("microphone");
    EXPECT_EQ(microphone->GetCount(), 3u) << "System default and both inputs, the monitor among them";
    choose(microphone, 2);
    // Each change restarts the wait. The microphone changes at 0 ms and the output at 200 ms, so
    // at 599 ms neither is applied, although the first is long past 400 ms; at 600 ms both are.
    services.time.advance(200ms);
    choose(page->choices.at("output"), 3);
    services.time.advance(399ms);
    EXPECT_FALSE(config->HasEntry("/Hangouts/Output")) << "applied before 400 ms after the last change";
    EXPECT_EQ(settings().micDevice, "");
    services.time.advance(1ms);
    EXPECT_EQ(settings().micDevice, "Monitor of Desk");
    EXPECT_EQ(settings().outputDevice, "Dock");
    EXPECT_EQ(config->Read("/Hangouts/Output", ""), "Dock");
    EXPECT_EQ(config->Read("/Hangouts/Input", ""), "Monitor of Desk");
    // A second save would overwrite this marker, so finding it a second later shows that the
    // pending change was used up.
    config->Write("/Hangouts/Output", "marker");
    services.time.advance(1s);
    EXPECT_EQ(config->Read("/Hangouts/Output", ""), "marker") << "applied twice";
    // Spatial sound applies at once.
    auto* spatial = page->checkboxes.at("spatial");
    // SetValue sends no event in wx, so the change is announced by hand on the next line. The
    // clock does not move before the checks.
    spatial->SetValue(true);
    changed(spatial, wxEVT_CHECKBOX, 1);
    EXPECT_TRUE(settings().spatial);
    EXPECT_TRUE(config->ReadBool("/Hangouts/Spatial", false));
  });
}

// Only 100 ms of the 400 ms wait pass before the dialog closes, so closing has to apply the
// pending choice or it would be lost. Index 2 becomes echo mode 2, stored as "off".
TEST_F(HangoutAudioPageTest, ClosingSoonAfterAChangeStillAppliesIt) {
  open([&](kit::ViewPanel* page) {
    choose(page->choices.at("echo"), 2);
    services.time.advance(100ms);
  });
  EXPECT_EQ(settings().echo, 2u);
  EXPECT_EQ(config->Read("/Hangouts/Echo", ""), "off");
}

TEST_F(HangoutAudioPageTest, AStoredVolumeShowsRoundedAndSavesAsShown) {
  auto start = settings();
  // 0.555 is 55.5 percent, which the slider shows as 56.
  start.volume = 0.555f;
  start.outputDevice = "Gone";  // no longer present: shown and saved as the default
  services.hangout->audio().setAudioSettings(start);
  open([&](kit::ViewPanel* page) {
    auto* volume = page->sliders.at("volume");
    EXPECT_EQ(volume->GetValue(), 56);
    EXPECT_EQ(page->choices.at("output")->GetSelection(), 0);
    // The slider stays at 56, but its event makes the page save what it shows: 0.56 replaces
    // 0.555, and the missing output becomes the empty default. The clock is not advanced here, so
    // the save is complete once the dialog has closed.
    changed(volume, wxEVT_SLIDER, 56);
  });
  EXPECT_NEAR(config->ReadDouble("/Hangouts/Volume", 0), 0.56, 1e-6);
  EXPECT_EQ(settings().outputDevice, "");
}

// In a hangout with the microphone live, Check level measures that
// microphone: the page opens no capture of its own (which would hear nothing
// on this machine's dummy audio).
class HangoutAudioPageLiveTest : public testing::ViewTest {
 protected:
  // The loopback reset is a static call, not tied to this fixture, so it runs at both ends to keep
  // one test's state out of the next.
  HangoutAudioPageLiveTest() {
    liveroom::Loopback::reset();
    signIn();
    service.hangouts->add("h1", userId);
    service.hangouts->useLoopbackRooms(true);
    services.settings.hangoutAudioPage = hangoutAudioPage;
  }
  ~HangoutAudioPageLiveTest() override {
    // Leaving comes first and the reset last, so the session is out of its room before the
    // loopback state is cleared.
    if (session().state() != hangout::HangoutSession::State::Idle) session().leave();
    settle(20ms);
    liveroom::Loopback::reset();
  }

  hangout::HangoutSession& session() { return *services.hangout; }

  bool until(std::function<bool()> const& done) { return talvoro::testing::settleRoomsUntil(services.queue, done); }
};

TEST_F(HangoutAudioPageLiveTest, CheckLevelMeasuresTheHangoutsLiveMicrophone) {
  session().join("h1", "Talk");
  ASSERT_TRUE(until([&] { return session().audio().microphoneLive(); }));
  testing::SteadyMicrophone voice(*services.backend, 0.5f);
  // Waits until the steady 0.5 signal shows up in the session's own level, so the check does not
  // start on silence.
  ASSERT_TRUE(until([&] { return session().audio().microphoneLevel() > 0.4f; }));
  // Taken once the hangout's microphone is live, so any later increase would come from the page.
  auto const openings = services.backend->openings();
  quiet();
  wxTEST_DIALOG(openSettings(frame, context, SettingsPage::Hangouts), WithSettings([&](kit::ViewPanel* page) {
                  ASSERT_NE(page, nullptr);
                  auto* check = page->buttons.at("check_level");
                  wxCommandEvent press(wxEVT_BUTTON, check->GetId());
                  press.SetEventObject(check);
                  check->GetEventHandler()->ProcessEvent(press);
                  // Moves the test clock 1.5 s in 100 ms pieces, settling before each one, so that
                  // timers and sound can take turns instead of meeting a single jump.
                  for (int tick = 0; tick < 15; ++tick) {
                    settle(5ms);
                    services.time.advance(100ms);
                  }
                }));
  // A level of 0.5 is 20 * log10(0.5), about -6.02 decibels, hence -6. Comparing the whole list
  // also rules out repeated or extra announcements.
  EXPECT_EQ(said(), (std::vector<std::string>{"Listening. Say something.", "Level -6 decibels"}));
  EXPECT_EQ(services.backend->openings(), openings) << "the check opened a device of its own";
  EXPECT_TRUE(hangout::HangoutSessionTestPeer(session()).microphone().running.load())
      << "the check stopped the hangout's microphone";
}

}  // namespace
}  // namespace talvoro::ui
