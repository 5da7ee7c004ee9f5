// The compose view and window against the local service: loads, targets,
// audience, limits, audio steps, publishing, closing and geometry.
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "tests/ui/compose/compose_fixture.h"
#include "ui/compose/recording_files.h"

namespace talvoro::ui::testing {
namespace {

using localservice::Reply;
using nlohmann::json;

// Wraps a payload in the service's success envelope and returns it as text. The parameter is a
// json, so a braced list of pairs at the call becomes an object: ok({{"url_imports_per_day", 3}})
// gives {"data":{"url_imports_per_day":3},"success":true}.
std::string ok(json data) { return json{{"success", true}, {"data", std::move(data)}}.dump(); }

// Call the scripts before open(): the window sends its loads on opening without being asked again.
class ComposeGuiTest : public ComposeTest {
 protected:
  // A gate given holds that answer until the test opens it.
  void scriptLoads(json settingsValue = "followers", std::shared_ptr<localservice::Gate> bubblesHeld = nullptr,
                   std::shared_ptr<localservice::Gate> settingsHeld = nullptr) {
    // Pondles comes second and News carries can_post false, so a test can tell that the list puts
    // Pondles first and leaves News out.
    api.script("GET", "/zones",
               Reply::json(200, ok({{"pagination", {{"limit", 100}, {"offset", 0}, {"total", 3}}},
                                    {"zones", json::array({{{"slug", "music"}, {"name", "Music"}},
                                                           {{"slug", "pondles"}, {"name", "Pondles"}},
                                                           {{"slug", "news"}, {"name", "News"}, {"can_post", false}}})}})));
    // Only b-1 has a my_role. Readers is in the answer but is not a place the user can post, which
    // the missed bubble test relies on.
    Reply bubbles = Reply::json(
        200, ok({{"has_more", false},
                 {"items", json::array({{{"public_id", "b-1"}, {"name", "Knitters"}, {"my_role", "member"}},
                                        {{"public_id", "b-2"}, {"name", "Readers"}}})}}));
    // A null gate, the default, leaves this answer unheld. The gate has to be in the reply before
    // script() is given it.
    bubbles.gate = std::move(bubblesHeld);
    api.script("GET", "/bubbles/mine", bubbles);
    // The value is taken as json rather than as a string, so a test can also send a type the view
    // does not expect.
    Reply settings = Reply::json(200, json{{"success", true},
                                           {"data", json::array({{{"key", "privacy.default_visibility"},
                                                                  {"value", settingsValue}}})}}
                                          .dump());
    settings.gate = std::move(settingsHeld);
    api.script("GET", "/settings", settings);
  }
  // The limit lines need both answers: the used count and the cool-downs come from the summary,
  // the daily allowance from the subscription. One import used with an allowance of 3 reads "2 of
  // 3 imports left today."
  void scriptLimits(json limits, std::int64_t importsPerDay) {
    api.script("GET", "/summary", Reply::json(200, ok({{"active_hangouts", 0}, {"role", "user"}, {"limits", limits}})));
    api.script("GET", "/subscriptions/me", Reply::json(200, ok({{"url_imports_per_day", importsPerDay}})));
  }
  // Records `seconds` of audio with the fake recorder.
  void record(double seconds) {
    // The same button starts and stops. The length is set between the two clicks so that the stop
    // finds it; from 2 seconds on, the stop also starts an upload.
    click("record");
    recorder.seconds = seconds;
    click("record");
  }
};

// Holds the bubbles back while the zones answer, to show that one finished load does not fill
// "Post to", then lets them go and checks the request order, the list and the default audience.
TEST_F(ComposeGuiTest, LoadsInOrderAndPostToWaitsForBothTargetLoads) {
  auto const bubblesHeld = std::make_shared<localservice::Gate>();
  scriptLoads("followers", bubblesHeld);
  scriptLimits({{"imports_used_today", 1}}, 3);
  open();
  // The zones have answered; the bubbles have not.
  ASSERT_TRUE(settleUntil([&] {
    // A status other than 0 means the zones request was answered. The bubbles request only has to
    // have arrived, since its gate is still shut.
    auto const zones = requestsTo("/zones");
    return !zones.empty() && zones[0].status != 0 && !requestsTo("/bubbles/mine").empty();
  }));
  // Gives the view time to handle the zones' answer. Without this, "Loading…" could still be
  // showing only because nothing had been processed yet.
  ASSERT_TRUE(settleIdle(1));
  EXPECT_EQ(items("target"), std::vector<std::string>{"Loading\u2026"});
  EXPECT_EQ(view().target(), nullptr);
  bubblesHeld->open();
  ASSERT_TRUE(settleUntil([&] { return targets().size() >= 5; }));
  auto const sent = targets();
  // Only the first five requests are compared, so a later one cannot upset the check. Their order
  // is dependable because the fixture's client runs on a single worker.
  EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 5),
            (std::vector<std::string>{"GET /zones?limit=100", "GET /bubbles/mine", "GET /settings", "GET /summary",
                                      "GET /subscriptions/me"}));
  // The loading placeholder is one item, so more than one means the real list is in.
  ASSERT_TRUE(settleUntil([&] { return items("target").size() > 1; }));
  EXPECT_EQ(items("target"), (std::vector<std::string>{"Pondles", "Knitters bubble", "Music"}));
  EXPECT_EQ(view().target()->id, "pondles");
  // The account's default shows, unspoken (its answer may come after the targets').
  ASSERT_TRUE(settleUntil([&] { return view().choices.at("visibility")->GetSelection() == 2; }));
  EXPECT_EQ(view().texts.at("visibility_description")->GetLabelText(), "Only your followers can see your pondle");
  EXPECT_TRUE(said().empty());
}

