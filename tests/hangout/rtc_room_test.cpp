/*
 * Plays the live room library's part with the Loopback and checks what RtcRoom tells its owner,
 * mostly as text lines that HeardEvents collects in order. An event travels from the loopback into
 * the owner's queue and runs only when a test drains that queue, so each check depends on what has
 * been drained before it. Work asked of the room, such as attaching a voice or publishing, runs as
 * jobs on the executor, and the tests wait for a visible effect of it. The loopback, the library's
 * start and the number of closing rooms are shared by the whole process, so tests reset them or
 * compare differences.
 */
#include "hangout/rtc_room.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "base/executor.h"
#include "hangout/hangout_stage.h"
#include "hangout/rtc_room_state.h"
#include "tests/hangout/heard_events.h"
#include "platform/liveroom/loopback.h"
#include "tests/support/captured_log.h"
#include "tests/support/ui_queue.h"
#include "tests/support/worker_flush.h"

namespace talvoro::hangout {
namespace {

using namespace std::chrono_literals;
using liveroom::Loopback;

std::string const kAddress = "loopback://hangout-1";

// A clock that moves only by the shut-down's own sleeps; `onSleep` runs
// after each of them.
struct FakeTime {
  std::chrono::steady_clock::time_point now{};
  std::vector<std::chrono::milliseconds> sleeps;
  // Looked up through the object at each sleep, so a test may replace it before or after it takes
  // timing(). The empty default spares a null check.
  std::function<void()> onSleep = [] {};

  // The returned callbacks keep a bare pointer to this object, so it must stay where it is until
  // the shut-down has returned.
  RtcRoom::Timing timing() {
    return {[this] { return now; },
            [this](std::chrono::milliseconds pause) {
              // Time moves before the hook runs, so the hook already sees the pause as over.
              now += pause;
              sleeps.push_back(pause);
              onSleep();
            },
            RtcRoom::kClosingWait};
  }
};

class RtcRoomTest : public ::testing::Test {
 protected:
  // The loopback is used through static calls, so what one test sets up would still be there for
  // the next. Resetting on both sides also covers tests without this fixture.
  void SetUp() override { Loopback::reset(); }
  void TearDown() override { Loopback::reset(); }

  // Lets every event caused so far reach the owner.
  void settle() {
    // The order matters: the loopback's drain puts the events into the owner's queue, and the
    // second drain runs them. The other way round they would stay queued and `heard` would miss
    // them.
    Loopback::drain();
    queue.drain();
  }
  // Waits for either answer, so a refused connect ends the wait too. An ASSERT in a helper leaves
  // only the helper: after a timeout the test's body still goes on. An old "connected" left in
  // `heard` would end the wait at once, so a second use has to clear the lines first.
  void connect(RtcRoom& room, std::string const& identity = "me") {
    room.connect(kAddress, identity, {});
    ASSERT_TRUE(queue.drainUntil([&] { return heard.has("connected") || heard.has("not connected"); }));
    settle();
  }

