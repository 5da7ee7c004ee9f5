// The voice clip's states with a fake recorder and uploader, and its end when
// its view leaves the screen.
#include "ui/compose/voice_clip.h"

#include <gtest/gtest.h>
#include <wx/notebook.h>
#include <wx/panel.h>

#include <fstream>

#include "tests/kit/gui_app.h"
#include "tests/support/app_services.h"
#include "tests/ui/compose/fake_recording.h"
#include "ui/pictures/avatars.h"

namespace talvoro::ui {
namespace {

using namespace std::chrono_literals;
using State = audio::Recorder::State;

// Time in these tests stands still until services.time.advance moves it, so the clip looks at its
// recorder only when a test says so. The recorder's state, the held transfers and the list of end
// texts live here, and a clip made in a test body is gone before them.
class VoiceClipTest : public ::testing::Test {
 protected:
  // No test passes inSight, so the clip gets an empty function and judges by the real windows
  // whether its view can be seen. That is why the hiding tests build a window tree.
  std::unique_ptr<VoiceClip> clip(wxWindow* parent, std::function<bool(wxWindow*)> inSight = {}) {
    VoiceClip::Parts parts;
    // Each recorder made here works on the same state, also when one test has two clips.
    parts.makeRecorder = [this] { return std::make_unique<testing::FakeRecorder>(recorder); };
    parts.transfers = transfers.parts();
    parts.inSight = std::move(inSight);
    // Advancing by 20ms allows one look at the recorder, and 60ms allows three.
    parts.watchPeriod = 20ms;
    return std::make_unique<VoiceClip>(context, "talvoro-comment", parent,
                                       [this](std::string const& text) { ended.push_back(text); }, parts);
  }

