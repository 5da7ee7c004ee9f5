// The link to speech-dispatcher through the system's connector, beside a
// scripted daemon on a socket that fails the ways a daemon that crashes, runs
// out of memory or goes wrong fails. Bounds and pauses are measured on a
// clock the test moves; the only real waits are for what the link's thread
// and the daemon do.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/speech/dispatcher_link.h"
#include "platform/speech/speech.h"
#include "tests/support/captured_log.h"
#include "tests/support/fake_speech_daemon.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace talvoro::speech {
namespace {

using namespace std::chrono_literals;
using Fake = testing::FakeSpeechDaemon;

class DaemonFaultsTest : public ::testing::Test {
 protected:
  DaemonFaultsTest() {
    // A start of the daemon is refused: nothing real starts beside the test.
    setenv("SPEECHD_CMD", "/bin/false", 1);
  }
  ~DaemonFaultsTest() override {
    unsetenv("SPEECHD_CMD");
    unsetenv("SPEECHD_ADDRESS");
  }

  std::unique_ptr<DispatcherLink> make(Fake const& fake) {
    setenv("SPEECHD_ADDRESS", fake.address().c_str(), 1);
    DispatcherLink::Options options;
    options.connectWait = 6s;
    options.callWait = 2s;
    options.retryPause = 30s;
    options.now = [clock = clock] {
      return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(clock->load()));
    };
    return std::make_unique<DispatcherLink>(systemConnector(), options);
  }
  void advance(std::chrono::nanoseconds by) { *clock += by.count(); }

  testing::TempDir dir;
  std::shared_ptr<std::atomic<std::int64_t>> clock =
      std::make_shared<std::atomic<std::int64_t>>(std::chrono::nanoseconds(1h).count());
};

