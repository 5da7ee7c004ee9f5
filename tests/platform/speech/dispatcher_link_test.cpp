// The link to speech-dispatcher over a scripted daemon whose calls hang
// until the test lets them go. Time-outs are measured on a clock the test
// moves; the only real waits are for something the link's thread does.
#include "platform/speech/dispatcher_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/captured_log.h"

namespace talvoro::speech {
namespace {

using namespace std::chrono_literals;

// What the scripted daemon does and what it was asked, shared with the
// connections it hands out.
struct Daemon {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> calls;
  bool connectFails = false;
  bool hangConnect = false;
  bool hangCalls = false;
  bool callsFail = false;
  bool released = false;

  void record(std::string call) {
    std::lock_guard guard(lock);
    calls.push_back(std::move(call));
    changed.notify_all();
  }
  // Waits (really) until `done` holds; false after ten seconds.
  template <typename Done>
  bool waitFor(Done done) {
    std::unique_lock held(lock);
    return changed.wait_for(held, 10s, [&] { return done(calls); });
  }
  bool waitForCall(std::string const& call) {
    return waitFor([&](auto const& seen) { return std::find(seen.begin(), seen.end(), call) != seen.end(); });
  }
  void release() {
    std::lock_guard guard(lock);
    released = true;
    changed.notify_all();
  }
  std::vector<std::string> seen() {
    std::lock_guard guard(lock);
    return calls;
  }
};

class ScriptedConnection : public DispatcherConnection {
 public:
  explicit ScriptedConnection(std::shared_ptr<Daemon> d) : daemon(std::move(d)) {}
  ~ScriptedConnection() override { daemon->record("close"); }
  bool say(std::string const& text) override { return call("say " + text); }
  bool cancel() override { return call("cancel"); }
  void abort() override {
    std::lock_guard guard(daemon->lock);
    aborted = true;
    daemon->calls.push_back("abort");
    daemon->changed.notify_all();
  }

 private:
  bool call(std::string const& what) {
    std::unique_lock held(daemon->lock);
    daemon->calls.push_back(what);
    daemon->changed.notify_all();
    if (daemon->hangCalls) daemon->changed.wait(held, [&] { return aborted || daemon->released; });
    daemon->calls.push_back(what + " returned");
    daemon->changed.notify_all();
    return !aborted && !daemon->callsFail;
  }

  std::shared_ptr<Daemon> daemon;
  bool aborted = false;
};

class ScriptedConnector : public DispatcherConnector {
 public:
  explicit ScriptedConnector(std::shared_ptr<Daemon> d) : daemon(std::move(d)) {}
  std::unique_ptr<DispatcherConnection> connect(bool spawn, std::string& error) override {
    std::unique_lock held(daemon->lock);
    daemon->calls.push_back(spawn ? "connect, starting it" : "connect");
    daemon->changed.notify_all();
    if (daemon->hangConnect) daemon->changed.wait(held, [&] { return daemon->released; });
    if (daemon->connectFails) {
      error = "no socket";
      return nullptr;
    }
    return std::make_unique<ScriptedConnection>(daemon);
  }

 private:
  std::shared_ptr<Daemon> daemon;
};

class DispatcherLinkTest : public ::testing::Test {
 protected:
  ~DispatcherLinkTest() override {
    // A thread still stuck on the scripted daemon is let go; what it
    // touches (the daemon, the clock) is shared with it.
    link.reset();
    daemon->release();
  }

  DispatcherLink& make() {
    DispatcherLink::Options options;
    options.connectWait = 6s;
    options.callWait = 2s;
    options.retryPause = 30s;
    options.queueBound = 4;
    options.now = [clock = clock] {
      return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(clock->load()));
    };
    link = std::make_unique<DispatcherLink>(std::make_shared<ScriptedConnector>(daemon), options);
    // Told on the link's thread: a test waiting on the daemon for a change
    // wakes at once.
    link->whenChanged([changes = changes, daemon = daemon] {
      std::lock_guard guard(daemon->lock);
      ++*changes;
      daemon->changed.notify_all();
    });
    return *link;
  }
  void advance(std::chrono::nanoseconds by) { *clock += by.count(); }
  // The next case starts from a fresh daemon record.
  void forget() {
    std::lock_guard guard(daemon->lock);
    daemon->calls.clear();
    daemon->released = false;
  }
  std::vector<std::string> says() {
    std::vector<std::string> only;
    for (auto const& call : daemon->seen())
      if ((call.starts_with("say ") || call == "cancel") && !call.ends_with(" returned")) only.push_back(call);
    return only;
  }

