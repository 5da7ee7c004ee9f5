// The now-playing bridge on a private session bus (the test runs under
// dbus-run-session) over a real pondle player on a manual-pull device: what a
// desktop client reads and what its calls do to the player.
#include "app/now_playing.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "audio/playback_controller.h"
#include "tests/audio/player_rig.h"
#include "tests/platform/mpris/mpris_client.h"

namespace talvoro::app {
namespace {

using namespace std::chrono_literals;
using audio::ContentPlayer;
using mpris::testing::Client;
using mpris::testing::kPlayerIface;
using mpris::testing::kRootIface;
using mpris::testing::Metadata;
using State = ContentPlayer::State;

sdk::models::Pondle pondle(std::string id) {
  sdk::models::Pondle p;
  p.public_id = std::move(id);
  p.title = "Morning by the lake";
  p.author.full_name = "Ann Lee";
  p.author.username = "ann";
  return p;
}

class NowPlayingTest : public ::testing::Test, protected testing::PlayerRig {
 protected:
  NowPlayingTest() { script->seconds = 60; }
  ~NowPlayingTest() override {
    bridge.reset();
    ui.drain();
  }

  void open() {
    bridge = std::make_unique<NowPlaying>(
        controller, [this](NowPlaying::Task t) { ui.post(std::move(t)); },
        [](mpris::Handlers h) { return mpris::openPlayer(std::move(h)); });
    client = std::make_unique<Client>(mpris::kBusName);
  }
  void startPlaying() {
    controller.play(pondle("p-1"));
    ASSERT_TRUE(untilPlayer(State::Playing));
    bridge->refresh();
  }
  // Sends a call and waits until the bridge has posted its action.
  void callAndRun(char const* method) {
    client->call(method);
    ASSERT_TRUE(ui.waitFor(1));
    ui.drain();
  }
  std::string status() { return client->property<std::string>(kPlayerIface, "PlaybackStatus"); }

  playback::PlaybackController controller{api, player};
  std::unique_ptr<NowPlaying> bridge;
  std::unique_ptr<Client> client;
};

TEST_F(NowPlayingTest, WithNothingLoadedItShowsStoppedAndCallsChangeNothing) {
  open();
  EXPECT_EQ(status(), "Stopped");
  EXPECT_FALSE(client->property<bool>(kPlayerIface, "CanPlay"));
  EXPECT_FALSE(client->property<bool>(kPlayerIface, "CanSeek"));
  EXPECT_TRUE(client->property<bool>(kPlayerIface, "CanControl"));
  EXPECT_TRUE(client->property<Metadata>(kPlayerIface, "Metadata").empty());
  for (char const* method : {"PlayPause", "Play", "Pause", "Next", "Previous"}) client->call(method);
  EXPECT_EQ(ui.pending(), 0u);  // nothing was handed to the GUI thread
  EXPECT_EQ(player.snapshot().state, State::Idle);
}

TEST_F(NowPlayingTest, PlayingPondleIsShownAndPlayPauseFromTheDesktopPausesIt) {
  open();
  controller.setSpeed(1.5f);
  startPlaying();
  EXPECT_EQ(status(), "Playing");
  EXPECT_EQ(client->property<double>(kPlayerIface, "Rate"), 1.5);
  EXPECT_TRUE(client->property<bool>(kPlayerIface, "CanPlay"));
  auto meta = client->property<Metadata>(kPlayerIface, "Metadata");
  EXPECT_EQ(meta.at("xesam:title").get<std::string>(), "Morning by the lake");
  EXPECT_EQ(meta.at("xesam:artist").get<std::vector<std::string>>(), std::vector<std::string>{"Ann Lee"});
  EXPECT_EQ(std::string(meta.at("mpris:trackid").get<sdbus::ObjectPath>()), trackIdOf("p-1"));
  EXPECT_EQ(meta.at("mpris:length").get<std::int64_t>(), 60'000'000);

  callAndRun("PlayPause");
  EXPECT_EQ(player.snapshot().state, State::Paused);
  EXPECT_TRUE(client->waitForStatus("Paused"));
  EXPECT_EQ(status(), "Paused");
  EXPECT_EQ(client->property<double>(kPlayerIface, "Rate"), 1.5);  // the status says it is paused

  callAndRun("Pause");  // already paused: pause never resumes
  EXPECT_EQ(player.snapshot().state, State::Paused);
  callAndRun("Play");
  EXPECT_TRUE(untilPlayer(State::Playing));
  callAndRun("Play");  // already playing: play never pauses
  EXPECT_EQ(player.snapshot().state, State::Playing);
}

TEST_F(NowPlayingTest, SeeksMoveThePlayerAndAreAnnounced) {
  open();
  startPlaying();
  client->proxy->callMethod("SetPosition")
      .onInterface(kPlayerIface)
      .withArguments(sdbus::ObjectPath(trackIdOf("other")), std::int64_t{30'000'000});
  EXPECT_EQ(ui.pending(), 0u);  // another track: ignored

  client->proxy->callMethod("SetPosition")
      .onInterface(kPlayerIface)
      .withArguments(sdbus::ObjectPath(trackIdOf("p-1")), std::int64_t{42'500'000});
  ASSERT_TRUE(ui.waitFor(1));
  ui.drain();
  EXPECT_TRUE(client->waitFor("Seeked:42500000"));
  EXPECT_TRUE(until([&] { return player.snapshot().position >= 42.5; }));

  client->proxy->callMethod("Seek").onInterface(kPlayerIface).withArguments(std::int64_t{-100'000'000});
  ASSERT_TRUE(ui.waitFor(1));
  ui.drain();
  EXPECT_TRUE(client->waitFor("Seeked:0"));  // not before the start
  EXPECT_TRUE(until([&] { return player.snapshot().position < 5; }));
}

TEST_F(NowPlayingTest, RaiseAndQuitRunTheInstalledActionsOnTheGuiThread) {
  open();
  client->proxy->callMethod("Raise").onInterface(kRootIface);
  ASSERT_TRUE(ui.waitFor(1));
  ui.drain();  // nothing installed yet: nothing happens
  std::vector<std::string> ran;
  bridge->setRaise([&] { ran.push_back("raise"); });
  bridge->setQuit([&] { ran.push_back("quit"); });
  client->proxy->callMethod("Raise").onInterface(kRootIface);
  client->proxy->callMethod("Quit").onInterface(kRootIface);
  ASSERT_TRUE(ui.waitFor(2));
  EXPECT_TRUE(ran.empty());  // not on the bus thread
  ui.drain();
  EXPECT_EQ(ran, (std::vector<std::string>{"raise", "quit"}));
}

TEST_F(NowPlayingTest, DestroyingTheBridgeClearsTheDisplayAndDropsLateActions) {
  open();
  startPlaying();
  client->call("PlayPause");
  ASSERT_TRUE(ui.waitFor(1));
  bridge.reset();  // the action is still queued
  EXPECT_TRUE(client->waitForStatus("Stopped"));
  ui.drain();
  EXPECT_EQ(player.snapshot().state, State::Playing);
  auto watcher = sdbus::createSessionBusConnection();
  EXPECT_FALSE(mpris::testing::nameHasOwner(*watcher, mpris::kBusName));
}

}  // namespace
}  // namespace talvoro::app
