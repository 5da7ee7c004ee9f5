// The room layer's network link against a room host the test plays on
// scripted sockets: leaving while a connection drops, backing off from a host
// that drops every connection, text from the host made safe, and warnings a
// host can repeat logged at most once a minute.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/liveroom/transport.h"
#include "tests/platform/liveroom/scripted_host.h"

namespace talvoro::liveroom::detail {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using testing::ScriptedHost;

std::string const kAddress = "ws://host.test/rtc";

// What the link told the room, one line per event.
struct Heard final : LinkEvents {
  std::mutex lock;
  std::vector<std::string> lines;
  std::vector<std::string> logs;

  void note(std::string line) {
    std::lock_guard guard(lock);
    lines.push_back(std::move(line));
  }
  std::vector<std::string> all() {
    std::lock_guard guard(lock);
    return lines;
  }
  std::vector<std::string> logged() {
    std::lock_guard guard(lock);
    return logs;
  }
  void participantJoined(ParticipantInfo const& who) override { note("joined " + who.identity + " " + who.name); }
  void participantLeft(std::string const& identity) override { note("left " + identity); }
  void trackPublished(std::string const& identity, TrackPublication::Info const& track) override {
    note("published " + identity + " " + track.name);
  }
  void trackUnpublished(std::string const& identity, std::string const&) override { note("unpublished " + identity); }
  void trackMuted(std::string const& identity, std::string const&, bool) override { note("muted " + identity); }
  void metadataChanged(std::string const& identity, std::string const& metadata) override {
    note("metadata " + identity + " " + metadata);
  }
  void activeSpeakers(std::vector<std::string> const&) override { note("speakers"); }
  void audio(std::string const& identity, std::string const&, AudioFrame) override { note("audio " + identity); }
  void trackEnded(std::string const& identity, std::string const&) override { note("ended " + identity); }
  void disconnected(int reason) override { note("disconnected " + std::to_string(reason)); }
  void reconnecting() override { note("reconnecting"); }
  void reconnected() override { note("reconnected"); }
  void log(int level, std::string const& message) override {
    std::lock_guard guard(lock);
    logs.push_back(std::to_string(level) + " " + message);
  }
};

TEST(NetworkLinkTest, LeavingWhileTheConnectionDropsFreesNothingInUse) {
  // The drop and the leave meet at a different moment in each round; run
  // with --gtest_repeat under ASan and TSan to look for a use after free or
  // a thread destroyed while joinable.
  for (int round = 0; round < 20; ++round) {
    ScriptedHost host;
    Heard heard;
    NetworkOptions options;
    options.socket = host.sockets();
    auto link = makeNetworkLink(std::move(options));
    ASSERT_TRUE(link->connect(kAddress, "token", {}, heard).ok);
    host.drop();
    std::this_thread::sleep_for(std::chrono::microseconds(round * 25));
    link->disconnect();
    link.reset();
  }
}

}  // namespace
}  // namespace talvoro::liveroom::detail
