/*
 * Drives the playback controller over the rig's local service and scripted player, and checks the
 * listening reports, the spoken messages, the queue and which clip owns the bar. The controller
 * reads its time from `now`, which moves only when a test adds to it, while the player and the
 * workers run in real time. Worker results come back through the GUI queue, so a test must drain
 * it to see them. `until` also pulls the device, which moves the position on, whereas `untilQuiet`
 * leaves the position alone. The end of a pondle, a lost output and the periodic reports are dealt
 * with in tick(), which the tests call by hand.
 */
#include "audio/playback_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/audio/audio_fixtures.h"
#include "tests/audio/player_rig.h"
#include "tests/support/worker_flush.h"
#include "tools/localservice/api_server.h"
#include "tools/localservice/media_server.h"

namespace talvoro::playback {
namespace {

using namespace std::chrono_literals;
using audio::ContentPlayer;
using State = ContentPlayer::State;
using localservice::Reply;
using Json = nlohmann::json;

Pondle pondle(std::string id, std::string title = "Morning by the lake") {
  Pondle p;
  p.public_id = std::move(id);
  p.title = std::move(title);
  p.author.full_name = "Ann Lee";
  p.author.username = "ann";
  return p;
}

// The rig is a base class, so its api client and player are built before the controller that uses
// them and destroyed after it.
class Controller : public ::testing::Test, protected testing::PlayerRig {
 protected:
  // Only checkPeriodic moves this clock. In the other tests no time passes between two ticks as
  // far as the controller can tell.
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + 1000s;
  PlaybackController controller{api, player, [this] { return now; }};
  std::vector<std::string> messages;
  int changes = 0;
  // Both connections are declared after the controller and the members their handlers write to, so
  // they are destroyed before them.
  Signal<std::string>::Connection onMessage = controller.message.connect([this](std::string m) { messages.push_back(m); });
  Signal<>::Connection onChanged = controller.changed.connect([this] { ++changes; });

