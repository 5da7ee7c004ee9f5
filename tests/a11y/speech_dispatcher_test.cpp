// The announcer over the real speech-dispatcher. These need the daemon
// itself: starting it on demand, and which client's speech cancels which,
// happen inside it, and no stand-in can tell whether a text was cut.
#include <gtest/gtest.h>
#include <libspeechd.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "a11y/announcer.h"
#include "tests/support/captured_log.h"
#include "tests/support/fake_speech_daemon.h"
#include "tests/support/speech_dispatcher.h"
#include "tests/support/temp_dir.h"

namespace talvoro::a11y {
namespace {

using namespace std::chrono_literals;
using testing::TestSpeechDispatcher;

PrismAnnouncer::Clock steady() {
  return [] { return std::chrono::steady_clock::now(); };
}

// The announcer's own thread as the speech thread reaches it: tasks wait
// until the test runs them. Declared before the announcer, so it outlives it.
class Posted {
 public:
  PrismAnnouncer::Poster poster() {
    return [this](std::function<void()> task) {
      std::lock_guard guard(lock);
      tasks.push_back(std::move(task));
    };
  }
  // Runs what was posted until `done`; false after ten seconds.
  template <typename Done>
  bool runUntil(Done const& done) {
    auto const until = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      std::vector<std::function<void()>> now;
      {
        std::lock_guard guard(lock);
        now.swap(tasks);
      }
      for (auto& task : now) task();
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

 private:
  std::mutex lock;
  std::vector<std::function<void()>> tasks;
};

// The descriptors a process holds open, as /proc names what each points at.
std::vector<std::string> openDescriptors(pid_t pid) {
  std::vector<std::string> names;
  std::error_code error;
  for (auto const& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
    names.push_back(std::filesystem::read_symlink(entry.path(), error).string());
  return names;
}

// Which back end an announcer picks when no daemon runs yet. The daemon it
// starts outlives the program, so it must hold none of the program's
// descriptors (a socket or pipe held there would stay open after the
// program let go of it).
TEST(SpeechDispatcherStartTest, TheDaemonIsStartedWhenNoneRunsAndHoldsNothingOfTheProgram) {
  testing::TempDir dir;
  TestSpeechDispatcher daemon(dir.path(), TestSpeechDispatcher::Start::byLibspeechd);
  daemon.useInThisProcess();
  int held[2];
  ASSERT_EQ(pipe(held), 0);  // inherited by whatever the program starts
  std::string const heldName = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(held[0])).string();
  PrismAnnouncer announcer(speech::systemLibrary(), steady());
  bool told = false;
  announcer.whenSpeechOff([&told] { told = true; });
  EXPECT_EQ(announcer.backendName(), "speech-dispatcher");
  announcer.announce("Welcome to Talvoro", Priority::normal);
  EXPECT_TRUE(daemon.waitForLine("end Welcome to Talvoro")) << ::testing::PrintToString(daemon.spoken());
  EXPECT_FALSE(told);
  pid_t const started = daemon.spawnedPid();
  ASSERT_GT(started, 0);
  auto const theirs = openDescriptors(started);
  EXPECT_EQ(std::count(theirs.begin(), theirs.end(), heldName), 0) << ::testing::PrintToString(theirs);
  close(held[0]);
  close(held[1]);
}

TEST(SpeechDispatcherStartTest, ADaemonThatCannotStartLeavesTheSilentBackEndAndSaysSoOnce) {
  testing::TempDir dir;
  TestSpeechDispatcher daemon(dir.path(), TestSpeechDispatcher::Start::refused);
  daemon.useInThisProcess();
  Posted posted;
  PrismAnnouncer announcer(speech::systemLibrary(), steady());
  announcer.takeNewsThrough(posted.poster());
  int told = 0;
  announcer.whenSpeechOff([&told] { ++told; });
  // Nothing is tried before there is something to say.
  EXPECT_EQ(announcer.backendName(), "speech-dispatcher");
  announcer.announce("Welcome", Priority::normal);
  ASSERT_TRUE(posted.runUntil([&] { return announcer.backendName() == "silent"; }));
  EXPECT_EQ(told, 1);
  // Looking again finds it still missing, and says nothing more.
  EXPECT_FALSE(announcer.selectBackend("speech-dispatcher"));
  EXPECT_TRUE(announcer.selectBackend(""));
  announcer.announce("Bookmarked", Priority::normal);
  EXPECT_EQ(speech::silentLog().back(), "Bookmarked");
  EXPECT_EQ(told, 1);
}

// A daemon that ends (or crashes) under the program: writing to its socket
// raised SIGPIPE, which ended the program. Now it is dropped, and started
// again after the pause (none here).
TEST(SpeechDispatcherStartTest, ADaemonThatWentAwayIsStartedAgain) {
  testing::TempDir dir;
  TestSpeechDispatcher daemon(dir.path(), TestSpeechDispatcher::Start::byTest);
  daemon.useInThisProcess();
  ASSERT_TRUE(daemon.run());
  speech::DispatcherLink::Options options;
  options.retryPause = 0ms;
  auto const library = speech::systemLibraryWith(options);
  Posted posted;
  PrismAnnouncer announcer(*library, steady());
  announcer.takeNewsThrough(posted.poster());
  announcer.announce("Before", Priority::normal);
  ASSERT_TRUE(daemon.waitForLine("end Before"));
  daemon.stop();
  announcer.announce("After", Priority::normal);
  ASSERT_TRUE(posted.runUntil([&] { return announcer.backendName() == "silent"; }));
  ASSERT_TRUE(posted.runUntil([&] { return announcer.backendName() == "speech-dispatcher"; }));
  announcer.announce("Again", Priority::normal);
  EXPECT_TRUE(daemon.waitForLine("end Again")) << ::testing::PrintToString(daemon.spoken());
}

// A daemon that accepts and never answers (as the one started without a
// sound device did), or one that crawls: announcing never waits on it.
// Before, the first call to it blocked the caller for good.
TEST(SpeechDispatcherStartTest, ADaemonThatHangsOrCrawlsNeverHoldsTheAnnouncer) {
  struct Case {
    char const* name;
    std::optional<std::chrono::milliseconds> answerAfter;
    bool spoken;  // else dropped for the silent back end
  } const cases[] = {
      {"never answers", std::nullopt, false},
      {"answers each command after 50 ms", 50ms, true},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    testing::FakeSpeechDaemon fake(dir.path() / "speechd.sock", c.answerAfter);
    ASSERT_TRUE(fake.listening());
    setenv("SPEECHD_ADDRESS", fake.address().c_str(), 1);
    speech::DispatcherLink::Options options;
    options.connectWait = 300ms;
    options.callWait = c.spoken ? 5000ms : 300ms;
    auto const library = speech::systemLibraryWith(options);
    Posted posted;
    PrismAnnouncer announcer(*library, steady());
    announcer.takeNewsThrough(posted.poster());
    int told = 0;
    announcer.whenSpeechOff([&told] { ++told; });
    announcer.announce("Checking the code", Priority::normal);
    announcer.announce("Signed in as ada", Priority::normal);
    if (c.spoken) {
      EXPECT_TRUE(testing::TestSpeechDispatcher::waitFor([&] { return fake.texts().size() == 2; }));
      EXPECT_EQ(fake.texts(), (std::vector<std::string>{"Checking the code", "Signed in as ada"}));
      EXPECT_EQ(announcer.backendName(), "speech-dispatcher");
      EXPECT_EQ(told, 0);
    } else {
      // The hang is found by the next announcement past the bound.
      ASSERT_TRUE(posted.runUntil([&] {
        announcer.announce("Home", Priority::normal);
        return announcer.backendName() == "silent";
      }));
      EXPECT_EQ(speech::silentLog().back(), "Home");
      EXPECT_EQ(told, 1);
      EXPECT_TRUE(fake.texts().empty());
    }
  }
}

// With speech output set to silent nothing starts a daemon (it cost a start
// of speech-dispatcher, 1.2-2.2 s of the GUI thread, at every start).
TEST(SpeechDispatcherStartTest, SilentOutputStartsNoDaemon) {
  testing::TempDir dir;
  auto const started = dir.path() / "started.txt";
  auto const command = dir.path() / "speech-dispatcher";
  std::ofstream(command) << "#!/bin/sh\necho \"$@\" >> '" << started.string() << "'\nexit 1\n";
  std::filesystem::permissions(command, std::filesystem::perms::owner_all);
  setenv("SPEECHD_CMD", command.c_str(), 1);
  setenv("SPEECHD_ADDRESS", ("unix_socket:" + (dir.path() / "none.sock").string()).c_str(), 1);
  {
    PrismAnnouncer announcer(speech::systemLibrary(), steady());
    ASSERT_TRUE(announcer.selectBackend("silent"));
    announcer.announce("Welcome", Priority::normal);
    announcer.stop();
  }
  // Synchronous: only a text handed to speech-dispatcher starts its thread.
  EXPECT_FALSE(std::filesystem::exists(started));
  {
    // The same start in automatic mode does try it.
    Posted posted;
    PrismAnnouncer announcer(speech::systemLibrary(), steady());
    announcer.takeNewsThrough(posted.poster());
    announcer.announce("Welcome", Priority::normal);
    ASSERT_TRUE(posted.runUntil([&] { return announcer.backendName() == "silent"; }));
  }
  EXPECT_TRUE(std::filesystem::exists(started));
  unsetenv("SPEECHD_CMD");
}

// A start that refuses, leaving a process of its own behind that still holds
// its error output: the reason is known when the first process ends, not
// when the pipe finally closes.
TEST(SpeechDispatcherStartTest, ARefusalIsKnownWhenTheStartEndsThoughItsOutputStaysOpen) {
  testing::TempDir dir;
  testing::CapturedLog log;
  auto const command = dir.path() / "speech-dispatcher";
  std::ofstream(command) << "#!/bin/sh\nsleep 30 &\necho 'Autospawn requested but disabled' >&2\nexit 1\n";
  std::filesystem::permissions(command, std::filesystem::perms::owner_all);
  setenv("SPEECHD_CMD", command.c_str(), 1);
  setenv("SPEECHD_ADDRESS", ("unix_socket:" + (dir.path() / "none.sock").string()).c_str(), 1);
  Posted posted;
  PrismAnnouncer announcer(speech::systemLibrary(), steady());
  announcer.takeNewsThrough(posted.poster());
  announcer.announce("Welcome", Priority::normal);
  auto const begin = std::chrono::steady_clock::now();
  ASSERT_TRUE(posted.runUntil([&] { return log.count("it refused to start: Autospawn requested but disabled") == 1; }))
      << log.text();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
  EXPECT_EQ(announcer.backendName(), "silent");
  unsetenv("SPEECHD_CMD");
  unsetenv("SPEECHD_ADDRESS");
}

// Another client speaking at "message", as a screen reader does.
class ScreenReader {
 public:
  ScreenReader() {
    char* error = nullptr;
    SPDConnectionAddress* address = spd_get_default_address(&error);
    connection = spd_open2("screenreader", "main", nullptr, SPD_MODE_SINGLE, address, 0, &error);
    SPDConnectionAddress__free(address);
    free(error);
  }
  ~ScreenReader() {
    if (connection != nullptr) spd_close(connection);
  }
  ScreenReader(ScreenReader const&) = delete;
  ScreenReader& operator=(ScreenReader const&) = delete;
  bool connected() const { return connection != nullptr; }
  void say(std::string const& text) { spd_say(connection, SPD_MESSAGE, text.c_str()); }