  // Declared before the executor, which takes its poster from it, so that the queue is built first
  // and destroyed last.
  testing::UiQueue queue;
  Executor executor{queue.poster(), 1};
  HeardEvents heard;
};

// Just 2, 4, 5 and 10 have an end of their own, with 5 and 10 sharing one. The other numbers, -1
// included, count as a lost connection.
TEST(RtcRoomRules, DisconnectReasonsMapToRoomEnds) {
  std::pair<int, RoomEnd> const cases[] = {
      {0, RoomEnd::ConnectionLost},  {1, RoomEnd::ConnectionLost},   {2, RoomEnd::JoinedElsewhere},
      {3, RoomEnd::ConnectionLost},  {4, RoomEnd::Kicked},           {5, RoomEnd::HangoutEnded},
      {6, RoomEnd::ConnectionLost},  {7, RoomEnd::ConnectionLost},   {8, RoomEnd::ConnectionLost},
      {9, RoomEnd::ConnectionLost},  {10, RoomEnd::HangoutEnded},    {11, RoomEnd::ConnectionLost},
      {12, RoomEnd::ConnectionLost}, {-1, RoomEnd::ConnectionLost},
  };
  for (auto [reason, end] : cases) EXPECT_EQ(roomEndOf(reason), end) << "reason " << reason;
}

TEST_F(RtcRoomTest, EveryonePresentIsReportedBeforeTheConnectionAsPersonOfSeesThem) {
  // personOf: no microphone is not publishing and muted; the last
  // microphone publication wins.
  Loopback::addParticipant(kAddress, "quiet", "Quiet", "{}");
  // These people are in the room before connect() is called, so their joins come out of connecting
  // and not out of later events.
  Loopback::addParticipant(kAddress, "live", "Live");
  Loopback::publishMic(kAddress, "live", false);
  Loopback::addParticipant(kAddress, "muted", "Muted");
  Loopback::publishMic(kAddress, "muted", true);
  Loopback::addParticipant(kAddress, "twice", "Twice");
  // The first publication is unmuted and the second muted, so the expected "muted" for this person
  // shows that the later one decides.
  Loopback::publishMic(kAddress, "twice", false);
  Loopback::publishMic(kAddress, "twice", true);
  RtcRoom room(executor, heard.events());
  connect(room);
  // The subscriptions of the microphones present come on the room's own
  // thread and may arrive on either side of the connection; everything else
  // comes in this order.
  std::vector<std::string> connecting;
  for (auto const& line : heard.lines)
    if (!line.starts_with("voice ") && !line.starts_with("muted ") && !line.starts_with("unmuted "))
      connecting.push_back(line);
  // A line names "publishing" and "muted" only where they hold. "there" marks people found on
  // connecting; somebody who joins later is reported without it.
  EXPECT_EQ(connecting,
            (std::vector<std::string>{"joined quiet muted there", "joined live publishing there",
                                      "joined muted publishing muted there", "joined twice publishing muted there",
                                      "connected"}));
  // Stops the test here if people are missing, because the next lines index into the list.
  ASSERT_EQ(heard.people.size(), 4u);
  // The last two fields are publishing and muted: without a microphone they are false and true.
  EXPECT_EQ(heard.people[0], (RtcPerson{"quiet", "Quiet", "{}", false, true}));
  EXPECT_EQ(heard.people[1].name, "Live");
  // Looked for without regard to order, as a voice may come before or after "connected". Muted
  // microphones are subscribed as well.
  EXPECT_TRUE(heard.has("voice live"));
  EXPECT_TRUE(heard.has("voice muted"));
  EXPECT_TRUE(heard.has("voice twice"));
}

TEST_F(RtcRoomTest, WhatHappensInTheRoomReachesTheOwner) {
  RtcRoom room(executor, heard.events());
  connect(room);
  // Drops the lines from connecting, so that the list below can be compared whole; an extra event
  // fails the test just as a missing one does.
  heard.lines.clear();
  Loopback::addParticipant(kAddress, "ana", "Ana", "{\"role\":\"mod\"}");
  Loopback::publishMic(kAddress, "ana", false);
  Loopback::mute(kAddress, "ana", true);
  Loopback::setMetadata(kAddress, "ana", "{\"hand\":true}");
  // The empty identity and the one nobody has are left out, the order is kept and the user's own
  // identity stays: "speakers ana me".
  Loopback::setActiveSpeakers(kAddress, {"ana", "", "nobody", "me"});
  Loopback::reconnecting(kAddress);
  Loopback::reconnected(kAddress);
  // Taking the microphone away gives "voice gone" and no further mute line.
  Loopback::unpublish(kAddress, "ana");
  Loopback::remove(kAddress, "ana");
  settle();
  EXPECT_EQ(heard.lines, (std::vector<std::string>{
                             "joined ana muted",
                             "unmuted ana",  // published
                             "voice ana",
                             "unmuted ana",  // subscribed
                             "muted ana",
                             "metadata ana {\"hand\":true}",
                             "speakers ana me",
                             "reconnecting",
                             "reconnected",
                             "voice gone ana",
                             "left ana",
                         }));
}

TEST_F(RtcRoomTest, AFloodOfRoomChangesWaitsAsOneGuiTaskAndSpeakersListsGiveWayToTheNewest) {
  RtcRoom room(executor, heard.events());
  connect(room);
  heard.lines.clear();
  Loopback::addParticipant(kAddress, "ana", "Ana");
  for (int i = 0; i < 2000; ++i) Loopback::setMetadata(kAddress, "ana", std::to_string(i));
  // No other change comes between these lists and the one after the loop, so each replaces the one
  // before it and a single "speakers" line remains.
  for (int i = 0; i < 2000; ++i) Loopback::setActiveSpeakers(kAddress, {i % 2 ? "ana" : "me"});
  Loopback::setActiveSpeakers(kAddress, {"me", "ana"});
  Loopback::remove(kAddress, "ana");
  // Drains the loopback alone: the owner's task has to be still waiting for pending() to count it.
  Loopback::drain();
  EXPECT_LE(queue.pending(), 1u) << "one task for the GUI thread, however many changes wait in it";
  queue.drain();
  // One join, 2000 metadata changes, one speakers list and one leave make 2003. Metadata changes
  // are all kept, unlike the speakers lists.
  ASSERT_EQ(heard.lines.size(), 2003u);
  EXPECT_EQ(heard.lines[0], "joined ana muted");
  EXPECT_EQ(heard.lines[1], "metadata ana 0");
  EXPECT_EQ(heard.lines[2000], "metadata ana 1999");
  EXPECT_EQ(heard.lines[2001], "speakers me ana");
  EXPECT_EQ(heard.lines[2002], "left ana");
}

TEST_F(RtcRoomTest, ServerEndsMapToRoomEndsAndTheOwnCloseToNone) {
  struct Case {
    int reason;  // -1: the owner disconnects
    // Null where no "ended" line may come at all.
    char const* heard;
  };
  Case const cases[] = {
      {4, "ended Kicked"},        {2, "ended JoinedElsewhere"}, {5, "ended HangoutEnded"},
      {10, "ended HangoutEnded"}, {3, "ended ConnectionLost"},  {9, "ended ConnectionLost"},
      {-1, nullptr},
  };
  for (auto const& c : cases) {
    // Also needed for connect(), whose wait would otherwise be met by the "connected" of the round
    // before.
    heard.lines.clear();
    {
      RtcRoom room(executor, heard.events());
      connect(room);
      if (c.reason < 0) room.disconnect();
      else Loopback::serverDisconnect(kAddress, c.reason);
      // The close job runs on the worker; it has ended before the look.
      ASSERT_TRUE(testing::flushWorkers(executor, 1));
      settle();
      std::vector<std::string> ends;
      for (auto const& line : heard.lines)
        if (line.starts_with("ended")) ends.push_back(line);
      // Compares the whole list, so an end reported twice fails as well.
      EXPECT_EQ(ends, c.heard ? std::vector<std::string>{c.heard} : std::vector<std::string>{}) << c.reason;
    }
    // Runs whatever the room's destruction has queued before the next round clears the lines.
    settle();
  }
}

// Calls the state's handlers directly, with no room and no loopback. Of the five calls only the
// one for ana's microphone may come through: the user's own participant, a camera and a null
// participant are passed over.
TEST_F(RtcRoomTest, OwnMuteChangesNeverReachTheOwner) {
  testing::UiQueue local;
  Executor gui{local.poster(), 1};
  HeardEvents own;
  auto state = std::make_shared<RtcRoom::State>(gui, own.events(), RtcRoom::Options{});
  auto mic = std::make_shared<liveroom::TrackPublication>(
      liveroom::TrackPublication::Info{"TR_1", "microphone", liveroom::TrackKind::audio,
                                       liveroom::TrackSource::microphone, true},
      nullptr);
  auto camera = std::make_shared<liveroom::TrackPublication>(
      liveroom::TrackPublication::Info{"TR_2", "camera", liveroom::TrackKind::video, liveroom::TrackSource::camera,
                                       true},
      nullptr);
  auto me = std::make_shared<liveroom::LocalParticipant>("me", std::weak_ptr<liveroom::detail::RoomCore>{});
  auto ana = std::make_shared<liveroom::RemoteParticipant>("ana");
  state->onTrackMuted({me, mic});
  state->onTrackUnmuted({me, mic});
  state->onTrackMuted({ana, camera});
  state->onTrackMuted({ana, mic});
  state->onTrackMuted({nullptr, mic});
  // The queue alone is enough here, since the handlers were called on this thread and nothing went
  // through the loopback.
  local.drain();
  EXPECT_EQ(own.lines, (std::vector<std::string>{"muted ana"}));
}

TEST_F(RtcRoomTest, CallbacksPostedButNotRunAreDroppedOnceDestructionBegan) {
  auto room = std::make_unique<RtcRoom>(executor, heard.events());
  connect(*room);
  heard.lines.clear();
  Loopback::addParticipant(kAddress, "ana", "Ana");
  // Without the owner's drain the join is posted but not run, which is the state this test needs.
  Loopback::drain();
  ASSERT_GT(queue.pending(), 0u) << "the join waits on the GUI thread";
  // The posted task outlives the room; settle() then runs it, and it has to find out by itself
  // that the room is gone.
  room.reset();
  Loopback::addParticipant(kAddress, "ben", "Ben");  // after destruction: reaches no room
  settle();
  // The message is built only when the check fails, so front() is never called on an empty list.
  EXPECT_TRUE(heard.lines.empty()) << heard.lines.front();
}

TEST_F(RtcRoomTest, AFailedConnectReportsNoPeopleAndLogsNoToken) {
  Loopback::addParticipant(kAddress, "ana", "Ana");
  Loopback::setPolicy(kAddress, Loopback::Policy::refuse);
  // Created before the room, so the log covers the whole connect.
  testing::CapturedLog log;
  RtcRoom room(executor, heard.events());
  // Called directly because the fixture's connect() passes an empty list here, which would leave
  // no credential to look for in the log.
  room.connect(kAddress, "secret-token-me", {{"turn:127.0.0.1", "user", "ice-credential"}});
  ASSERT_TRUE(queue.drainUntil([&] { return !heard.lines.empty(); }));
  settle();
  EXPECT_EQ(heard.lines, (std::vector<std::string>{"not connected"}));
  EXPECT_TRUE(log.contains("[warning] hangout: live room connect failed")) << log.text();
  EXPECT_FALSE(log.contains("secret-token-me"));
  EXPECT_FALSE(log.contains("ice-credential"));
}

TEST_F(RtcRoomTest, LibraryMessagesAreLoggedByLevel) {
  RtcRoom::startSdk();
  testing::CapturedLog log;
  Loopback::log(4, "a fault");
  Loopback::log(2, "a remark");
  EXPECT_TRUE(log.contains("[error] live room loopback: a fault")) << log.text();
  EXPECT_TRUE(log.contains("[warning] live room loopback: a remark")) << log.text();
}

TEST_F(RtcRoomTest, AStuckConnectIsLeftBehindAndTheExitSkipsTheShutDown) {
  // Brings the process to a known "started" state whichever tests ran before. Without a start the
  // shut-down would return at once, with neither a wait nor a warning.
  RtcRoom::forgetSdkStart();
  RtcRoom::startSdk();
  // The count runs on through the whole process, so tests compare it with an earlier value and not
  // with zero.
  int const shutdowns = Loopback::shutdowns();
  // The connect now gets no answer until the policy changes further down, so the room can't close
  // in time.
  Loopback::setPolicy(kAddress, Loopback::Policy::hold);
  testing::CapturedLog log;
  // The 50 ms are the "0.05 s" in the expected warning.
  auto room = std::make_unique<RtcRoom>(executor, heard.events(), RtcRoom::Options{.closeWait = 50ms});
  room->connect(kAddress, "me", {});
  auto const began = std::chrono::steady_clock::now();
  room.reset();
  // Far above the 50 ms wait to allow for a slow machine, yet it shows that the destructor doesn't
  // stay for the held connect.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);
  EXPECT_TRUE(log.contains("[warning] hangout: the room didn't close within 0.05 s; it finishes closing behind"))
      << log.text();
  // The room object is gone but still counted, and this count is what the shut-down looks at.
  EXPECT_EQ(RtcRoom::roomsClosing(), 1);

  // The exit waits for it, looking every 50 ms, then leaves the library up.
  RtcRoom::shutdownSdk({[] { return std::chrono::steady_clock::now(); },
                        [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }, 120ms});
  EXPECT_TRUE(log.contains("[warning] hangout: a room is still closing, so the live room isn't shut down"));
  EXPECT_EQ(Loopback::shutdowns(), shutdowns);

  // Lets the held connect go on, so that the room left behind can finish.
  Loopback::setPolicy(kAddress, Loopback::Policy::accept);
  // The room left behind ends on threads of its own; look until it has.
  for (int i = 0; i < 1000 && !log.contains("[info] hangout: the room left behind has closed"); ++i)
    std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(log.contains("[info] hangout: the room left behind has closed")) << log.text();
  EXPECT_EQ(RtcRoom::roomsClosing(), 0);
  settle();
  EXPECT_TRUE(heard.lines.empty()) << "a room left behind tells its owner nothing";
  EXPECT_EQ(Loopback::liveRooms(), 0);
}

TEST(RtcRoomShutdown, WaitsForClosingRoomsAndWarnsWhenOneOutlastsTheWait) {
  struct Case {
    char const* name;
    bool started;
    int closing;
    int endsAfterSleeps;  // the closing rooms end after this many sleeps; -1: never
    // How many 50 ms pauses the shut-down makes before it goes on or gives up.
    std::size_t sleeps;
    bool warns;
    bool shutsDown;
  };
  // Never started: it returns without a look at the closing room, so no sleep. Closing in time:
  // the third sleep's hook brings the count to 0, the next look sees that, and the library is shut
  // down without a warning. Never closing: 40 sleeps of 50 ms use up 2 s of the fake clock, then
  // it warns and leaves the library up.
  Case const cases[] = {
      {"never started", false, 1, -1, 0, false, false},
      {"nothing closing", true, 0, -1, 0, false, true},
      {"a room closes in time", true, 1, 3, 3, false, true},
      {"a room never closes", true, 2, -1, 40, true, false},
  };
  for (auto const& c : cases) {
    RtcRoom::forgetSdkStart();
    if (c.started) RtcRoom::startSdk();
    int const shutdowns = Loopback::shutdowns();
    // Raises the count by hand, with no real room behind it. The loop at the end of the round
    // takes back what is left, or the next round would start with rooms closing.
    for (int i = 0; i < c.closing; ++i) RtcRoom::closingBegan();
    FakeTime time;
    int sleeps = 0;
    // `sleeps` is 1 at the first call, so -1 never matches. All closing rooms end in the same
    // call.
    time.onSleep = [&] {
      if (++sleeps == c.endsAfterSleeps)
        while (RtcRoom::roomsClosing() > 0) RtcRoom::closingEnded();
    };
    testing::CapturedLog log;
    RtcRoom::shutdownSdk(time.timing());
    EXPECT_EQ(time.sleeps.size(), c.sleeps) << c.name;
    for (auto pause : time.sleeps) EXPECT_EQ(pause, 50ms) << c.name;
    EXPECT_EQ(log.contains("[warning] hangout: a room is still closing, so the live room isn't shut down"), c.warns)
        << c.name << ": " << log.text();
    EXPECT_EQ(Loopback::shutdowns() - shutdowns, c.shutsDown ? 1 : 0) << c.name;
    // The start is forgotten in every case, even where the library was left up.
    EXPECT_FALSE(RtcRoom::sdkStarted()) << c.name;
    while (RtcRoom::roomsClosing() > 0) RtcRoom::closingEnded();
  }
}

// Uses the default timing, as there is nothing to wait for. The starts are compared too, because a
// shut-down must not start the library just to stop it.
TEST(RtcRoomShutdown, AProcessThatNeverJoinedShutsNothingDown) {
  RtcRoom::forgetSdkStart();
  int const starts = Loopback::starts();
  int const shutdowns = Loopback::shutdowns();
  testing::CapturedLog log;
  RtcRoom::shutdownSdk();
  EXPECT_EQ(Loopback::starts(), starts);
  EXPECT_EQ(Loopback::shutdowns(), shutdowns);
  EXPECT_EQ(log.text(), "");
}

}  // namespace
}  // namespace talvoro::hangout