// Makes the user's pick happen while the settings answer is held, then releases an answer that
// says something else.
TEST_F(ComposeGuiTest, ALateDefaultNeverOverridesTheUsersPick) {
  auto const held = std::make_shared<localservice::Gate>();
  scriptLoads("public", nullptr, held);
  open();
  choose("visibility", 4);  // Private
  EXPECT_EQ(said(), std::vector<std::string>{"Only you can see your pondle"});
  // The gate is opened only after the request has reached the service, so the answer surely comes
  // after the pick.
  ASSERT_TRUE(settleUntil([&] { return !requestsTo("/settings").empty(); }));
  held->open();
  ASSERT_TRUE(settleIdle());
  // Proves the settings were asked for and answered once; otherwise the pick could have survived
  // simply because no default ever came.
  ASSERT_EQ(requestsTo("/settings").size(), 1u);
  EXPECT_EQ(view().choices.at("visibility")->GetSelection(), 4);
  EXPECT_EQ(view().texts.at("visibility_description")->GetLabelText(), "Only you can see your pondle");
}

// The object has a valid tier name inside it, which must not be dug out. Waiting for the request
// and then for idle matters, because row 0 is also what shows before the answer arrives.
TEST_F(ComposeGuiTest, ADefaultThatIsNotAStringIsIgnored) {
  scriptLoads(json{{"tier", "private"}});
  open();
  ASSERT_TRUE(settleUntil([&] { return !requestsTo("/settings").empty(); }));
  ASSERT_TRUE(settleIdle());
  EXPECT_EQ(view().choices.at("visibility")->GetSelection(), 0);
}

TEST_F(ComposeGuiTest, BubbleTargetHidesTheAudienceAndSaysWhoHearsIt) {
  scriptLoads();
  open();
  ASSERT_TRUE(settleUntil([&] { return items("target").size() == 3; }));
  // Puts the focus on the very control that is about to be hidden, the case in which the view has
  // to move it away first.
  view().choices.at("visibility")->SetFocus();
  quiet();
  // Row 1 is the Knitters bubble and row 2 is Music, following the order Pondles, bubbles, other
  // zones.
  choose("target", 1);
  EXPECT_FALSE(view().choices.at("visibility")->IsShown());
  EXPECT_FALSE(view().labels.at("visibility")->IsShown());
  EXPECT_TRUE(view().texts.at("target_description")->IsShown());
  EXPECT_EQ(said(), std::vector<std::string>{kBubbleAudience});
  choose("target", 2);
  EXPECT_TRUE(view().choices.at("visibility")->IsShown());
  // Still the one announcement from before: going back to a zone shows the audience again without
  // speaking.
  EXPECT_EQ(said().size(), 1u);
}