  // Runs the GUI queue only, leaving the device alone.
  bool untilQuiet(State s) {
    // The deadline uses the real clock because nothing moves `now` during the wait. On a timeout
    // the result is false, and the player is in some other state.
    auto const deadline = std::chrono::steady_clock::now() + 10s;
    while (player.snapshot().state != s) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      ui.drain();
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  // A periodic report needs 2 s since the last one and a move of `step`.
  void checkPeriodic(double duration, bool tells, double step) {
    // Both values are set before play(), since the rig's decoder factory reads `tellsLength` at
    // the moment it makes the decoder.
    script->seconds = duration;
    tellsLength = tells;
    controller.play(pondle("p-1"));
    ASSERT_TRUE(untilPlayer(State::Playing));
    now += 5s;
    controller.tick();  // Loading to Playing: the first periodic report
    auto const seekAndTick = [&](double to, std::chrono::seconds later) {
      now += later;
      // Without a pull the position at the tick is exactly `to`, which is what lets the last check
      // compare doubles.
      player.seek(to);
      untilQuiet(State::Playing);
      controller.tick();
    };
    seekAndTick(step - 0.5, 3s);  // not far enough
    // With a step of 6 the three seeks go to 5.5, 6.3 and 18. The extra 0.3 s leaves room for the
    // first report to lie a little past 0, because untilPlayer pulls the device while it waits.
    seekAndTick(step + 0.3, 3s);  // far enough
    seekAndTick(3 * step, 1s);    // far enough, but too soon
    auto const sent = reportsAfter(2);
    ASSERT_EQ(sent.size(), 2u);
    // The two reports may arrive in either order, so the larger position is taken as the second
    // one. The first was sent near the start.
    double const second = std::max(sent[0]["duration_seconds"].get<double>(), sent[1]["duration_seconds"].get<double>());
    EXPECT_DOUBLE_EQ(second, step + 0.3);
  }

  // Gives the reports in the order the service received them, which need not be the order they
  // were sent in.
  std::vector<Json> reports() {
    std::vector<Json> out;
    for (auto const& r : server.requests()) {
      if (r.method == "POST" && r.path == "/analytics/listen") out.push_back(Json::parse(r.body));
    }
    return out;
  }
  // Waits for the fire-and-forget reports to reach the service, and for
  // every other request already handed to the workers, so a report too many
  // is seen.
  std::vector<Json> reportsAfter(std::size_t count) {
    // A timeout isn't checked here: the shorter list goes back to the caller, whose own size check
    // then fails. The wait pulls the device, so a playing sound moves on meanwhile.
    until([&] { return reports().size() >= count; });
    // The 2 matches the number given to the rig's executor. With a smaller number a worker could
    // still hold a report when the list is read.
    EXPECT_TRUE(testing::flushWorkers(executor, 2));
    ui.drain();
    return reports();
  }
  int audioRequests(std::string const& id) {
    int n = 0;
    // Each comparison adds 0 or 1, so this counts the address fetches for one pondle.
    for (auto const& r : server.requests()) n += r.method == "GET" && r.path == "/pondles/" + id + "/audio";
    return n;
  }
};

TEST_F(Controller, PlaysTheServiceAddressAndFollowsThePlayer) {
  script->seconds = 30;
  controller.play(pondle("p-1"));
  // Nothing has drained the GUI queue since play(), so the service's reply can't have been handled
  // yet, however fast it came. The length is still unknown and left out of the text.
  EXPECT_EQ(controller.describe(), "Ann Lee: Morning by the lake, 0:00") << "while the address is fetched";
  EXPECT_EQ(controller.stateFor("p-1"), State::Idle);
  ASSERT_TRUE(untilPlayer(State::Playing));
  controller.tick();
  EXPECT_EQ(controller.stateFor("p-1"), State::Playing);
  EXPECT_EQ(controller.stateFor("p-2"), State::Idle);
  EXPECT_EQ(audioRequests("p-1"), 1);
  EXPECT_EQ(controller.describe(), "Ann Lee: Morning by the lake, 0:00 of 0:30, playing");
  controller.setSpeed(1.5f);
  EXPECT_TRUE(controller.describe().ends_with(", at 1.5×")) << controller.describe();
}

TEST_F(Controller, ResumesWhereTheListenerLeftOff) {
  struct Case {
    std::optional<sdk::models::PondleListenProgress> progress;
    double start;
  };
  // Stopping at 4.9 s starts over while 6 s resumes at 6, so the limit lies between them. A
  // completed listen starts from 0 even with 20 s stored.
  Case const cases[] = {
      {sdk::models::PondleListenProgress{false, 4.9}, 0},
      {sdk::models::PondleListenProgress{false, 6}, 6},
      {sdk::models::PondleListenProgress{true, 20}, 0},
      {std::nullopt, 0},
  };
  script->seconds = 60;
  for (auto const& c : cases) {
    Pondle p = pondle("p-1");
    p.listen_progress = c.progress;
    controller.play(p);
    // `until` would pull the device and move the position past the exact value compared below.
    // From the second case on, the wait also relies on play() taking the player out of Playing at
    // once, or it would end on the previous case's sound.
    ASSERT_TRUE(untilQuiet(State::Playing));
    EXPECT_EQ(player.snapshot().position, c.start);
  }
}

TEST_F(Controller, AddressFailuresAreSpokenAndDropThePondle) {
  struct Case {
    Reply reply;
    std::string message;
  };
  Case const cases[] = {
      {Reply::error(409, "AUDIO_NOT_READY", "Still processing"), "This pondle is still processing"},
      {Reply::error(404, "NOT_FOUND", "Pondle not found"), "Couldn't play: Pondle not found"},
      // An address the decoder would open as a local file is never played.
      {Reply::json(200, R"({"success":true,"data":{"signedUrl":"file:///etc/passwd","variant":"x"}})"),
       "Couldn't play this pondle"},
      {Reply::json(200, R"({"success":true,"data":{"signedUrl":"/etc/passwd","variant":"x"}})"),
       "Couldn't play this pondle"},
  };
  for (auto const& c : cases) {
    server.clearScripts();
    server.script("GET", "/pondles/p-1/audio", c.reply);
    // The wait below ends at the first message, so one left from the previous case would end it
    // too early.
    messages.clear();
    controller.play(pondle("p-1"));
    ASSERT_TRUE(until([&] { return !messages.empty(); }));
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
    EXPECT_FALSE(controller.current().has_value());
    // The player was never given an address, so it is Idle here and not Failed as it is when a
    // file can't be decoded.
    EXPECT_EQ(player.snapshot().state, State::Idle);
  }
}

TEST_F(Controller, AFileThatDecodesToNothingIsSpokenAsAFailureToOpen) {
  // The scripted tone never looks at the file's bytes, so this needs the real decoders. The flag
  // is read when the decoder is made and has to be set before play().
  realDecoders = true;
  media.put("broken.flac", testing::sampleBytes("garbage_after_100.flac"));
  server.script("GET", "/pondles/p-1/audio",
                Reply::json(200, R"({"success":true,"data":{"signedUrl":")" + media.url() +
                                     R"(broken.flac","variant":"x"}})"));
  controller.play(pondle("p-1"));
  // tick() is called inside the wait because the player's own failure becomes a message there. The
  // address failures in the test above are spoken without a tick.
  ASSERT_TRUE(until([&] {
    controller.tick();
    return !messages.empty();
  }));
  EXPECT_EQ(messages, std::vector<std::string>{"The file has no audio"});
  EXPECT_EQ(player.snapshot().state, State::Failed);
}

TEST_F(Controller, PausingReportsThePositionOnlyWhenThereIsOne) {
  script->seconds = 60;
  controller.play(pondle("p-1"));
  // The device is not pulled, so the position stays exactly where it starts.
  ASSERT_TRUE(untilQuiet(State::Playing));
  controller.togglePause();
  EXPECT_EQ(player.snapshot().state, State::Paused);
  // Only after the workers are flushed does an empty list prove anything; before that a report
  // could still be on its way.
  ASSERT_TRUE(testing::flushWorkers(executor, 2));
  EXPECT_TRUE(reports().empty()) << "pausing at 0 sends nothing";
  controller.togglePause();  // resuming: the tick's first periodic report may go out
  player.seek(12.3);
  ASSERT_TRUE(untilQuiet(State::Playing));
  controller.togglePause();
  // Reports are sent without waiting, so they may arrive in any order.
  auto sent = reportsAfter(2);
  // The pause report is found by its position, 12.3, since a periodic one from near 0 may stand
  // beside it.
  auto const found = std::find_if(sent.begin(), sent.end(),
                                  [](Json const& r) { return r["duration_seconds"].get<double>() > 1; });
  ASSERT_NE(found, sent.end());
  Json const last = *found;
  EXPECT_EQ(last["completed"], false);
  EXPECT_DOUBLE_EQ(last["duration_seconds"].get<double>(), 12.3);
  EXPECT_EQ(last["platform"], "desktop");
  EXPECT_EQ(last["pondle_id"], "p-1");
  EXPECT_FALSE(last.contains("country"));
  EXPECT_FALSE(last.contains("ref_source"));
  // The pause also updates the progress stored in the current pondle, the same field play() takes
  // its starting point from.
  EXPECT_EQ(controller.current()->listen_progress->completed, false);
  EXPECT_DOUBLE_EQ(controller.current()->listen_progress->last_position_seconds, 12.3);
}

TEST_F(Controller, PeriodicReportsOfASixtySecondPondleEverySixSeconds) { checkPeriodic(60, true, 6); }
// The step is 6 s at a length of 60 s, a tenth of it, but at 300 s it is 10 s and not 30.
TEST_F(Controller, PeriodicReportsOfALongPondleEveryTenSeconds) { checkPeriodic(300, true, 10); }
// The tone still lasts 300 s, but the decoder doesn't say so, and the step is then 10 s.
TEST_F(Controller, PeriodicReportsWithoutADurationEveryTenSeconds) { checkPeriodic(300, false, 10); }

TEST_F(Controller, FinishingReportsOnceAndStaysCurrentAtTheEnd) {
  script->seconds = 0.5;
  controller.play(pondle("p-1"));
  ASSERT_TRUE(untilPlayer(State::Finished));
  controller.tick();
  // The player is still Finished at this second tick, which must not send another report or say
  // "Finished" again.
  controller.tick();
  auto sent = reportsAfter(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["completed"], true);
  EXPECT_DOUBLE_EQ(sent[0]["duration_seconds"].get<double>(), 0.5);
  EXPECT_EQ(messages, std::vector<std::string>{"Finished"});
  ASSERT_TRUE(controller.current().has_value());
  EXPECT_TRUE(controller.current()->listen_progress->completed);
  // A finished pondle reads as Idle although current() still holds it.
  EXPECT_EQ(controller.stateFor("p-1"), State::Idle);
  controller.stop();
  EXPECT_EQ(reportsAfter(1).size(), 1u) << "stop after a completion sends nothing";
}

TEST_F(Controller, AStreamThatBrokeOffIsNotACompletedListen) {
  script->seconds = 4;
  // The tone breaks off at 1 s of 4. The player ends in Finished just as after a full listen, and
  // only `endedEarly` tells the two apart.
  script->failAt = 1.0;
  controller.playFrom({pondle("p-1"), pondle("p-2", "A song I wrote")}, 0);
  ASSERT_TRUE(untilPlayer(State::Finished));
  ASSERT_TRUE(player.snapshot().endedEarly);
  controller.tick();
  auto const sent = reportsAfter(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["completed"], false);
  EXPECT_NEAR(sent[0]["duration_seconds"].get<double>(), 1.0, 0.05);
  // The report names the pondle that broke off, although the same tick has already made p-2
  // current.
  EXPECT_EQ(sent[0]["pondle_id"], "p-1");
  // The queue still moves on.
  EXPECT_EQ(controller.current()->public_id, "p-2");
}

TEST_F(Controller, QueueMovesOnAndNavigatesWithinItsBounds) {
  script->seconds = 0.3;
  controller.playFrom({pondle("p-1"), pondle("p-2")}, 2);
  EXPECT_FALSE(controller.current().has_value()) << "an index at the list's end changes nothing";
  controller.playFrom({pondle("p-1"), pondle("p-2")}, 0);
  EXPECT_FALSE(controller.previous());
  ASSERT_TRUE(untilPlayer(State::Finished));
  // Reaching the end doesn't advance the queue by itself in this test; the tick notices the
  // finished player and starts p-2.
  controller.tick();
  EXPECT_EQ(controller.current()->public_id, "p-2");
  EXPECT_FALSE(controller.next());
  EXPECT_TRUE(controller.previous());
  EXPECT_EQ(controller.current()->public_id, "p-1");
  // Going back fetches the address anew, one request from playFrom and one from previous(). The
  // second is made on a worker, so the count has to be waited for.
  EXPECT_TRUE(until([&] { return audioRequests("p-1") == 2; }));
}

TEST_F(Controller, ToggleAndStopAll) {
  script->seconds = 30;
  EXPECT_FALSE(controller.stopAll()) << "nothing current and no clip listener";
  controller.toggle(pondle("p-1"));
  ASSERT_TRUE(untilPlayer(State::Playing));
  // Toggling the current pondle pauses it, while toggling another one starts that one in a queue
  // of its own.
  controller.toggle(pondle("p-1"));
  EXPECT_EQ(player.snapshot().state, State::Paused);
  controller.toggle(pondle("p-2"));
  EXPECT_EQ(controller.current()->public_id, "p-2");
  EXPECT_FALSE(controller.previous()) << "toggling another pondle replaced the queue";

  ContentPlayer clip{options()};
  // stopPlayer stands before the `||` so that it runs even when an earlier listener has already
  // set `stopped`. The other way round, the clip would go on playing.
  auto listener = controller.stopAllRequested.connect([&](bool& stopped) { stopped = stopPlayer(clip) || stopped; });
  // With the pondle stopped first, a true from stopAll() can only come from the clip.
  controller.stop();
  // The source can be any text here, because the rig's tone decoder ignores it.
  clip.play("clip", 0);
  EXPECT_TRUE(controller.stopAll());
  EXPECT_EQ(clip.snapshot().state, State::Idle);
}

TEST_F(Controller, ALostOutputIsSaidOnceAndPlayingWorksAgainOnceOneIsBack) {
  script->seconds = 30;
  controller.play(pondle("p-1"));
  ASSERT_TRUE(untilPlayer(State::Playing));
  controller.tick();  // the first periodic report, near the start
  // Waiting until 0.2 s sets the position of the coming pause report apart from the first one near
  // 0.
  ASSERT_TRUE(until([&] { return player.snapshot().position >= 0.2; }));
  backend->unplug(audio::DeviceKind::playback, "Manual output");
  ASSERT_TRUE(untilPlayer(State::Paused));
  controller.tick();
  controller.tick();
  EXPECT_EQ(std::count(messages.begin(), messages.end(), std::string(kOutputLost)), 1);
  EXPECT_TRUE(controller.describe().ends_with(", paused")) << controller.describe();
  // Where the sound stopped is reported as the listen's position.
  auto const sent = reportsAfter(2);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_GE(std::max(sent[0]["duration_seconds"].get<double>(), sent[1]["duration_seconds"].get<double>()), 0.2);

  // A failed resume leaves the player Paused with its own message, so the same key can be tried
  // again once an output is back.
  controller.togglePause();  // nothing to play on yet
  EXPECT_EQ(messages.back(), "Couldn't open the audio output");
  EXPECT_EQ(player.snapshot().state, State::Paused);
  backend->plugIn(audio::DeviceKind::playback, "Manual output");
  controller.togglePause();
  EXPECT_EQ(player.snapshot().state, State::Playing);
  // The loss was already spoken, so a tick after the recovery must leave the count at 1.
  controller.tick();
  EXPECT_EQ(std::count(messages.begin(), messages.end(), std::string(kOutputLost)), 1);

  // A clip that loses its output is said too.
  controller.stop();
  ContentPlayer clip{options()};
  controller.clipStarted(clip, "Bo Park: audio comment");
  clip.play("clip", 0);
  ASSERT_TRUE(until([&] { return clip.snapshot().state == State::Playing; }));
  backend->unplug(audio::DeviceKind::playback, "Manual output");
  ASSERT_TRUE(until([&] { return clip.snapshot().state == State::Paused; }));
  controller.tick();
  EXPECT_EQ(std::count(messages.begin(), messages.end(), std::string(kOutputLost)), 2);
  // The controller keeps the clip's address, and the local clip is destroyed before the fixture's
  // controller, so it has to be told first.
  controller.clipGone(clip);
  backend->plugIn(audio::DeviceKind::playback, "Manual output");
}

TEST_F(Controller, ActiveClipAndItsDescription) {
  script->seconds = 30;
  ContentPlayer clip{options()};
  controller.clipStarted(clip, "Bo Park: audio comment");
  // Announcing a clip isn't enough to make it active; its player must also be out of Idle.
  EXPECT_EQ(controller.activeClip(), nullptr) << "an idle clip is not active";
  clip.play("clip", 0);
  EXPECT_EQ(controller.activeClip(), &clip) << "loading";
  ASSERT_TRUE(until([&] { return clip.snapshot().state == State::Playing; }));
  clip.pause();
  EXPECT_EQ(controller.activeClip(), &clip) << "paused, and it owns the bar";
  EXPECT_EQ(controller.describe(), "Bo Park: audio comment, 0:00 of 0:30, paused");
  // The clip is still paused at this point, so the later start decides who owns the bar.
  controller.play(pondle("p-1"));
  EXPECT_EQ(controller.activeClip(), nullptr) << "a pondle started after the clip takes the bar";
  controller.clipGone(clip);
  EXPECT_EQ(controller.activeClip(), nullptr);
}

// The player belongs to the GUI thread: a key, a tick or a list's play that
// reached it from a worker would race the tick that reads the same queue.
// In the test build such a call ends the process.
using ControllerDeathTest = Controller;
TEST_F(ControllerDeathTest, AControlFromAnotherThreadAborts) {
  // The rig already runs worker threads, and a plain fork would copy only the calling one. The
  // "threadsafe" style starts the test program again for each death check, so the child builds its
  // own rig.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<std::pair<char const*, std::function<void()>>> const calls{
      {"togglePause", [&] { controller.togglePause(); }},
      {"tick", [&] { controller.tick(); }},
      {"playFrom", [&] { controller.playFrom({pondle("p1")}, 0); }},
  };
  for (auto const& [name, call] : calls) {
    SCOPED_TRACE(name);
    // The abort happens in a child process, so the controller in this process survives and serves
    // the next case. The text is matched against what the child writes to stderr.
    EXPECT_DEATH(
        {
          controller.stateFor("p1");  // the GUI thread uses it first
          std::thread(call).join();
        },
        "used on another thread");
  }
}

}  // namespace
}  // namespace talvoro::playback
