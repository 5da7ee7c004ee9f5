// The MPRIS player on a private session bus (the test runs under
// dbus-run-session): what a desktop client reads, calls and hears.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include "platform/mpris/mpris.h"
#include "tests/platform/mpris/mpris_client.h"

namespace talvoro::mpris {
namespace {

using namespace std::chrono_literals;

using testing::Client;
using testing::kPlayerIface;
using testing::kRootIface;
using testing::Metadata;
using testing::nameHasOwner;

// Opens players with openPlayer and, in most tests, watches them from outside through Client,
// which has a bus connection and event loop of its own. State goes in through publish and seeked
// and comes out as properties and signals; method calls go the other way, from the client to the
// Handlers. The player works on a bus thread, so what a test shares with it is atomic or behind a
// mutex. OwnBus must be built before openPlayer, because it points the environment at its own
// daemon.
State playing() {
  State s;
  s.status = "Playing";
  s.trackId = "/org/talvoro/pondle/p1";
  s.title = "Morning walk";
  s.artist = "Anna";
  s.lengthUs = 42'000'000;
  s.positionUs = 1'000'000;
  s.rate = 1.5;
  s.canPlay = s.canPause = s.canSeek = s.canGoNext = s.canGoPrevious = true;
  return s;
}

// A steady clock that moves only when the test moves it; read on the bus
// thread.
struct TestClock {
  // Shared, so the function clock() hands out keeps the time alive by itself, even if a player
  // outlasts this struct.
  std::shared_ptr<std::atomic<std::chrono::steady_clock::time_point>> at =
      std::make_shared<std::atomic<std::chrono::steady_clock::time_point>>(std::chrono::steady_clock::time_point{});
  Clock clock() const {
    return [at = at] { return at->load(); };
  }
  void advance(std::chrono::steady_clock::duration by) { at->store(at->load() + by); }
};

TEST(BusPlayerTest, ClientsReadWhatIsPublished) {
  TestClock time;
  // With the test's clock standing still, the position read below is exact. On a real clock, one
  // millisecond at rate 1.5 would already add 1500 µs.
  auto player = openPlayer({}, time.clock());
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->busName(), kBusName);
  Client client(player->busName());

  EXPECT_EQ(client.property<std::string>(kPlayerIface, "PlaybackStatus"), "Stopped");
  EXPECT_TRUE(client.property<Metadata>(kPlayerIface, "Metadata").empty());
  EXPECT_FALSE(client.property<bool>(kPlayerIface, "CanPlay"));
  EXPECT_TRUE(client.property<bool>(kPlayerIface, "CanControl"));
  EXPECT_EQ(client.property<std::string>(kRootIface, "Identity"), "Talvoro");
  EXPECT_FALSE(client.property<bool>(kRootIface, "HasTrackList"));
  EXPECT_EQ(client.property<double>(kPlayerIface, "MinimumRate"), 0.5);
  EXPECT_EQ(client.property<double>(kPlayerIface, "MaximumRate"), 2.0);