 private:
  SPDConnection* connection = nullptr;
};

class BesideAScreenReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    daemon.useInThisProcess();
    ASSERT_TRUE(daemon.run());
  }

  testing::TempDir dir;
  TestSpeechDispatcher daemon{dir.path(), TestSpeechDispatcher::Start::byTest};
};

TEST_F(BesideAScreenReaderTest, AnnouncementsAreSpokenToTheEndWhileTheScreenReaderTalks) {
  PrismAnnouncer announcer(speech::systemLibrary(), steady());
  ASSERT_EQ(announcer.backendName(), "speech-dispatcher");
  ScreenReader reader;
  ASSERT_TRUE(reader.connected());

  // A step waits until the text before it is being spoken, then speaks.
  struct Step {
    char who;  // 'p' the program, '!' the program interrupting, 'r' the screen reader
    std::string text;
    bool waits = true;
  };
  struct Case {
    char const* name;
    std::vector<Step> steps;
    std::vector<std::string> toTheEnd;
    std::vector<std::string> cut;
  } const cases[] = {
      {"the screen reader speaks while an announcement is spoken",
       {{'p', "Signed in as ada at example dot com"}, {'r', "Home, list, 25 items"}},
       {"Signed in as ada at example dot com", "Home, list, 25 items"},
       {}},
      {"an announcement waits while the screen reader talks on",
       {{'r', "Sign in to Talvoro, dialog"}, {'p', "Checking the code"}, {'r', "Code, edit text", false}},
       {"Sign in to Talvoro, dialog", "Checking the code", "Code, edit text"},
       {}},
      {"an interrupting announcement leaves the screen reader alone",
       {{'r', "Main window, Home tab"}, {'!', "Signed out"}},
       {"Main window, Home tab", "Signed out"},
       {}},
      {"an interrupting announcement cuts the program's own speech",
       {{'p', "Twenty five more pondles loaded"}, {'!', "New notification"}},
       {"New notification"},
       {"Twenty five more pondles loaded"}},
  };
  for (auto const& c : cases) {
    daemon.forget();
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      auto const& step = c.steps[i];
      if (i > 0 && step.waits) {
        ASSERT_TRUE(daemon.waitForLine("begin " + c.steps[i - 1].text)) << c.name;
      }
      if (step.who == 'r') {
        reader.say(step.text);
      } else {
        announcer.announce(step.text, step.who == '!' ? Priority::interrupt : Priority::normal);
      }
    }
    for (auto const& text : c.toTheEnd) {
      EXPECT_TRUE(daemon.waitForLine("end " + text)) << c.name << ": " << text << " in "
                                                     << ::testing::PrintToString(daemon.spoken());
    }
    for (auto const& text : c.cut) {
      EXPECT_TRUE(daemon.said("begin " + text)) << c.name << ": " << text;
      EXPECT_FALSE(daemon.said("end " + text)) << c.name << ": " << text;
    }
  }
}

}  // namespace
}  // namespace talvoro::a11y
