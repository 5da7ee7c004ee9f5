// Two sessions in one hangout of the local service over the network room:
// the owner in a process of its own (session_peer), the listener here with
// its stage on a manual output pulled in real time. The owner is heard, on
// the side of the listener's stage where the owner is placed, hears the
// listener's hand, brings them to the stage and hears them; the listener's
// voice, played on the owner's stage and heard again by the owner's
// microphone, comes back far quieter with echo cancelling on; the owner
// chats, removes the listener and ends the hangout; the listener hears each
// outcome.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stop_token>
#include <thread>

#include <nlohmann/json.hpp>

#include "hangout/hangout_session.h"
#include "realtime/realtime_service.h"
#include "tests/hangout/test_peer.h"
#include "tests/support/app_services.h"
#include "tests/support/tone.h"
#include "tools/localservice/local_service.h"

namespace talvoro::hangout {
namespace {

using namespace std::chrono_literals;
using State = HangoutSession::State;

// The owner's process: commands through a pipe, lines into a file.
class OwnerProcess {
 public:
  OwnerProcess(std::string const& api) {
    output = ::testing::TempDir() + "session_peer_" + std::to_string(::getpid()) + ".txt";
    int fds[2];
    if (::pipe(fds) != 0) return;
    std::vector<std::string> all{SESSION_PEER, api, "u-owner", "at-owner"};
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid, SESSION_PEER, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    input = fds[1];
  }
  ~OwnerProcess() {
    send("quit");
    if (input >= 0) ::close(input);
    if (pid > 0) {
      for (int i = 0; i < 200 && ::waitpid(pid, nullptr, WNOHANG) == 0; ++i) std::this_thread::sleep_for(10ms);
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  void send(std::string const& command) {
    std::string const text = command + "\n";
    if (input >= 0) (void)!::write(input, text.data(), text.size());
  }
  std::string lines() const {
    std::ifstream in(output);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  bool has(std::string const& piece) const { return lines().find(piece) != std::string::npos; }

  pid_t pid = -1;

 private:
  std::string output;
  int input = -1;
};

// Pulls the listener's stage output 10 ms at a time in real time and keeps
// it, so levels can be read over stretches of it.
class StageListener {
 public:
  explicit StageListener(spatial::testing::ManualOutput& output)
      : puller([this, &output] {
          auto next = std::chrono::steady_clock::now();
          while (running) {
            auto const block = output.pull(480);
            {
              std::lock_guard guard(lock);
              heard.insert(heard.end(), block.begin(), block.end());
            }
            next += 10ms;
            std::this_thread::sleep_until(next);
          }
        }) {}
  ~StageListener() { stop(); }
  void stop() {
    running = false;
    if (puller.joinable()) puller.join();
  }
  // The level of each channel (RMS, 0..1) over the next `length` of sound.
  std::pair<double, double> level(std::chrono::milliseconds length) {
    std::size_t from = 0;
    {
      std::lock_guard guard(lock);
      from = heard.size();
    }
    std::this_thread::sleep_for(length);
    std::lock_guard guard(lock);
    std::vector<float> const stretch(heard.begin() + static_cast<std::ptrdiff_t>(from), heard.end());
    return {spatial::testing::rms(stretch, 0), spatial::testing::rms(stretch, 1)};
  }

 private:
  std::atomic<bool> running{true};
  std::mutex lock;
  std::vector<float> heard;  // interleaved stereo
  std::thread puller;
};

double decibels(double level, double reference) { return 20.0 * std::log10(level / reference); }

TEST(TwoSessions, OwnerAndListenerMeetOverTheNetworkRoom) {
  // What the service publishes to the listener; declared before the
  // service, whose threads publish until it stops.
  std::mutex eventsLock;
  std::vector<nlohmann::json> events;
  localservice::LocalService service;
  service.world().identify([](std::string const& token) {
    return token == "at-owner" ? localservice::Identity{"u-owner", "owner@example.com"}
                               : localservice::Identity{"u-me", "me@example.com"};
  });
  service.hangouts->add("h1", "u-owner");
  StageRig rig;
  testing::AppServices services{service.api.url()};
  // The listener's own events reach its realtime service as the socket
  // would bring them.
  service.world().publisher([&](std::string const& user, nlohmann::json const& event) {
    if (user != "u-me") return;
    std::lock_guard guard(eventsLock);
    events.push_back(event);
  });
  services.signIn("u-me");
  auto& session = *services.hangout;
  auto const said = [&](std::string const& piece) {
    for (auto const& s : services.announcer.spoken)
      if (s.first.find(piece) != std::string::npos) return true;
    return false;
  };
  auto const settle = [&](std::function<bool()> const& done, std::chrono::seconds limit = 15s) {
    auto const until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      std::vector<nlohmann::json> now;
      {
        std::lock_guard guard(eventsLock);
        now.swap(events);
      }
      for (auto const& e : now) services.realtime->events.emit(realtime::Event{e.value("type", ""), e});
      services.queue.drain();
      keepUpWithTheRealClock(services.time);
      session.tick();
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  };
  std::vector<std::string> ends;
  auto endConnection = session.ended.connect([&](std::string const& why) { ends.push_back(why); });

  OwnerProcess owner(service.api.url());
  ASSERT_GT(owner.pid, 0);
  owner.send("join h1");
  ASSERT_TRUE(settle([&] { return owner.has("state 2"); })) << owner.lines();

  // The listener hears on a 3-D stage and cancels no echo of its own.
  AudioSettings listening = session.audio().audioSettings();
  listening.spatial = true;
  listening.echo = 2;
  session.audio().setAudioSettings(listening);
  session.join("h1", "Talk");
  ASSERT_TRUE(settle([&] { return session.state() == State::Connected; }));
  StageListener stage(*rig.output);
  // The owner is published unmuted and heard.
  ASSERT_TRUE(settle([&] {
    auto const voice = HangoutSessionTestPeer(session).stage().voice("u-owner");
    return voice && voice->lastAudible.load() != std::chrono::steady_clock::time_point{};
  }));
  EXPECT_FALSE(session.audio().microphoneLive());

  // With a second voice beside it, the owner's tone is louder on the side its
  // place gives: voices stand left to right in identity order.
  HangoutSessionTestPeer peer(session);
  for (auto const& [beside, ownerOnTheLeft] : {std::pair{"u-zed", true}, std::pair{"u-abe", false}}) {
    SCOPED_TRACE(beside);
    HangoutStageTestPeer::addVoice(peer.stage(), beside);
    std::this_thread::sleep_for(200ms);
    auto const [left, right] = stage.level(1000ms);
    peer.stage().removeVoice(beside);
    ASSERT_GT(std::max(left, right), 0.01) << "the owner's tone is not on the stage";
    double const louder = ownerOnTheLeft ? decibels(left, right) : decibels(right, left);
    EXPECT_GE(louder, 1.5) << "left " << left << ", right " << right;
  }

  // A hand raised after the owner's quiet period is spoken at the owner:
  // the owner's clock is moved past it.
  owner.send("later 5500");
  ASSERT_TRUE(settle([&] { return owner.has("later 5500"); })) << owner.lines();
  session.setHandRaised(true);
  ASSERT_TRUE(settle([&] { return owner.has(" raised their hand."); })) << owner.lines();

  // Brought to the stage: told, published muted; unmuted, heard.
  owner.send("stage u-me");
  ASSERT_TRUE(settle([&] { return session.audio().microphoneLive(); })) << owner.lines();
  EXPECT_TRUE(said("You moved to the stage. Your microphone is muted: Control Shift M to talk."));
  EXPECT_TRUE(session.audio().microphoneMuted());
  session.audio().setMicMuted(false);
  // The listener talks noise in the band of speech, in real time.
  std::jthread talker([&](std::stop_token const& talking) {
    testing::SpeechNoise noise;
    auto next = std::chrono::steady_clock::now();
    while (!talking.stop_requested()) {
      std::vector<float> block(960);
      for (std::size_t k = 0; k < 480; ++k) block[2 * k] = block[2 * k + 1] = noise.next();
      services.backend->push("", block);
      next += 10ms;
      std::this_thread::sleep_until(next);
    }
  });
  bool const heard = settle([&] { return owner.has("hears u-me"); });
  ASSERT_TRUE(heard) << owner.lines();

  // The owner's microphone now hears its stage, which plays the listener:
  // what comes back to the listener is that echo, at least 10 dB quieter
  // once the owner's canceller has learnt the path. How long it learns
  // depends on how busy the machine is, so it is given up to 20 s.
  owner.send("loop");
  owner.send("echo off");
  std::this_thread::sleep_for(1500ms);
  auto const [offLeft, offRight] = stage.level(2000ms);
  double const off = std::hypot(offLeft, offRight);
  owner.send("echo on");
  std::this_thread::sleep_for(3000ms);
  double on = 0;
  for (auto const until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
    auto const [onLeft, onRight] = stage.level(2000ms);
    on = std::hypot(onLeft, onRight);
    if (off > 0.005 && decibels(on, off) <= -10.0) break;
  }
  talker.request_stop();
  talker.join();
  ASSERT_GT(off, 0.005) << "no echo came back";
  EXPECT_LE(decibels(on, off), -10.0) << "off " << off << ", on " << on;
  stage.stop();

  // The owner's chat is spoken at the listener only.
  owner.send("chat hello there");
  ASSERT_TRUE(settle([&] { return said(": hello there"); })) << owner.lines();
  EXPECT_FALSE(owner.has(": hello there"));

  owner.send("kick u-me");
  ASSERT_TRUE(settle([&] { return !ends.empty(); })) << owner.lines();
  EXPECT_EQ(ends, std::vector<std::string>{"Removed from this hangout."});

  session.join("h1", "Talk");
  ASSERT_TRUE(settle([&] { return session.state() == State::Connected; }));
  owner.send("end");
  ASSERT_TRUE(settle([&] { return ends.size() == 2; })) << owner.lines();
  EXPECT_EQ(ends.back(), "This hangout has ended for everyone.");
}

}  // namespace
}  // namespace talvoro::hangout