  std::shared_ptr<Daemon> daemon = std::make_shared<Daemon>();
  std::shared_ptr<std::atomic<std::int64_t>> clock =
      std::make_shared<std::atomic<std::int64_t>>(std::chrono::nanoseconds(1h).count());
  std::shared_ptr<std::atomic<int>> changes = std::make_shared<std::atomic<int>>(0);
  std::unique_ptr<DispatcherLink> link;
  testing::CapturedLog logged;
};

TEST_F(DispatcherLinkTest, NothingConnectsBeforeTheFirstText) {
  auto& l = make();
  EXPECT_TRUE(l.available());
  l.cancel();
  // Synchronous: connecting would have started a thread and left "idle".
  EXPECT_EQ(l.state(), DispatcherLink::State::idle);
  ASSERT_TRUE(l.say("Welcome", false));
  EXPECT_TRUE(daemon->waitForCall("say Welcome"));
  EXPECT_EQ(daemon->seen().front(), "connect, starting it");
  EXPECT_EQ(l.state(), DispatcherLink::State::up);
}

// Told to connect before anything is said (as the program's start-up does),
// the link connects at once; what is said while it connects waits, within
// the bound, and is said once it is up.
TEST_F(DispatcherLinkTest, ALinkToldToConnectSaysWhatWasSaidWhileItConnected) {
  daemon->hangConnect = true;
  auto& l = make();
  l.connectNow();
  ASSERT_TRUE(daemon->waitForCall("connect, starting it"));
  EXPECT_TRUE(l.available());
  for (char const* text : {"one", "two", "three", "four", "five"}) ASSERT_TRUE(l.say(text, false));
  daemon->release();
  EXPECT_TRUE(daemon->waitForCall("say five"));
  EXPECT_EQ(says(), (std::vector<std::string>{"say two", "say three", "say four", "say five"}));
  // Told again, nothing more happens; an interruption still cancels first.
  l.connectNow();
  ASSERT_TRUE(l.say("six", true));
  EXPECT_TRUE(daemon->waitForCall("say six"));
  auto const seen = daemon->seen();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "connect, starting it"), 1);
}