namespace talvoro::hangout {
namespace {

// What the stage's callback does with a voice: pulls it (here on the
// test's own thread).
void pullOnce(Voice& voice) {
  // Room for kPullFrames frames of two channels. The samples are dropped; the tests read the
  // voice's peak instead.
  std::vector<float> out(2 * Voice::kPullFrames);
  voice.pull(out.data(), Voice::kPullFrames, 2);
}

TEST_F(RtcRoomTest, AttachedVoicesHearTheirMicrophoneAndASecondAttachEndsTheFirst) {
  RtcRoom room(executor, heard.events());
  connect(room);
  Loopback::addParticipant(kAddress, "ana", "Ana");
  Loopback::publishMic(kAddress, "ana", false);
  settle();
  auto first = std::make_shared<Voice>();
  auto second = std::make_shared<Voice>();
  // Attaching is a job on the worker, so the first frames may come too early for the voice.
  // Pushing repeats until the peak leaves zero, at most 200 times 5 ms, about 1 s; if nothing is
  // heard the loop just ends and the check after it fails.
  auto const pushUntilHeard = [](Voice& voice) {
    for (int i = 0; i < 200 && voice.peak.load() == 0.0f; ++i) {
      // 960 samples are 480 frames of two channels, 10 ms at 48 kHz. 16384 of 32768 gives the peak
      // of 0.5.
      Loopback::pushAudio(kAddress, "ana", liveroom::AudioFrame(std::vector<std::int16_t>(960, 16384), 48000, 2, 480));
      pullOnce(voice);
      std::this_thread::sleep_for(5ms);
    }
  };
  room.attachVoice("ana", first);
  pushUntilHeard(*first);
  EXPECT_FLOAT_EQ(first->peak.load(), 0.5f);
  room.attachVoice("ana", second);
  room.attachVoice("nobody", first);  // no track: nothing
  room.detachVoice("nobody");
  pushUntilHeard(*second);
  EXPECT_FLOAT_EQ(second->peak.load(), 0.5f);
  // the second attach has let the first go: what comes now reaches the second alone
  EXPECT_FALSE(first->listening());
  // pushUntilHeard pushes only while the peak is 0, so without this nothing would be sent, and the
  // first voice's old 0.5 would hide whether it still hears anything.
  first->peak.store(0.0f);
  second->peak.store(0.0f);
  pushUntilHeard(*second);
  Loopback::drain();
  // Pulled after the loopback's drain, so that a frame still delivered to the first voice would
  // show in its peak.
  pullOnce(*first);
  EXPECT_FLOAT_EQ(second->peak.load(), 0.5f);
  EXPECT_EQ(first->peak.load(), 0.0f);
  // A time of zero means the voice was never audible.
  EXPECT_GT(second->lastAudible.load().time_since_epoch().count(), 0);
  room.detachVoice("ana");
  room.disconnect();
  settle();
}

// Linux lists one entry here for each thread of the process.
int threadsOfThisProcess() {
  int count = 0;
  for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// A remote voice costs no thread: it is pulled by whoever renders the stage.
TEST_F(RtcRoomTest, AttachingVoicesStartsNoThreadAndTheyAreHeardWhenPulled) {
  RtcRoom room(executor, heard.events());
  connect(room);
  std::vector<std::string> const people = {"ana", "ben", "cy", "dee"};
  for (auto const& who : people) {
    Loopback::addParticipant(kAddress, who, who);
    Loopback::publishMic(kAddress, who, false);
  }
  settle();
  // Jobs run in order: once a publish queued after them shows, they ran.
  auto const jobsRan = [&](std::size_t publishes) {
    room.publishMic();
    for (int i = 0; i < 400 && Loopback::published(kAddress, "me").size() < publishes; ++i)
      std::this_thread::sleep_for(5ms);
    room.unpublishMic();
  };
  jobsRan(1);
  // Both counts are taken after a publish and unpublish, so a thread that publishing starts
  // doesn't pass for a voice's.
  int const before = threadsOfThisProcess();
  std::vector<std::shared_ptr<Voice>> voices;
  for (auto const& who : people) {
    voices.push_back(std::make_shared<Voice>());
    room.attachVoice(who, voices.back());
  }
  jobsRan(2);
  EXPECT_EQ(threadsOfThisProcess(), before) << "a thread for each voice";
  for (auto const& who : people)
    Loopback::pushAudio(kAddress, who, liveroom::AudioFrame(std::vector<std::int16_t>(960, 16384), 48000, 2, 480));
  // One frame and one pull are enough here: jobsRan(2) has shown that the attach jobs are done.
  for (auto const& voice : voices) {
    pullOnce(*voice);
    EXPECT_FLOAT_EQ(voice->peak.load(), 0.5f);
  }
  for (auto const& who : people) room.detachVoice(who);
  room.disconnect();
  settle();
}

TEST_F(RtcRoomTest, TheMicrophoneSendsOnlyWhilePublished) {
  RtcRoom room(executor, heard.events());
  connect(room);
  // 480 frames of two channels, loud enough to count as audible.
  std::vector<std::int16_t> const loud(960, 8000);
  room.setMicMuted(true);  // nothing published: no effect
  room.captureFrame(loud.data(), 480);
  EXPECT_EQ(room.sentAudibleAt().time_since_epoch().count(), 0);
  auto settleJobs = [&] {
    // jobs run in order: once the publish shows, the jobs before it have run
    room.detachVoice("-");
    Loopback::drain();
    for (int i = 0; i < 200 && Loopback::published(kAddress, "me").size() < 1; ++i) std::this_thread::sleep_for(5ms);
  };
  room.publishMic();
  room.publishMic();  // already published: nothing
  settleJobs();
  auto published = Loopback::published(kAddress, "me");
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0].info.name, "microphone");
  EXPECT_EQ(published[0].options.audioMaxBitrate, 128000);
  EXPECT_FALSE(published[0].options.dtx);
  EXPECT_FALSE(published[0].options.red);
  // The mute set before publishing was not kept for the new track.
  EXPECT_TRUE(published[0].mutes.empty());