  kit::testing::Frame frame;
  talvoro::testing::AppServices services;
  ui::Avatars avatars{"http://127.0.0.1:9/images"};
  // The context is lent from the services and the avatars, so it has to be declared after both:
  // members are built in the order they stand.
  app::AppContext context = services.lend(avatars);
  testing::FakeRecorderState recorder;
  testing::FakeTransfers transfers;
  std::vector<std::string> ended;
};

TEST_F(VoiceClipTest, RecordsStopsAndUploadsAndKeepsTheFileUntilDiscarded) {
  auto c = clip(frame.get());
  // start() returns the error text, so an empty optional means that it worked.
  EXPECT_FALSE(c->start().has_value());
  EXPECT_TRUE(c->recording());
  EXPECT_FALSE(c->kept());
  auto const first = c->file();
  // rfind with position 0 can match only at the very beginning, which makes this a test for the
  // prefix.
  EXPECT_EQ(first.filename().string().rfind("talvoro-comment-", 0), 0u);
  EXPECT_TRUE(std::filesystem::exists(first));

  // A second start drops the first file and records into a new one.
  ASSERT_FALSE(c->start().has_value());
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_NE(c->file(), first);

  // The length is set after the start, because the fake puts it back to 0 when it starts.
  recorder.seconds = 1.5;
  EXPECT_DOUBLE_EQ(c->stop(), 1.5);
  EXPECT_FALSE(c->recording());
  EXPECT_TRUE(c->kept());
  EXPECT_DOUBLE_EQ(c->keptSeconds(), 1.5);
  auto const file = c->file();
  EXPECT_TRUE(std::filesystem::exists(file));  // kept for the upload

  std::optional<Result<std::string>> done;
  // The answer is kept in an optional, so that no answer yet and a failed answer can be told
  // apart.
  c->upload(1.5, [&](Result<std::string> r) { done = std::move(r); });
  ASSERT_EQ(transfers.held.size(), 1u);
  EXPECT_EQ(transfers.held[0].path, file);
  EXPECT_EQ(transfers.held[0].seconds, 1.5);
  transfers.finish(0, std::string("af-9"));
  ASSERT_TRUE(done && done->ok());
  EXPECT_EQ(done->value(), "af-9");
  // Its post may still fail: the caller discards it once the comment is in.
  EXPECT_TRUE(std::filesystem::exists(file));
  c->discard();
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(c->file().empty());
  EXPECT_FALSE(c->kept());
}

TEST_F(VoiceClipTest, AFailedUploadKeepsTheClipToSendAgain) {
  auto c = clip(frame.get());
  ASSERT_FALSE(c->start());
  recorder.seconds = 3;
  c->stop();
  auto const file = c->file();
  std::optional<Result<std::string>> done;
  c->upload(3, [&](Result<std::string> r) { done = std::move(r); });
  // A failure must leave the clip as it was before the upload: the file on disk, kept() true and
  // the length still 3 seconds.
  transfers.finish(0, Error{500, "http_500", "Couldn't upload.", ""});
  ASSERT_TRUE(done && !done->ok());
  EXPECT_EQ(done->error().message, "Couldn't upload.");
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_TRUE(c->kept());
  EXPECT_DOUBLE_EQ(c->keptSeconds(), 3);

  // Without the reset, the failed answer from the first try would still be there if the second one
  // never answered.
  done.reset();
  c->upload(c->keptSeconds(), [&](Result<std::string> r) { done = std::move(r); });
  // The answered transfer is still in the queue, so the second try is the second entry, number 1.
  ASSERT_EQ(transfers.held.size(), 2u);
  EXPECT_EQ(transfers.held[1].path, file);
  transfers.finish(1, std::string("af-2"));
  ASSERT_TRUE(done && done->ok());
}

TEST_F(VoiceClipTest, StartThatFailsLeavesNothingBehind) {
  recorder.refuseStart = true;
  auto c = clip(frame.get());
  EXPECT_EQ(c->start(), std::optional<std::string>("Couldn't open the microphone"));
  EXPECT_TRUE(c->file().empty());
  // The clip has already forgotten its path, so the one noted by the fake is used to look for a
  // file left behind.
  EXPECT_FALSE(std::filesystem::exists(recorder.file));
}

TEST_F(VoiceClipTest, RecorderFailureEndsTheClipWithItsText) {
  auto c = clip(frame.get());
  ASSERT_FALSE(c->start());
  auto const file = c->file();
  // Setting the state tells the clip nothing by itself. It notices at its next look, when the time
  // advances below.
  recorder.state = State::Failed;
  recorder.error = "The microphone went away";
  services.time.advance(20ms);  // the next look at the recorder
  EXPECT_EQ(ended, std::vector<std::string>{"The microphone went away"});
  EXPECT_FALSE(c->recording());
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(c->file().empty());
}

TEST_F(VoiceClipTest, ALostMicrophoneKeepsTheRecordingForItsView) {
  auto c = clip(frame.get());
  std::vector<double> lost;
  // This callback decides between the two endings: with it the recording is kept and its length
  // handed over, and without it the clip drops the file and reports a text.
  c->onMicrophoneLost = [&](double seconds) { lost.push_back(seconds); };
  ASSERT_FALSE(c->start());
  auto const kept = c->file();
  recorder.seconds = 2.5;
  recorder.state = State::Stopped;
  recorder.deviceLost = true;
  services.time.advance(20ms);
  services.time.advance(60ms);  // told once
  // Four looks have passed by now, and the list still holds a single entry.
  EXPECT_EQ(lost, std::vector<double>{2.5});
  EXPECT_TRUE(ended.empty());
  EXPECT_FALSE(c->recording());
  EXPECT_EQ(c->file(), kept);
  EXPECT_TRUE(std::filesystem::exists(kept));

  // A clip whose view does not listen ends as after a failure.
  recorder.deviceLost = false;
  // The first clip is still alive and its recorder reads the same state, but it has already ended.
  // The one text expected below therefore belongs to this second clip.
  auto quiet = clip(frame.get());
  ASSERT_FALSE(quiet->start());
  auto const dropped = quiet->file();
  recorder.state = State::Stopped;
  recorder.deviceLost = true;
  services.time.advance(20ms);
  EXPECT_EQ(ended, std::vector<std::string>{"Lost the microphone. Recording stopped."});
  EXPECT_FALSE(std::filesystem::exists(dropped));
}

TEST_F(VoiceClipTest, DestroyedDuringAnUploadNeverCallsBackAndDeletesTheFile) {
  auto c = clip(frame.get());
  ASSERT_FALSE(c->start());
  c->stop();
  auto const file = c->file();
  bool called = false;
  // The length is the caller's: the fake still reports 0 seconds, and 2 is passed here.
  c->upload(2, [&](Result<std::string>) { called = true; });
  c.reset();
  // The fake drops this answer if the clip cancelled the token when it was destroyed. If it did
  // not, the answer would go through to the clip's callback, and called would show it.
  transfers.finish(0, std::string("af-1"));
  EXPECT_FALSE(called);
  EXPECT_FALSE(std::filesystem::exists(file));
}

// Needs a real window tree: hiding happens through the toolkit.
TEST_F(VoiceClipTest, HidingTheViewEndsTheClipQuietly) {
  auto* page = new wxPanel(frame.get());
  // The clip watches the inner panel while the test hides the outer one, so a hidden ancestor has
  // to count as well.
  auto* view = new wxPanel(page);
  auto c = clip(view);
  ASSERT_FALSE(c->start());
  auto const file = c->file();
  services.time.advance(60ms);
  EXPECT_TRUE(ended.empty());
  // The top-level window's own state does not count.
  frame->Iconize(true);
  // Two clocks are at work: pump lets the toolkit handle its real events, and advance then moves
  // the services' time so that the clip looks again.
  kit::testing::pump(60ms);
  services.time.advance(60ms);
  EXPECT_TRUE(ended.empty());
  frame->Iconize(false);

  page->Hide();
  kit::testing::pump(10ms);
  services.time.advance(20ms);  // the next look, one watch period on
  // The empty text means that the clip ended with nothing to tell the user. There is still exactly
  // one call.
  EXPECT_EQ(ended, std::vector<std::string>{""});
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(c->recording());
}

// Real time and SDL's dummy driver: the one recording made by the real recorder.
TEST_F(VoiceClipTest, RecordsForRealOnTheDummyDriver) {
  // Made without the fixture's parts, so the recorder is the real one and the fake state plays no
  // role.
  VoiceClip c(context, "talvoro-message", frame.get(), [this](std::string const& text) { ended.push_back(text); });
  auto const error = c.start();
  ASSERT_FALSE(error.has_value()) << *error;
  EXPECT_TRUE(c.recording());
  // The services' time would not help here, as the recorder needs real time to pass to gather
  // sound.
  kit::testing::pump(300ms);
  double const seconds = c.stop();
  // The exact length depends on how the driver delivers its sound, so only more than nothing is
  // asked for.
  EXPECT_GT(seconds, 0.0);
  auto const file = c.file();
  std::ifstream in(file, std::ios::binary);
  std::string magic(4, '\0');
  in.read(magic.data(), 4);
  // Every Ogg page begins with these four bytes, so the encoder has written at least the start of
  // a real file.
  EXPECT_EQ(magic, "OggS");
  EXPECT_EQ(file.filename().string().rfind("talvoro-message-", 0), 0u);
  c.discard();
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(ended.empty());
}

// Needs a real notebook: GTK may keep an unselected page "shown".
TEST_F(VoiceClipTest, SwitchingToAnotherTabEndsTheClip) {
  auto* tabs = new wxNotebook(frame.get(), wxID_ANY);
  auto* page = new wxPanel(tabs);
  auto* other = new wxPanel(tabs);
  tabs->AddPage(page, "Home", true);
  tabs->AddPage(other, "Messages");
  auto* view = new wxPanel(page);
  // The notebook needs its layout and a few events before its selected page really counts as on
  // screen. A clip started earlier could find its view out of sight.
  frame->Layout();
  kit::testing::pump(30ms);
  auto c = clip(view);
  ASSERT_FALSE(c->start());
  auto const file = c->file();
  services.time.advance(60ms);
  EXPECT_TRUE(ended.empty());

  // Nothing is hidden by the test itself; choosing the other page has to be enough.
  tabs->SetSelection(1);
  kit::testing::pump(10ms);
  services.time.advance(20ms);  // the next look, one watch period on
  EXPECT_EQ(ended, std::vector<std::string>{""});
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace talvoro::ui