// Covers both moments a bubble can be asked for. Before the list is filled the wish is kept and
// met by the load already running; afterwards the bubbles are loaded again to look for it.
TEST_F(ComposeGuiTest, PostInABubbleBeforeAndAfterTheLoads) {
  auto const bubblesHeld = std::make_shared<localservice::Gate>();
  scriptLoads("followers", bubblesHeld);
  open();
  frame->postInBubble("b-1");
  bubblesHeld->open();
  ASSERT_TRUE(settleUntil([&] { return items("target").size() == 3; }));
  EXPECT_EQ(view().target()->id, "b-1");
  EXPECT_EQ(requestsTo("/bubbles/mine").size(), 1u);  // no extra request before the first filling

  // A bubble the user has no role in: said, and the target stays.
  scriptLoads();
  quiet();
  frame->postInBubble("b-2");
  // Waits for the second request as well as the speech, so the message is known to follow the
  // fresh answer.
  ASSERT_TRUE(settleUntil([&] { return requestsTo("/bubbles/mine").size() == 2 && !said().empty(); }));
  EXPECT_EQ(said(), std::vector<std::string>{kPendingBubbleMissed});
  EXPECT_EQ(view().target()->id, "b-1");
}

// Two clocks are at work: now is the time of day the cool-down is measured against, and
// services.time fires the timers. Moving now alone changes no text until a tick makes the view
// look again.
TEST_F(ComposeGuiTest, CoolDownShowsRefusesCountsDownAndEnds) {
  scriptLoads();
  scriptLimits({{"imports_used_today", 0}, {"recording_cooldown_until", now.load() + 3}}, 0);
  open();
  ASSERT_TRUE(settleUntil([&] { return view().texts.at("post_limit")->IsShown(); }));
  EXPECT_EQ(view().texts.at("post_limit")->GetLabelText(), "You can post again in 3 seconds.");
  EXPECT_TRUE(view().countingDown());
  quiet();
  // There is no audio and no title either, yet the cool-down is what is said, because it is
  // checked first.
  click("publish");
  EXPECT_EQ(said(), std::vector<std::string>{"You can post again in 3 seconds."});
  EXPECT_EQ(services.announcer.spoken[0].second, a11y::Priority::interrupt);
  // 3 - 2 leaves 1, which also checks the singular "second".
  now += 2;
  services.time.advance(20ms);  // the countdown's next tick
  ASSERT_TRUE(settleUntil([&] { return view().texts.at("post_limit")->GetLabelText() == "You can post again in 1 second."; }));
  // With nothing left the line hides and the countdown stops.
  now += 1;
  services.time.advance(20ms);
  ASSERT_TRUE(settleUntil([&] { return !view().texts.at("post_limit")->IsShown(); }));
  EXPECT_FALSE(view().countingDown());

  // A plan without imports says so for a link source only.
  EXPECT_FALSE(view().texts.at("import_limit")->IsShown());
  choose("source", 2);
  EXPECT_TRUE(view().texts.at("import_limit")->IsShown());
  EXPECT_EQ(view().texts.at("import_limit")->GetLabelText(), "Importing from links isn't part of your plan.");
}