  player->publish(playing());
  EXPECT_EQ(client.property<std::string>(kPlayerIface, "PlaybackStatus"), "Playing");
  EXPECT_EQ(client.property<double>(kPlayerIface, "Rate"), 1.5);
  EXPECT_EQ(client.property<std::int64_t>(kPlayerIface, "Position"), 1'000'000);
  auto meta = client.property<Metadata>(kPlayerIface, "Metadata");
  // The track id travels as a D-Bus object path, not a string, and a Variant throws when it is
  // read as another type.
  EXPECT_EQ(std::string(meta.at("mpris:trackid").get<sdbus::ObjectPath>()), "/org/talvoro/pondle/p1");
  EXPECT_EQ(meta.at("xesam:title").get<std::string>(), "Morning walk");
  EXPECT_EQ(meta.at("xesam:artist").get<std::vector<std::string>>(), std::vector<std::string>{"Anna"});
  EXPECT_EQ(meta.at("mpris:length").get<std::int64_t>(), 42'000'000);
}

TEST(BusPlayerTest, CallsReachTheHandlersWithTheirArguments) {
  std::mutex lock;
  std::vector<std::string> calls;
  // Handlers run away from the test's thread, so the list is guarded both here and where it is
  // compared.
  auto note = [&](std::string what) {
    std::lock_guard guard(lock);
    calls.push_back(std::move(what));
  };
  Handlers h;
  h.playPause = [&] { note("toggle"); };
  h.play = [&] { note("play"); };
  h.pause = [&] { note("pause"); };
  h.next = [&] { note("next"); };
  h.previous = [&] { note("previous"); };
  h.seek = [&](std::int64_t offset) { note("seek " + std::to_string(offset)); };
  h.setPosition = [&](std::string const& track, std::int64_t at) { note("to " + track + " " + std::to_string(at)); };
  h.raise = [&] { note("raise"); };
  h.quit = [&] { note("quit"); };
  auto player = openPlayer(h);
  ASSERT_NE(player, nullptr);
  Client client(player->busName());

  // Each call waits for its reply, which fixes the order of the notes. Stop must be answered
  // without an error, yet it leaves no note in the list below.
  for (char const* method : {"PlayPause", "Play", "Pause", "Next", "Previous", "Stop"}) client.call(method);
  // The explicit 64-bit type matters: the argument's C++ type sets the D-Bus signature, and a
  // plain int would not match the method.
  client.proxy->callMethod("Seek").onInterface(kPlayerIface).withArguments(std::int64_t{-10'000'000});
  client.proxy->callMethod("SetPosition")
      .onInterface(kPlayerIface)
      .withArguments(sdbus::ObjectPath("/org/talvoro/pondle/p1"), std::int64_t{42'500'000});
  client.proxy->callMethod("Raise").onInterface(kRootIface);
  client.proxy->callMethod("Quit").onInterface(kRootIface);
  try {
    client.proxy->callMethod("OpenUri").onInterface(kPlayerIface).withArguments(std::string("file:///x"));
    ADD_FAILURE() << "OpenUri succeeded";
  } catch (sdbus::Error const& refused) {
    EXPECT_EQ(refused.getName(), "org.freedesktop.DBus.Error.NotSupported");
    EXPECT_EQ(refused.getMessage(), "Talvoro opens no addresses");
  }

  std::lock_guard guard(lock);
  EXPECT_EQ(calls, (std::vector<std::string>{"toggle", "play", "pause", "next", "previous", "seek -10000000",
                                             "to /org/talvoro/pondle/p1 42500000", "raise", "quit"}));
}

TEST(BusPlayerTest, ChangesAreSignalledButNotThePositionAlone) {
  auto player = openPlayer({});
  ASSERT_NE(player, nullptr);
  Client client(player->busName());

  State s = playing();
  player->publish(s);
  ASSERT_TRUE(client.waitFor("org.mpris.MediaPlayer2.Player:PlaybackStatus"));
  s.positionUs = 5'000'000;
  player->publish(s);  // position alone: nothing goes out
  s.status = "Paused";
  player->publish(s);
  ASSERT_TRUE(client.waitFor("org.mpris.MediaPlayer2.Player:PlaybackStatus"));
  player->seeked(30'000'000);
  // D-Bus keeps the order of one sender's messages. Once Seeked is heard, the changes signalled
  // before it are in the list too, so the counts below can't miss a late one.
  ASSERT_TRUE(client.waitFor("Seeked:30000000"));

  auto heard = client.heardSoFar();
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "org.mpris.MediaPlayer2.Player:Position"), 0);
  // The one Metadata change is from the first publish; the later ones alter only position and
  // status.
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "org.mpris.MediaPlayer2.Player:Metadata"), 1);
  EXPECT_EQ(client.property<std::int64_t>(kPlayerIface, "Position"), 30'000'000);
}

// A media applet reads Position when it draws: it hears the position of
// that moment, from the last publish or seek on, as the playback moves.
TEST(BusPlayerTest, PositionIsThatOfTheMomentItIsAsked) {
  TestClock time;
  auto player = openPlayer({}, time.clock());
  ASSERT_NE(player, nullptr);
  Client client(player->busName());
  auto position = [&] { return client.property<std::int64_t>(kPlayerIface, "Position"); };

  player->publish(playing());  // 1 s in, at 1.5 times, 42 s long
  time.advance(150ms);
  // 1'000'000 + 150'000 * 1.5 = 1'225'000. At 2 s in all, the next read gives 1'000'000 +
  // 3'000'000.
  EXPECT_EQ(position(), 1'225'000);
  time.advance(1850ms);
  EXPECT_EQ(position(), 4'000'000);
  player->seeked(30'000'000);
  EXPECT_EQ(position(), 30'000'000);
  time.advance(100ms);
  // A seek starts the count afresh from its own position and moment: 30'000'000 + 100'000 * 1.5.
  EXPECT_EQ(position(), 30'150'000);
  time.advance(std::chrono::minutes(1));
  // A further minute at 1.5 times would give 120'150'000, so the length caps it.
  EXPECT_EQ(position(), 42'000'000) << "never past the length";

  State paused = playing();
  paused.status = "Paused";
  paused.positionUs = 10'000'000;
  // The rate is still 1.5 here; it is the status that holds the position still.
  player->publish(paused);
  time.advance(5s);
  EXPECT_EQ(position(), 10'000'000);
}

