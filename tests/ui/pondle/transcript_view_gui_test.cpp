// The transcript screen against the local service: waiting, the final
// outcomes, failed polls, the kept caret, Ctrl+T and play from here.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/audio/wav.h"
#include "tests/support/view_fixture.h"
#include "tools/localservice/routes_audio.h"
#include "tools/localservice/routes_pondle.h"
#include "ui/pondle/transcript_view.h"

namespace talvoro::ui {
namespace {

using localservice::Reply;
using nlohmann::json;
using State = audio::ContentPlayer::State;
using namespace std::chrono_literals;

// The smallest transcript answer: a state and no text. It serves for the waiting states, for
// "failed", and for "archived", which stands in for a state the view doesn't know.
json status(std::string value) { return {{"status", std::move(value)}}; }

// A finished transcript. Each entry of words pairs a spoken word with its start in seconds; an
// empty array leaves the view with text but no play button.
json done(std::string text, json words) {
  return {{"status", "done"}, {"text", std::move(text)}, {"words", std::move(words)}};
}

// The pondle as the service lists it. Its ten seconds match the length of the WAV that
// PlayFromHere stores.
json record(std::string id) {
  return {{"public_id", std::move(id)}, {"title", "Rain walk"}, {"duration_seconds", 10},
          {"author", {{"id", "u-bo"}, {"username", "bo"}}}};
}

// The transcript and audio routes need no sign-in: the program's services
// talk to the local service signed out.
class TranscriptViewTest : public testing::ViewTest {
 protected:
  // Puts "t-1" where the media host serves a WAV, holding the world's mutex while the shared list
  // changes. If the world began with 6 pondles, pad-6, pad-7 and pad-8 would be added and "t-1"
  // would land at index 9.
  TranscriptViewTest() {
    std::lock_guard lock(service.world().mutex);
    auto& pondles = service.world().pondles;
    // The media host names audio by position; a WAV file sits at every fourth place after the first.
    while (pondles.size() % 4 != 1) pondles.push_back(record("pad-" + std::to_string(pondles.size())));
    // Must come before the push: only then is size() the index "t-1" is about to take.
    audioName = localservice::pondleAudioName("t-1", pondles.size());
    pondles.push_back(record("t-1"));
    pondle.public_id = "t-1";
    pondle.title = "Rain walk";
    pondle.author.username = "bo";
  }

  // Generous: the first window of the run can take seconds to come up on a busy machine.
  bool pumpUntil(std::function<bool()> const& done, std::chrono::milliseconds limit = 20s) {
    return ViewTest::pumpUntil(done, limit);
  }

  // Queues the answers before the view exists, because the view asks for its transcript as it
  // opens. The wait wants exactly one request in the log, so a test that opens several views has
  // to clear the log between them.
  TranscriptView* open(std::vector<json> answers) {
    service.pondleRoutes->setTranscript("t-1", std::move(answers));
    auto* view = push(new TranscriptView(stack, context, pondle));
    EXPECT_TRUE(pumpUntil([&] { return requestsOnPath("GET", kPath) == 1 && text(view) != loading; }));
    return view;
  }

  // Ten seconds on: one tick of the poll, and its answer.
  void poll(TranscriptView*) {
    // Counted before the clock moves; afterwards the new request could already be in the count,
    // and the wait would be for one too many.
    auto const before = requestsOnPath("GET", kPath);
    services.time.advance(10s);
    EXPECT_TRUE(pumpUntil([&] { return answered(before + 1); }));
    settle(150ms);  // the answer still has to reach the view on a busy machine
  }

  // Counts requests that have been answered: a logged request keeps status 0 until its reply is
  // sent. requestsOnPath also counts those still waiting, and the gate test relies on that
  // difference.
  bool answered(std::size_t count) {
    auto const all = service.api.requests();
    std::size_t n = 0;
    // The conditional applies to the whole && expression, so this adds 1 only when both the path
    // and the status match.
    for (auto const& r : all) n += r.path == kPath && r.status != 0 ? 1 : 0;
    return n >= count;
  }

  static wxString text(TranscriptView* view) { return view->textboxes.at("text")->GetValue(); }
  static bool playShown(TranscriptView* view) { return view->buttons.at("play_here")->IsShown(); }