TEST_F(ComposeGuiTest, UploadProgressIsWrittenAndSpokenByQuarters) {
  scriptLoads();
  open();
  // Exactly 2 seconds is the shortest length that uploads; 1.9 is refused in the next test.
  record(2.0);
  ASSERT_EQ(transfers.held.size(), 1u);
  EXPECT_EQ(transfers.held[0].seconds, 2.0);
  EXPECT_EQ(transfers.held[0].path, view().recordingFile());
  quiet();
  // 10% is still in the first quarter, 60% is the first report beyond the half and is spoken, and
  // 100% is written but not spoken.
  for (double f : {0.10, 0.60, 1.0}) {
    transfers.progress(0, {upload::Phase::Sending, f});
    EXPECT_EQ(text("audio_status"), wxString::Format("Uploading %d%%", static_cast<int>(f * 100)));
  }
  EXPECT_EQ(said(), std::vector<std::string>{"Uploading 60%"});
  // Everything is sent, but the audio counts as preparing until the transfer finishes with a file
  // id.
  EXPECT_TRUE(view().isPreparing());
  transfers.finish(0, std::string("af-1"));
  EXPECT_EQ(text("audio_status"), "Ready to publish");
  EXPECT_EQ(view().audioFile(), std::optional<std::string>("af-1"));
}

TEST_F(ComposeGuiTest, ShortRecordingIsKeptAndANewOneDropsTheRunningUpload) {
  scriptLoads();
  open();
  // Just under the 2 second minimum: no upload starts, but the file stays so it can be played
  // back.
  record(1.9);
  EXPECT_TRUE(transfers.held.empty());
  EXPECT_EQ(text("audio_status"), "That recording is too short. Record at least 2 seconds.");
  auto const shortFile = view().recordingFile();
  EXPECT_TRUE(std::filesystem::exists(shortFile));
  EXPECT_TRUE(view().buttons.at("play_back")->IsShown());
  EXPECT_EQ(view().buttons.at("record")->GetLabel(), "Record again");

  // Recording again replaces the short take, so its file is deleted and the new one goes up.
  record(2.5);
  EXPECT_FALSE(std::filesystem::exists(shortFile));
  ASSERT_EQ(transfers.held.size(), 1u);
  // The path is read now because the next click replaces it, and the old file could no longer be
  // checked.
  auto const uploading = view().recordingFile();
  click("record");  // a new recording while that one uploads
  EXPECT_FALSE(std::filesystem::exists(uploading));
  EXPECT_EQ(text("audio_status"), "Recording");
  EXPECT_FALSE(view().isPreparing());
  // Late reports from the dropped upload. If the view still listened, the status would turn to
  // "Uploading 50%" and af-old would become the audio of the new recording.
  transfers.progress(0, {upload::Phase::Sending, 0.5});
  transfers.finish(0, std::string("af-old"));
  EXPECT_EQ(text("audio_status"), "Recording");
  EXPECT_FALSE(view().audioFile().has_value());
}

TEST_F(ComposeGuiTest, ALostMicrophoneStopsTheRecordingAndKeepsIt) {
  scriptLoads();
  open();
  click("record");
  quiet();
  recorder.seconds = 3.2;
  // Sets the recorder to stopped without a click, so the view can learn of it only from its timer.
  recorder.state = audio::Recorder::State::Stopped;
  recorder.deviceLost = true;
  services.time.advance(20ms);  // the recorder's next look
  ASSERT_TRUE(settleUntil([&] { return !transfers.held.empty(); }));
  settle();
  // The length is cut to whole seconds for speech, 3.2 becoming 0:03, while the upload below still
  // gets 3.2.
  EXPECT_EQ(said(), (std::vector<std::string>{"Lost the microphone. Recording stopped.", "Stopped, 0:03",
                                               "Uploading\u2026"}));
  ASSERT_EQ(transfers.held.size(), 1u);
  EXPECT_EQ(transfers.held[0].path, view().recordingFile());
  EXPECT_EQ(transfers.held[0].seconds, 3.2);
  EXPECT_TRUE(std::filesystem::exists(view().recordingFile()));
  EXPECT_EQ(view().buttons.at("record")->GetLabel(), "Record again");
  EXPECT_TRUE(view().hasDraft());
}

