// The announcer over the real speech-dispatcher. These need the daemon
// itself: starting it on demand, and which client's speech cancels which,
// happen inside it, and no stand-in can tell whether a text was cut.
#include <gtest/gtest.h>
#include <libspeechd.h>

#include <chrono>
#include <string>
#include <vector>

#include "a11y/announcer.h"
#include "tests/support/speech_dispatcher.h"
#include "tests/support/temp_dir.h"

namespace talvoro::a11y {
namespace {

using namespace std::chrono_literals;
using testing::TestSpeechDispatcher;

PrismAnnouncer::Clock steady() {
  return [] { return std::chrono::steady_clock::now(); };
}

// Which back end an announcer picks when no daemon runs yet.
TEST(SpeechDispatcherStartTest, TheDaemonIsStartedWhenNoneRuns) {
  testing::TempDir dir;
  TestSpeechDispatcher daemon(dir.path(), TestSpeechDispatcher::Start::byLibspeechd);
  daemon.useInThisProcess();
  PrismAnnouncer announcer(speech::systemLibrary(), steady());
  bool told = false;
  announcer.whenSpeechOff([&told] { told = true; });
  EXPECT_EQ(announcer.backendName(), "speech-dispatcher");
  announcer.announce("Welcome to Talvoro", Priority::normal);
  EXPECT_TRUE(daemon.waitForLine("end Welcome to Talvoro")) << ::testing::PrintToString(daemon.spoken());
  EXPECT_FALSE(told);
}

TEST(SpeechDispatcherStartTest, ADaemonThatCannotStartLeavesTheSilentBackEndAndSaysSoOnce) {
  testing::TempDir dir;
  TestSpeechDispatcher daemon(dir.path(), TestSpeechDispatcher::Start::refused);
  daemon.useInThisProcess();
  PrismAnnouncer announcer(speech::systemLibrary(), steady());
  int told = 0;
  announcer.whenSpeechOff([&told] { ++told; });
  EXPECT_EQ(announcer.backendName(), "silent");
  EXPECT_EQ(told, 1);
  // Looking again finds it still missing, and says nothing more.
  EXPECT_FALSE(announcer.selectBackend("speech-dispatcher"));
  EXPECT_TRUE(announcer.selectBackend(""));
  announcer.announce("Bookmarked", Priority::normal);
  EXPECT_EQ(speech::silentLog().back(), "Bookmarked");
  EXPECT_EQ(told, 1);
}

// A daemon that ends (or crashes) under the program: writing to its socket
// raised SIGPIPE, which ended the program.
TEST(SpeechDispatcherStartTest, ADaemonThatWentAwayIsStartedAgain) {
  testing::TempDir dir;
  TestSpeechDispatcher daemon(dir.path(), TestSpeechDispatcher::Start::byTest);
  daemon.useInThisProcess();
  ASSERT_TRUE(daemon.run());
  PrismAnnouncer announcer(speech::systemLibrary(), steady());
  announcer.announce("Before", Priority::normal);
  ASSERT_TRUE(daemon.waitForLine("end Before"));
  daemon.stop();
  announcer.announce("After", Priority::normal);
  EXPECT_TRUE(daemon.waitForLine("end After")) << ::testing::PrintToString(daemon.spoken());
  EXPECT_EQ(announcer.backendName(), "speech-dispatcher");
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