TEST_F(DispatcherLinkTest, ALinkToldToConnectWithNothingSaidConnectsAtOnce) {
  auto& l = make();
  l.connectNow();
  EXPECT_TRUE(daemon->waitForCall("connect, starting it"));
  // The link's thread tells it is up right after connecting.
  for (int i = 0; i < 1000 && l.state() != DispatcherLink::State::up; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(l.state(), DispatcherLink::State::up);
  EXPECT_TRUE(says().empty());
}

// Wherever the daemon stops answering, the caller never waits: texts are
// queued, and once the call is past its bound the daemon is dropped, a call
// stuck on its socket is made to return, and the log says so once.
TEST_F(DispatcherLinkTest, ADaemonThatHangsIsDroppedPastTheBoundWithoutTheCallerWaiting) {
  struct Case {
    char const* name;
    bool inConnect;
    bool interrupt;  // the hanging call is a cancel
    std::chrono::milliseconds bound;
  } const cases[] = {
      {"hangs while connecting", true, false, 6000ms},
      {"hangs in a say", false, false, 2000ms},
      {"hangs in a cancel", false, true, 2000ms},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    testing::CapturedLog caseLog;
    forget();
    daemon->hangConnect = c.inConnect;
    daemon->hangCalls = !c.inConnect;
    *changes = 0;
    auto& l = make();
    ASSERT_TRUE(l.say("first", c.interrupt));
    ASSERT_TRUE(daemon->waitForCall(c.inConnect ? "connect, starting it" : c.interrupt ? "cancel" : "say first"));
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(l.say("more " + std::to_string(i), false));
    advance(c.bound);
    EXPECT_TRUE(l.available()) << "exactly at the bound it still waits";
    advance(1ms);
    EXPECT_FALSE(l.available());
    EXPECT_EQ(l.state(), DispatcherLink::State::down);
    EXPECT_FALSE(l.say("while down", false));
    if (!c.inConnect) {
      // The stuck call was made to return, and the connection closed.
      EXPECT_TRUE(daemon->waitForCall("close"));
    }
    EXPECT_EQ(caseLog.count("[warning] speech: speech-dispatcher did not answer within " +
                           std::to_string(c.bound.count()) + " ms; speech is off until it answers"),
              1);
    EXPECT_EQ(*changes, c.inConnect ? 0 : 1) << "only coming up is told: a hang is found by the caller";
    link.reset();
    daemon->release();
    // A connect let go late closes what it got.
    ASSERT_TRUE(daemon->waitForCall("close"));
  }
}

TEST_F(DispatcherLinkTest, AfterThePauseAFailedDaemonIsTriedAgainWithoutStartingIt) {
  daemon->connectFails = true;
  auto& l = make();
  ASSERT_TRUE(l.say("Hello", false));
  ASSERT_TRUE(daemon->waitFor([this](auto const&) { return *changes > 0; }));
  EXPECT_FALSE(l.available());
  EXPECT_EQ(logged.count("[warning] speech: speech-dispatcher could not start: no socket; speech is off until it "
                         "answers"),
            1);
  advance(30s - 1ns);
  EXPECT_FALSE(l.available());
  EXPECT_EQ(l.state(), DispatcherLink::State::down) << "tried again before the pause was over";

  daemon->connectFails = false;
  advance(1ns);
  EXPECT_FALSE(l.available()) << "the new attempt runs in the background";
  EXPECT_TRUE(daemon->waitForCall("connect"));
  ASSERT_TRUE(daemon->waitFor([this](auto const&) { return *changes > 1; }));
  EXPECT_TRUE(l.available());
  EXPECT_EQ(l.state(), DispatcherLink::State::up);
  EXPECT_EQ(daemon->seen(), (std::vector<std::string>{"connect, starting it", "connect"}));
  EXPECT_EQ(logged.count("[info] speech: speech-dispatcher answers again"), 1);
  EXPECT_EQ(logged.count("speech is off"), 1);
}

// A daemon that keeps failing is tried less and less often: each attempt
// that fails in turn waits twice the pause before it, up to eight minutes,
// and one that got a text through before it failed starts from the first
// pause again.
TEST_F(DispatcherLinkTest, AttemptsThatFailInTurnWaitLongerEachTime) {
  auto const connects = [this] {
    auto const seen = daemon->seen();
    return std::count_if(seen.begin(), seen.end(), [](auto const& call) { return call.starts_with("connect"); });
  };
  daemon->connectFails = true;
  auto& l = make();
  ASSERT_TRUE(l.say("Hello", false));
  ASSERT_TRUE(daemon->waitFor([this](auto const&) { return *changes == 1; }));
  // Each failure is taken in (and its pause begins) when the link is next
  // asked.
  EXPECT_FALSE(l.available());
  long attempts = 1;
  for (auto const pause : {30s, 60s, 120s, 240s, 480s, 480s}) {
    SCOPED_TRACE(pause.count());
    advance(pause - 1s);
    EXPECT_FALSE(l.available());
    // Synchronous: a new attempt would have left "down".
    EXPECT_EQ(l.state(), DispatcherLink::State::down) << "tried again before the pause was over";
    advance(1s);
    EXPECT_FALSE(l.available());
    ++attempts;
    ASSERT_TRUE(daemon->waitFor([&](auto const&) { return *changes == attempts; }));
    EXPECT_FALSE(l.available());
    EXPECT_EQ(connects(), attempts);
  }

  // Up at last, a text goes through, then the daemon goes away.
  daemon->connectFails = false;
  advance(480s);
  EXPECT_FALSE(l.available());
  ASSERT_TRUE(daemon->waitFor([&](auto const&) { return *changes == attempts + 1; }));
  EXPECT_TRUE(l.available());
  ASSERT_TRUE(l.say("Through", false));
  ASSERT_TRUE(daemon->waitForCall("say Through returned"));
  daemon->callsFail = true;
  ASSERT_TRUE(l.say("Lost", false));
  ASSERT_TRUE(daemon->waitFor([&](auto const&) { return *changes == attempts + 2; }));
  EXPECT_FALSE(l.available());
  daemon->callsFail = false;
  advance(30s);
  EXPECT_FALSE(l.available());
  EXPECT_TRUE(daemon->waitFor([&](auto const&) { return *changes == attempts + 3; })) << "not back to the first pause";
  EXPECT_EQ(connects(), attempts + 2);
}

// Texts said while the link connected, to a daemon that then cannot start,
// are handed to whatever speaks instead, in order, once: they were lost, and
// a start-up's first line never reached the silent back end.
TEST_F(DispatcherLinkTest, TextsWaitingForADaemonThatCannotStartAreHandedBack) {
  daemon->connectFails = true;
  daemon->hangConnect = true;
  auto& l = make();
  l.connectNow();
  ASSERT_TRUE(daemon->waitForCall("connect, starting it"));
  for (char const* text : {"one", "two", "three"}) ASSERT_TRUE(l.say(text, false));
  daemon->release();
  ASSERT_TRUE(daemon->waitFor([this](auto const&) { return *changes > 0; }));
  EXPECT_EQ(l.state(), DispatcherLink::State::down);
  EXPECT_EQ(l.takeUnsaid(), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_TRUE(l.takeUnsaid().empty()) << "handed back twice";
  EXPECT_FALSE(l.say("four", false));
  EXPECT_TRUE(l.takeUnsaid().empty()) << "refused, not kept";
}

TEST_F(DispatcherLinkTest, ADaemonThatGoesAwayIsToldAndDropped) {
  daemon->callsFail = true;
  auto& l = make();
  ASSERT_TRUE(l.say("Before", false));
  ASSERT_TRUE(daemon->waitFor([this](auto const&) { return *changes > 1; }));  // up, then gone
  EXPECT_TRUE(daemon->waitForCall("close"));
  EXPECT_FALSE(l.available());
  EXPECT_EQ(logged.count("[warning] speech: speech-dispatcher went away; speech is off until it answers"), 1);
  // The text it went away on is handed to whatever speaks instead.
  EXPECT_EQ(l.takeUnsaid(), std::vector<std::string>{"Before"});
  // One that ended or crashed is started again after the pause (unlike one
  // that could not start, or hung).
  advance(30s);
  EXPECT_FALSE(l.available());
  EXPECT_TRUE(daemon->waitFor([](auto const& seen) { return std::count(seen.begin(), seen.end(), "connect, starting it") == 2; }));
}

// A daemon stuck in the connect holds its thread until it lets go: no second
// attempt starts meanwhile, so a daemon that never answers costs one thread.
TEST_F(DispatcherLinkTest, NoNewAttemptWhileTheStuckOneIsStillInside) {
  daemon->hangConnect = true;
  auto& l = make();
  ASSERT_TRUE(l.say("Hello", false));
  ASSERT_TRUE(daemon->waitForCall("connect, starting it"));
  advance(6001ms);
  EXPECT_FALSE(l.available());
  advance(10min);
  EXPECT_FALSE(l.available());
  EXPECT_EQ(l.state(), DispatcherLink::State::down);
  daemon->hangConnect = false;
  daemon->release();
  // Once the stuck connect has come back, the next look starts anew.
  bool anew = false;
  for (int i = 0; i < 1000 && !anew; ++i) {
    anew = l.available() || l.state() != DispatcherLink::State::down;
    if (!anew) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(anew);
  EXPECT_TRUE(daemon->waitForCall("connect"));
}

TEST_F(DispatcherLinkTest, WaitingTextsAreBoundedAndAnInterruptionDropsThem) {
  struct Case {
    char const* name;
    std::vector<std::pair<std::string, bool>> queued;  // while the first say hangs
    std::vector<std::string> spoken;                   // after it
  } const cases[] = {
      {"beyond the bound the oldest go", {{"1", false}, {"2", false}, {"3", false}, {"4", false}, {"5", false}},
       {"say 2", "say 3", "say 4", "say 5"}},
      {"an interruption cancels first and drops what waits", {{"1", false}, {"2", false}, {"now", true}, {"3", false}},
       {"cancel", "say now", "say 3"}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    forget();
    daemon->hangCalls = true;
    auto& l = make();
    ASSERT_TRUE(l.say("first", false));
    ASSERT_TRUE(daemon->waitForCall("say first"));
    for (auto const& [text, interrupt] : c.queued) ASSERT_TRUE(l.say(text, interrupt));
    daemon->hangCalls = false;
    daemon->release();
    std::vector<std::string> expected{"say first"};
    expected.insert(expected.end(), c.spoken.begin(), c.spoken.end());
    EXPECT_TRUE(daemon->waitForCall(expected.back() + " returned"));
    EXPECT_EQ(says(), expected);
    link.reset();
    ASSERT_TRUE(daemon->waitForCall("close"));
  }
}

// Quitting while the daemon hangs: the link lets go at once and the stuck
// call returns.
TEST_F(DispatcherLinkTest, DestroyingTheLinkNeverWaitsForAHangingDaemon) {
  daemon->hangCalls = true;
  auto& l = make();
  ASSERT_TRUE(l.say("Goodbye", false));
  ASSERT_TRUE(daemon->waitForCall("say Goodbye"));
  link.reset();
  EXPECT_TRUE(daemon->waitForCall("close"));
  EXPECT_EQ(*changes, 1) << "coming up only: nothing is told once the link is gone";
}

}  // namespace
}  // namespace talvoro::speech