// Starts from a finished recording whose upload is running, then makes the next recording fail in
// two ways. Each failure must leave the window as if nothing had been recorded.
TEST_F(ComposeGuiTest, ARecordingThatCannotBeginLeavesNoDraft) {
  bool folderGone = false;
  // Has to be set before open(), since options() passes the function to the window only if it is
  // there by then. The flag is captured by reference, so a case can flip it later.
  recordingPaths = [this, &folderGone](std::string const& prefix) -> Result<std::filesystem::path> {
    if (folderGone) return Error{0, "recording_folder", "Couldn't create the recording file", ""};
    return newRecordingPath(prefix, services.time.now());
  };
  scriptLoads();
  open();
  record(2.5);
  ASSERT_EQ(transfers.held.size(), 1u);
  auto const held = view().recordingFile();
  struct Case {
    char const* name;
    std::function<void()> breakIt;
    std::string status;
  };
  // The cases share one window and run in this order: the second restores the folder so that only
  // the microphone fails.
  Case const cases[] = {
      {"the folder cannot be made", [&] { folderGone = true; }, "Couldn't record: Couldn't create the recording file"},
      {"the microphone cannot be opened",
       [&] {
         folderGone = false;
         recorder.refuseStart = true;
       },
       "Couldn't record: Couldn't open the microphone"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    c.breakIt();
    click("record");
    EXPECT_EQ(text("audio_status"), c.status);
    EXPECT_TRUE(view().recordingFile().empty());
    EXPECT_FALSE(view().hasDraft());
    EXPECT_FALSE(view().buttons.at("play_back")->IsShown());
    EXPECT_FALSE(view().buttons.at("discard")->IsShown());
    EXPECT_EQ(view().buttons.at("record")->GetLabel(), "Record");
  }
  // The microphone's refusal left no file behind either.
  EXPECT_FALSE(std::filesystem::exists(recorder.file));
  // The earlier recording was given up as soon as a new one was asked for, even though that one
  // never began.
  EXPECT_FALSE(std::filesystem::exists(held));
  removeRecordingFolder();
}

TEST_F(ComposeGuiTest, ChosenFilesUploadThroughTheServiceOrAreRefused) {
  scriptLoads();
  // Without the fake transfers the upload really runs through the local service and its storage.
  open(false);
  auto const song = dir / "Song.weba";
  // The temporary stream closes at the end of the statement, so the whole file is on disk before
  // it is chosen.
  std::ofstream(song) << std::string(40000, 'x');
  choose("source", 1);
  // The dialog is modal and blocks the click, so the expectation has to wrap it and supply the
  // path. The fixture's chosenPath reads that path back.
  wxTEST_DIALOG(click("choose"), wxExpectModal<wxFileDialog>(wxString::FromUTF8(song.string())));
  EXPECT_EQ(text("file"), "Song.weba");
  ASSERT_TRUE(settleUntil([&] { return text("audio_status") == "Ready to publish"; }, 20s)) << text("audio_status");
  auto const sent = targets();
  auto const has = [&](std::string const& prefix) {
    // rfind with position 0 matches only at the start, which makes this a prefix test.
    return std::any_of(sent.begin(), sent.end(), [&](auto const& t) { return t.rfind(prefix, 0) == 0; });
  };
  EXPECT_TRUE(has("POST /uploads/audio/create"));
  EXPECT_TRUE(has("POST /uploads/audio/complete"));
  EXPECT_EQ(storage.attempts().size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(song));  // a chosen file is never deleted

  auto const notes = dir / "notes.txt";
  std::ofstream(notes) << "hello";
  quiet();
  wxTEST_DIALOG(click("choose"), wxExpectModal<wxFileDialog>(wxString::FromUTF8(notes.string())));
  // The name of a refused file is still shown, so the user can tell which one the message is
  // about.
  EXPECT_EQ(text("file"), "notes.txt");
  EXPECT_EQ(said(), std::vector<std::string>{
                        "That file type isn't supported. Use MP3, M4A, WAV, OGG, Opus, FLAC or AAC."});
}

TEST_F(ComposeGuiTest, PublishSendsTheBubbleBodyAndHandlesTooQuickly) {
  scriptLoads();
  open();
  ASSERT_TRUE(settleUntil([&] { return items("target").size() == 3; }));
  record(3);
  // Finishes the held upload by hand, which gives the view the file id that publishing needs.
  transfers.finish(0, std::string("af-7"));
  view().textboxes.at("title")->ChangeValue("  Knitting news ");
  // Private is picked before the bubble to show that a hidden audience does not get into the body.
  choose("visibility", 4);
  choose("target", 1);
  Reply tooQuick = Reply::error(429, "RATE_LIMITED", "Slow down");
  // The refusal is given for one request only, so it cannot answer the second press.
  tooQuick.times = 1;
  api.script("POST", "/pondles", tooQuick);
  quiet();
  click("publish");
  EXPECT_EQ(view().buttons.at("publish")->GetLabel(), wxString::FromUTF8("Publishing\u2026"));
  // Counted before the answer is handled, so that the one extra request further down is the limits
  // being loaded again after the refusal.
  auto const summaries = requestsTo("/summary").size();
  ASSERT_TRUE(settleUntil([&] { return !said().empty(); }));
  EXPECT_EQ(said(), std::vector<std::string>{"You're posting too quickly. Wait a moment and publish again."});
  EXPECT_EQ(view().buttons.at("publish")->GetLabel(), "Publish");
  ASSERT_TRUE(settleUntil([&] { return requestsTo("/summary").size() == summaries + 1; }));
  auto const posts = requestsTo("/pondles");
  ASSERT_EQ(posts.size(), 1u);
  // Both sides are parsed, so neither key order nor spacing matters, while an extra member would
  // fail. The title has lost its outer blanks.
  EXPECT_EQ(json::parse(posts[0].body), json::parse(R"({"audio_file_id":"af-7","bubble_id":"b-1","is_ai":false,
    "is_explicit":false,"status":"published","title":"Knitting news"})"));

  // Published: spoken, the recording goes and the window closes without asking.
  api.script("POST", "/pondles", Reply::json(201, ok({{"public_id", "p-new"}})));
  // Read while the window exists; after publishing there is no view left to ask.
  auto const file = view().recordingFile();
  quiet();
  // The refusal kept the audio, title and target, so a second press is enough.
  click("publish");
  // frameRef is a weak reference and turns null once the window is destroyed.
  ASSERT_TRUE(settleUntil([&] { return !frameRef; }));
  EXPECT_EQ(said(), std::vector<std::string>{"Published"});
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(ComposeGuiTest, ImportRefusalsAndAnImport) {
  scriptLoads();
  scriptLimits({{"imports_used_today", 1}}, 3);
  open();
  choose("source", 2);
  ASSERT_TRUE(settleUntil([&] { return view().texts.at("import_limit")->IsShown(); }));
  EXPECT_EQ(view().texts.at("import_limit")->GetLabelText(), "2 of 3 imports left today.");
  quiet();
  // Blanks alone count as no link.
  view().textboxes.at("link")->ChangeValue("   ");
  click("import");
  view().textboxes.at("link")->ChangeValue("https://video.example/watch?v=1");
  click("import");
  EXPECT_EQ(said(), (std::vector<std::string>{"Paste a link first", "Tick that you have the rights to share this audio"}));
  EXPECT_EQ(wxWindow::FindFocus(), view().checkboxes.at("rights"));
  view().checkboxes.at("rights")->SetValue(true);
  click("import");
  // One transfer in all: the two refused clicks started none.
  ASSERT_EQ(transfers.held.size(), 1u);
  EXPECT_EQ(transfers.held[0].url, "https://video.example/watch?v=1");
  EXPECT_EQ(text("audio_status"), wxString::FromUTF8("Importing\u2026 this can take a minute for longer tracks."));
  auto const summaries = requestsTo("/summary").size();
  // The error's message is what follows "Import failed: ", and a failed import also loads the
  // limits again.
  transfers.finish(0, Error{422, "http_422", "That link can't be imported.", ""});
  EXPECT_EQ(text("audio_status"), "Import failed: That link can't be imported.");
  ASSERT_TRUE(settleUntil([&] { return requestsTo("/summary").size() == summaries + 1; }));
}

TEST_F(ComposeGuiTest, FirstWindowIsCentredAtItsSizeAndTheNextRestoresTheSavedPlace) {
  scriptLoads();
  open();
  EXPECT_EQ(frame->GetSize(), wxSize(640, 720));
  EXPECT_EQ(frame->GetMinSize(), wxSize(560, 520));
  wxRect const screen = wxDisplay(frame).GetClientArea();
  wxPoint const centre = frame->GetRect().GetPosition() + wxSize(frame->GetSize().x / 2, frame->GetSize().y / 2);
  EXPECT_NEAR(centre.x, screen.x + screen.width / 2, 40);
  // A size that is neither the default 640 by 720 nor below the minimum, so only a restored one
  // can match later.
  frame->SetSize(wxRect(30, 40, 700, 760));
  // Lets the move and resize be processed before the window closes.
  settle();
  closeFrame();
  open();
  EXPECT_EQ(frame->GetSize(), wxSize(700, 760));
}

TEST_F(ComposeGuiTest, ClosingAsksOnlyWithADraftAndDiscardAndCloseNeverAsks) {
  scriptLoads();
  open();
  // Passing false sends a close event the window may veto, which is what leaves room for a
  // question.
  frame->Close(false);  // nothing to lose: no question
  ASSERT_TRUE(settleUntil([&] { return !frameRef; }));

  open();
  // One second is too short to upload, but the kept file is still something to lose.
  record(1.0);
  view().textboxes.at("title")->ChangeValue("Draft");
  auto const file = view().recordingFile();
  // wxID_CANCEL is the "keep editing" answer, so window, title and file must all survive.
  wxTEST_DIALOG(frame->Close(false), wxExpectModal<wxMessageDialog>(wxID_CANCEL).Describe("Discard pondle"));
  settle();
  ASSERT_TRUE(frameRef);
  EXPECT_EQ(text("title"), "Draft");
  EXPECT_TRUE(std::filesystem::exists(file));

  frame->discardAndClose();
  ASSERT_TRUE(settleUntil([&] { return !frameRef; }));
  EXPECT_FALSE(std::filesystem::exists(file));
}

// Signs out from inside the open question. Destroying the window there would pull it from under
// the dialog's own call, so the closing has to wait until Close() has the answer.
TEST_F(ComposeGuiTest, SignOutDuringTheQuestionWaitsForItToReturn) {
  scriptLoads();
  open();
  view().textboxes.at("title")->ChangeValue("Draft");
  struct SignOutWhileAsking : wxExpectModal<wxMessageDialog> {
    SignOutWhileAsking(ComposeFrame* f) : wxExpectModal<wxMessageDialog>(wxID_CANCEL), frame(f) {}
    // Runs in place of the modal dialog, while frame->Close() is still on the stack.
    int OnInvoked(wxMessageDialog* dialog) const override {
      frame->discardAndClose();
      kit::testing::pump(30ms);  // idle time inside the question must not destroy the window
      return wxExpectModal<wxMessageDialog>::OnInvoked(dialog);
    }
    ComposeFrame* frame;
  };
  // Taken beforehand, because view() goes through the frame and cannot be used once that is gone.
  wxWeakRef<ComposeView> viewRef(&view());
  wxTEST_DIALOG(frame->Close(false), SignOutWhileAsking(frame));
  // "Keep editing" was answered, yet the sign-out closes the window once the question returned.
  ASSERT_TRUE(settleUntil([&] { return !frameRef; }));
  EXPECT_FALSE(viewRef);
}

TEST_F(ComposeGuiTest, EscapeAsksWithATitleAndClosesWithNothing) {
  scriptLoads();
  open();
  view().textboxes.at("title")->ChangeValue("Typed");
  wxTEST_DIALOG(click("cancel"), wxExpectModal<wxMessageDialog>(wxID_CANCEL));
  settle();
  EXPECT_TRUE(frameRef);
  // ChangeValue sends no text event, so the view must read the box itself when it decides whether
  // there is a draft.
  view().textboxes.at("title")->ChangeValue("");
  // No dialog is expected this time: with the title empty there is nothing to ask about.
  click("cancel");
  ASSERT_TRUE(settleUntil([&] { return !frameRef; }));
}

}  // namespace
}  // namespace talvoro::ui::testing