TEST(BusPlayerTest, ASecondProcessTakesTheInstanceNameAndDestroyingReleasesIt) {
  // A connection apart from the player's, so it can still ask about the name once the player is
  // gone.
  auto watcher = sdbus::createSessionBusConnection();
  auto player = openPlayer({});
  ASSERT_NE(player, nullptr);
  {
    Client client(player->busName());
    player->publish(playing());
    ASSERT_TRUE(client.waitFor("org.mpris.MediaPlayer2.Player:PlaybackStatus"));

    FILE* child = popen(TALVORO_SECOND_PLAYER " < /dev/null", "r");  // stdin closed: it quits after printing
    ASSERT_NE(child, nullptr);
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, child), nullptr);
    // Waits for the second process to exit, so it is off the bus before the first player is
    // destroyed.
    pclose(child);
    std::string const name(line);
    // rfind from position 0 matches only at the start, which makes this a prefix test.
    EXPECT_EQ(name.rfind(std::string(kBusName) + ".instance", 0), 0u) << name;
    EXPECT_NE(name.find_first_of("0123456789"), std::string::npos) << name;

    // The client is still listening, so it can hear the player clear its state on the way out.
    player.reset();
    // The last change the client heard is the cleared state.
    EXPECT_TRUE(client.waitForStatus("Stopped"));
  }
  EXPECT_FALSE(nameHasOwner(*watcher, kBusName));
}

// A session bus of the test's own, which the test can end; its address is
// the session's while it lives.
class OwnBus {
 public:
  OwnBus() {
    int out[2];
    if (pipe(out) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      // With --nofork the daemon keeps the pid that fork returned, so end() kills the right
      // process. Its address goes to standard output, which is now the pipe.
      execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address", static_cast<char*>(nullptr));
      // Reached only if exec failed. Unlike exit, _exit runs none of the exit handlers copied from
      // the test process.
      _exit(127);
    }
    // Without this the parent would itself hold the pipe open, and the read below would never see
    // its end if the daemon failed to start.
    close(out[1]);
    char line[512] = {};
    std::size_t got = 0;
    while (got + 1 < sizeof line && read(out[0], line + got, 1) == 1 && line[got] != '\n') ++got;
    // The loop leaves room for this zero. A daemon that wrote nothing gives an empty address,
    // which a test can check for.
    line[got] = '\0';
    close(out[0]);
    address = line;
    if (char const* old = getenv("DBUS_SESSION_BUS_ADDRESS")) previous = old;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  ~OwnBus() {
    end();
    setenv("DBUS_SESSION_BUS_ADDRESS", previous.c_str(), 1);
  }
  void end() {
    // Makes a second call harmless, as when a test ends the bus before the destructor does. It
    // also keeps -1 from kill, which would signal every process it may.
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    // Reaps the child, so the daemon is surely gone when end() returns.
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  std::string address;

 private:
  pid_t pid = -1;
  std::string previous;
};

TEST(BusPlayerTest, TheBusGoingAwayLeavesTheProgramRunning) {
  OwnBus bus;
  ASSERT_FALSE(bus.address.empty()) << "dbus-daemon didn't start";
  auto player = openPlayer({});
  ASSERT_NE(player, nullptr);
  player->publish(playing());

  bus.end();
  // The bus thread sees the connection close at once; before, its throw
  // ended the process here.
  std::this_thread::sleep_for(200ms);
  State paused = playing();
  paused.status = "Paused";
  // Nothing is compared from here on: the test passes if publishing, seeking and destroying
  // neither throw nor end the process.
  player->publish(paused);
  player->seeked(5'000'000);
  player.reset();
}

TEST(BusPlayerTest, NoSessionBusIsNoPlayer) {
  OwnBus bus;
  bus.end();  // an address nobody answers at
  EXPECT_EQ(openPlayer({}), nullptr);
}

}  // namespace
}  // namespace talvoro::mpris