  room.captureFrame(loud.data(), 480);
  EXPECT_GT(room.sentAudibleAt().time_since_epoch().count(), 0);
  auto const captured = Loopback::captured(kAddress, "me");
  ASSERT_EQ(captured.size(), 1u);
  EXPECT_EQ(captured[0].samplesPerChannel, 480);
  EXPECT_EQ(captured[0].numChannels, 2);

  // Refuses a single frame. With the one captured before, three frames are given and two arrive.
  Loopback::failNext(Loopback::Op::captureFrame);
  room.captureFrame(loud.data(), 480);  // refused: dropped, the next one goes
  room.captureFrame(loud.data(), 480);
  EXPECT_EQ(Loopback::captured(kAddress, "me").size(), 2u);

  room.unpublishMic();
  // Unpublishing is a job too, so the frame below must wait until the track has ended.
  for (int i = 0; i < 200 && Loopback::published(kAddress, "me")[0].live; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(Loopback::published(kAddress, "me")[0].live);
  // The stamp keeps its last value after unpublishing; a frame given now must not move it.
  auto const sent = room.sentAudibleAt();
  room.captureFrame(loud.data(), 480);
  EXPECT_EQ(room.sentAudibleAt(), sent);
  EXPECT_EQ(Loopback::captured(kAddress, "me").size(), 2u);
}

// The user's own sound is stamped by the clock the room was given: the
// session compares the stamp with its own time source.
TEST_F(RtcRoomTest, TheUsersSoundIsStampedByTheRoomsClock) {
  // A fixed time, so the stamp can be checked for equality and not just for being set.
  auto const at = std::chrono::steady_clock::time_point(std::chrono::hours(5));
  RtcRoom::Options options;
  options.now = [at] { return at; };
  RtcRoom room(executor, heard.events(), options);
  connect(room);
  room.publishMic();
  room.detachVoice("-");
  Loopback::drain();
  for (int i = 0; i < 200 && Loopback::published(kAddress, "me").size() < 1; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(Loopback::published(kAddress, "me").size(), 1u);
  std::vector<std::int16_t> const loud(960, 8000);
  room.captureFrame(loud.data(), 480);
  EXPECT_EQ(room.sentAudibleAt(), at);
  room.disconnect();
  settle();
}

}  // namespace
}  // namespace talvoro::hangout