// Each way a daemon fails, at its greeting or while taking a text: the
// process goes on (libspeechd ended it, or crashed at quit), the daemon is
// dropped once and said so once, the text is handed back, and after the
// pause it is tried again and used when it answers well.
TEST_F(DaemonFaultsTest, ADaemonThatFailsIsDroppedAndTriedAgainLater) {
  struct Case {
    char const* name;
    Fake::Fault fault;
    Fake::At at;
    bool foundByTheBound;  // the link sees nothing wrong until the call is past its bound
  } const cases[] = {
      {"dies while taking a text", Fake::Fault::diesThere, Fake::At::speak, false},
      {"hangs up mid-answer", Fake::Fault::hangsUpMidAnswer, Fake::At::speak, false},
      {"hangs up mid-greeting", Fake::Fault::hangsUpMidAnswer, Fake::At::greeting, false},
      {"answers garbage", Fake::Fault::answersGarbage, Fake::At::speak, false},
      {"answers the greeting with garbage", Fake::Fault::answersGarbage, Fake::At::greeting, false},
      {"stalls half-way through a line", Fake::Fault::stalls, Fake::At::speak, true},
      {"stalls half-way through the greeting", Fake::Fault::stalls, Fake::At::greeting, true},
      {"sends endless lines", Fake::Fault::endlessLines, Fake::At::speak, false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    testing::CapturedLog log;
    Fake fake(dir.path() / "speechd.sock", c.fault, c.at, true);
    ASSERT_TRUE(fake.listening());
    auto link = make(fake);
    ASSERT_TRUE(link->say("Hello", false));
    ASSERT_TRUE(testing::waitUntil([&] { return fake.faults() == 1; }));
    if (c.foundByTheBound) {
      advance(c.at == Fake::At::greeting ? 6001ms : 2001ms);
      EXPECT_EQ(link->state(), DispatcherLink::State::down);
    } else {
      ASSERT_TRUE(testing::waitUntil([&] { return link->state() == DispatcherLink::State::down; }));
    }
    EXPECT_FALSE(link->available());
    EXPECT_FALSE(link->say("While down", false));
    EXPECT_EQ(link->takeUnsaid(), std::vector<std::string>{"Hello"}) << "for the silent back end";
    EXPECT_EQ(log.count("speech is off until it answers"), 1) << log.text();
    EXPECT_TRUE(fake.texts().empty());

    if (c.fault == Fake::Fault::diesThere) fake.revive();
    advance(30s);
    EXPECT_FALSE(link->available()) << "the new attempt runs in the background";
    // (A call that was stuck on the daemon ends first, in its own time.)
    ASSERT_TRUE(testing::waitUntil([&] {
      (void)link->available();
      return link->state() == DispatcherLink::State::up;
    })) << log.text();
    ASSERT_TRUE(link->say("Again", false));
    EXPECT_TRUE(testing::waitUntil([&] { return fake.texts() == std::vector<std::string>{"Again"}; }));
    EXPECT_EQ(log.count("speech is off until it answers"), 1);
    EXPECT_EQ(log.count("speech-dispatcher answers again"), 1);
  }
}

// Quitting while the daemon stalls in the middle of an answer: the link lets
// go at once, and the call stuck on it returns without ending the process
// (libspeechd ended it from its own thread as it was being torn down).
TEST_F(DaemonFaultsTest, QuittingWhileTheDaemonStallsEndsNothing) {
  for (auto const at : {Fake::At::greeting, Fake::At::speak}) {
    SCOPED_TRACE(at == Fake::At::greeting ? "in the greeting" : "in a text");
    Fake fake(dir.path() / "speechd.sock", Fake::Fault::stalls, at, false);
    auto link = make(fake);
    ASSERT_TRUE(link->say("Goodbye", false));
    ASSERT_TRUE(testing::waitUntil([&] { return fake.faults() == 1; }));
    auto const before = std::chrono::steady_clock::now();
    link.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    // The stuck call has returned, and closed its connection.
    EXPECT_TRUE(testing::waitUntil([&] { return fake.open() == 0; }));
    EXPECT_EQ(fake.connections(), 1);
  }
}

// What the program says reaches the daemon as it was said: a line of its own
// that is only a dot would end the text early, and one that starts with a dot
// loses it, unless each is sent doubled. The daemon is told who speaks, at
// which priority, and that only this client's speech is cancelled.
TEST_F(DaemonFaultsTest, TextsReachTheDaemonWholeAtMessagePriority) {
  Fake fake(dir.path() / "speechd.sock", Fake::Fault::none, Fake::At::speak, false);
  auto link = make(fake);
  std::vector<std::string> const texts = {"Plain", ".hidden", "one\n.\ntwo", "a\r\n..b", "end."};
  for (auto const& text : texts) ASSERT_TRUE(link->say(text, false));
  // (An interruption drops what still waits.)
  ASSERT_TRUE(testing::waitUntil([&] { return fake.texts().size() == texts.size(); }));
  ASSERT_TRUE(link->say("Now", true));
  ASSERT_TRUE(testing::waitUntil([&] { return fake.texts().size() == texts.size() + 1; }));
  EXPECT_EQ(fake.texts(), (std::vector<std::string>{"Plain", ".hidden", "one\n.\ntwo", "a\n..b", "end.", "Now"}));
  auto const commands = fake.commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_TRUE(commands.front().starts_with("SET SELF CLIENT_NAME \"")) << commands.front();
  EXPECT_TRUE(commands.front().ends_with(":talvoro:main\"")) << commands.front();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "SET SELF PRIORITY MESSAGE"), commands.end());
  EXPECT_NE(std::find(commands.begin(), commands.end(), "CANCEL SELF"), commands.end());
  EXPECT_EQ(std::count_if(commands.begin(), commands.end(), [](auto const& c) { return c.find("ALL") != std::string::npos; }),
            0);
}

// A daemon at a network address of this machine is spoken to there, and,
// when none answers, started on that port as its own library would.
TEST_F(DaemonFaultsTest, ADaemonOnANetworkAddressOfThisMachine) {
  {
    Fake fake{Fake::OnLoopback{}};
    ASSERT_TRUE(fake.listening());
    auto link = make(fake);
    ASSERT_TRUE(link->say("Over the network", false));
    EXPECT_TRUE(testing::waitUntil([&] { return fake.texts() == std::vector<std::string>{"Over the network"}; }));
  }
  auto const started = dir.path() / "started.txt";
  auto const command = dir.path() / "speech-dispatcher";
  std::ofstream(command) << "#!/bin/sh\necho \"$@\" > '" << started.string() << "'\nexit 1\n";
  std::filesystem::permissions(command, std::filesystem::perms::owner_all);
  setenv("SPEECHD_CMD", command.c_str(), 1);
  // A port nothing listens on: one a daemon just let go of.
  std::string address;
  {
    Fake gone{Fake::OnLoopback{}};
    address = gone.address();
  }
  setenv("SPEECHD_ADDRESS", address.c_str(), 1);
  testing::CapturedLog log;
  DispatcherLink link(systemConnector(), DispatcherLink::Options{});
  ASSERT_TRUE(link.say("Hello", false));
  ASSERT_TRUE(testing::waitUntil([&] { return link.state() == DispatcherLink::State::down; }));
  std::ifstream said(started);
  std::string line;
  std::getline(said, line);
  EXPECT_EQ(line, "--spawn --communication-method inet_socket --port " + address.substr(address.rfind(':') + 1));
}

}  // namespace
}  // namespace talvoro::speech