  static constexpr char const* kPath = "/pondles/t-1/transcript";
  // Decoded explicitly as UTF-8 because the ellipsis is outside ASCII; a plain conversion from
  // char const* would depend on the locale.
  wxString const loading = wxString::FromUTF8("Loading the transcript\u2026");
  wxString const waiting = "The transcript is being made. Checking every 10 seconds.";
  sdk::models::Pondle pondle;
  std::string audioName;
};

// Both waiting states look alike to the user and are silent. Only the change from waiting to done
// is spoken, and it also ends the polling.
TEST_F(TranscriptViewTest, WaitingThenDoneSpeaksOnceAndStopsPolling) {
  auto* view = open({status("pending"), status("processing"), done("Rain on the roof", json::array({{{"start", 0.2}, {"w", "Rain"}}}))});
  EXPECT_EQ(text(view), waiting);
  EXPECT_FALSE(playShown(view));
  EXPECT_TRUE(view->pollTimer().running());
  // poll() advances the clock by this same interval, which is what makes one call equal one tick.
  EXPECT_EQ(view->pollTimer().interval(), 10s);

  poll(view);
  EXPECT_EQ(text(view), waiting);
  EXPECT_TRUE(said().empty());

  poll(view);
  EXPECT_EQ(text(view), "Rain on the roof");
  EXPECT_TRUE(playShown(view));
  EXPECT_FALSE(view->pollTimer().running());
  EXPECT_EQ(said(), std::vector<std::string>{"Transcript ready"});

  // Asking again (the transcript is final now) says nothing more.
  view->load();
  // The fourth answer: one from opening, two from polls and one from the load above.
  pumpUntil([&] { return answered(4); });
  settle(20ms);
  EXPECT_EQ(said(), std::vector<std::string>{"Transcript ready"});
}

// Every outcome here ends the polling and hides the play button. An outcome is spoken only if the
// user was left waiting for it; one that arrives with the first answer is just shown.
TEST_F(TranscriptViewTest, FinalOutcomes) {
  const struct {
    const char* name;
    std::vector<json> answers;
    std::string text;
    std::vector<std::string> said;
  } cases[] = {
      {"processing then failed", {status("processing"), status("failed")}, "The transcript couldn't be made.",
       {"Transcript unavailable"}},
      {"pending then an unknown state", {status("pending"), status("archived")}, "This pondle has no transcript.",
       {"Transcript unavailable"}},
      {"low speech at once: nothing said", {{{"status", "skipped"}, {"skip_reason", "low_speech"}}},
       "No transcript: this pondle has too little speech.", {}},
      {"done at once without words: nothing said, no button", {done("Only text", json::array())}, "Only text", {}},
  };
  for (const auto& c : cases) {
    // said() is compared as a whole below, so speech from the previous round must not carry over.
    quiet();
    auto* view = open(c.answers);
    // A case that is final at once has already stopped its timer. Polling it would wait the full
    // 20 seconds for a request that never comes.
    if (view->pollTimer().running()) poll(view);
    EXPECT_EQ(text(view).utf8_string(), c.text) << c.name;
    EXPECT_FALSE(view->pollTimer().running()) << c.name;
    EXPECT_FALSE(playShown(view)) << c.name;
    EXPECT_EQ(said(), c.said) << c.name;
    view->goBack();
    settle(20ms);
    // open() waits for a count of exactly one. The first case makes two requests, so without this
    // the next view's request would be the third and the wait would fail.
    service.api.clearRequests();
  }
}

// A failed poll is not an outcome: the error replaces the waiting text, but nothing is spoken and
// the timer keeps running, which is how the next poll can recover.
TEST_F(TranscriptViewTest, AFailedPollShowsTheErrorAndTheNextPollMendsIt) {
  auto* view = open({status("pending"), done("Rain on the roof", json::array())});
  Reply failure = Reply::error(500, "INTERNAL", "Something broke");
  // Fails one request only; the poll after it gets its answer from the transcript route again.
  failure.times = 1;
  service.api.script("GET", kPath, failure);
  poll(view);
  EXPECT_TRUE(text(view).StartsWith("Couldn't load the transcript: ")) << text(view);
  EXPECT_TRUE(view->pollTimer().running());
  EXPECT_TRUE(said().empty());
  poll(view);
  EXPECT_EQ(text(view), "Rain on the roof");
  EXPECT_EQ(said(), std::vector<std::string>{"Transcript ready"});
}

// A later load never drops an earlier one: both answers apply, in the order
// they arrive, so a slow "done" that comes after a quick "pending" still ends
// the wait.
TEST_F(TranscriptViewTest, AnEarlierLoadArrivingLastStillApplies) {
  auto* view = open({status("pending"), status("pending")});
  auto gate = std::make_shared<localservice::Gate>();
  // A scripted reply is the whole response body, so the success and data wrapper is written out
  // here, whereas setTranscript takes the bare transcript.
  Reply slow = Reply::json(200, json({{"success", true}, {"data", done("Rain on the roof", json::array())}}).dump());
  slow.gate = gate;
  // Only the poll's request is held. The load that follows must reach the route and get its
  // "pending" straight away.
  slow.times = 1;
  service.api.script("GET", kPath, slow);
  // The clock is moved directly because poll() would wait for an answer that the gate is holding
  // back.
  services.time.advance(10s);  // the poll's request waits at the gate
  // The held request must have arrived before load() is called, or load() could take the slow
  // reply in its place.
  ASSERT_TRUE(pumpUntil([&] { return requestsOnPath("GET", kPath) == 2; }));
  view->load();  // answered at once: still being made
  // Three requests are out by now, but only two are answered: the opening one and the load.
  ASSERT_TRUE(pumpUntil([&] { return answered(2); }));
  settle(150ms);
  EXPECT_EQ(text(view), waiting);
  gate->open();
  EXPECT_TRUE(pumpUntil([&] { return text(view) == "Rain on the roof"; })) << "the earlier answer was dropped";
  EXPECT_FALSE(view->pollTimer().running());
  EXPECT_EQ(said(), std::vector<std::string>{"Transcript ready"});
}

// Setting a text control's value moves its caret, so a screen reader user would lose their place
// if an unchanged transcript were written again.
TEST_F(TranscriptViewTest, AnAnswerThatBringsNothingNewKeepsTheCaret) {
  auto* view = open({done("Rain on the roof", json::array())});
  auto* box = view->textboxes.at("text");
  // Just before "on", away from the start, where a rewritten text could leave the caret.
  box->SetInsertionPoint(5);
  view->load();
  pumpUntil([&] { return answered(2); });
  settle(20ms);
  EXPECT_EQ(box->GetInsertionPoint(), 5);
}

TEST_F(TranscriptViewTest, OnlyCtrlTOpensTheTranscript) {
  const struct {
    int modifiers;
    bool opens;
  } cases[] = {
      {wxMOD_CONTROL, true},
      {wxMOD_CONTROL | wxMOD_SHIFT, false},
      {wxMOD_CONTROL | wxMOD_ALT, false},
      {wxMOD_NONE, false},
      {wxMOD_ALT, false},
  };
  service.pondleRoutes->setTranscript("t-1", {done("Rain", json::array())});
  for (const auto& c : cases) {
    // Taken afresh each round, since the view opened by the first case stays on the stack.
    auto const before = stack->views().size();
    // The event is built by hand and passed straight to openOnKey, so no window needs the keyboard
    // focus.
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = 'T';
    key.m_controlDown = (c.modifiers & wxMOD_CONTROL) != 0;
    key.m_shiftDown = (c.modifiers & wxMOD_SHIFT) != 0;
    key.m_altDown = (c.modifiers & wxMOD_ALT) != 0;
    EXPECT_EQ(TranscriptView::openOnKey(context, key, pondle), c.opens) << c.modifiers;
    settle(20ms);
    EXPECT_EQ(stack->views().size(), before + (c.opens ? 1 : 0)) << c.modifiers;
    if (c.opens) {
      EXPECT_NE(dynamic_cast<TranscriptView*>(stack->current()), nullptr);
    }
  }
}

class PlayFromHere : public TranscriptViewTest {
 protected:
  PlayFromHere() {
    // Ten seconds of silence: 8000 samples a second, one channel, 80000 samples.
    auto const wav = testing::makeWav(8000, 1, 8000 * 10, [](std::uint32_t, std::uint16_t) { return 0.0; });
    service.media.put(audioName, std::string(wav.begin(), wav.end()), "audio/wav");
  }

  // The controller learns of the player's state on its tick.
  bool playing() {
    return pumpUntil([&] {
      services.playback->tick();
      return services.playback->stateFor("t-1") == State::Playing;
    });
  }

  // The caret is set after open() has seen the text arrive, because filling the box would move it.
  // It counts characters: "One" covers 0 to 2 and "two" covers 4 to 6.
  TranscriptView* openAt(long caret) {
    auto* view = open({done("One two three four",
                            json::array({{{"start", 0.4}, {"w", "One"}},
                                         {{"start", 4.0}, {"w", "two"}},
                                         {{"start", 7.5}, {"w", "three"}},
                                         {{"start", 8.0}, {"w", "four"}}}))});
    view->textboxes.at("text")->SetInsertionPoint(caret);
    return view;
  }
};

// Playback begins one second ahead of the word under the caret, so 4.0 becomes 3.0, and that
// earlier time is the one spoken.
TEST_F(PlayFromHere, AStartOfThreeSecondsOnAPondleNotCurrentPlaysFromThreeSeconds) {
  auto* view = openAt(5);  // inside "two", which starts at 4 s
  view->playFromCaret();
  ASSERT_TRUE(playing());
  pumpUntil([&] {
    services.playback->tick();
    // The player can report Playing before it has reached the requested place, so the position is
    // awaited before it is measured.
    return services.player->snapshot().position >= 2.9;
  });
  EXPECT_NEAR(services.player->snapshot().position, 3.0, 0.1);
  EXPECT_TRUE(saidText("Playing from 0:03"));
}

// With the pondle already loaded and paused, playing from the caret must both move the position
// and resume. The word's start of 8.0 gives 7.0 after the one-second lead.
TEST_F(PlayFromHere, TheCurrentPondleJumpsAndResumes) {
  services.playback->play(pondle);
  ASSERT_TRUE(playing());
  services.playback->togglePause();
  pumpUntil([&] {
    services.playback->tick();
    // The pause must have taken effect first; otherwise playing() below could succeed on the old
    // Playing state without any resume.
    return services.player->snapshot().state == State::Paused;
  });
  auto* view = openAt(19);  // in "four": 7 s
  view->playFromCaret();
  ASSERT_TRUE(playing());
  EXPECT_NEAR(services.player->snapshot().position, 7.0, 0.1);
  EXPECT_TRUE(saidText("Playing from 0:07"));
}

}  // namespace
}  // namespace talvoro::ui
