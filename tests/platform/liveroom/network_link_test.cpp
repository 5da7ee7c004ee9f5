// The room layer's network link against a room host the test plays on
// scripted sockets: leaving while a connection drops, backing off from a host
// that drops every connection, a refusal after joining told, text from the
// host made safe, warnings a host can repeat logged at most once a minute,
// hellos that keep coming, and datagrams of another session dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>

#include "base/encoding.h"
#include "platform/liveroom/transport.h"
#include "platform/liveroom/wire.h"
#include "tests/platform/liveroom/scripted_host.h"
#include "tests/support/tone.h"

namespace talvoro::liveroom::detail {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using testing::ScriptedHost;
using testing::VirtualTime;

std::string const kAddress = "ws://host.test/rtc";

// What the link told the room, one line per event.
struct Heard final : LinkEvents {
  std::mutex lock;
  std::vector<std::string> lines;
  std::vector<std::string> logs;

  std::condition_variable changed;

  void note(std::string line) {
    std::lock_guard guard(lock);
    lines.push_back(std::move(line));
    changed.notify_all();
  }
  // Waits, for real, until that line was heard: the host's messages arrive
  // on its connection's thread.
  bool waitFor(std::string const& line) {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, 10s, [&] { return std::find(lines.begin(), lines.end(), line) != lines.end(); });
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
  // Real time: the drop and the leave meet at a different moment in each
  // round. Run with --gtest_repeat under ASan and TSan to look for a use
  // after free or a thread destroyed while joinable.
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

// The host's datagrams, on a real socket on 127.0.0.1 (the link sends its
// datagrams to the address of the host's WebSocket): the join answer that
// offers them, and what the link sent.
struct DatagramHost {
  using udp = boost::asio::ip::udp;
  static constexpr std::uint32_t kSession = 41;

  DatagramHost() { socket.non_blocking(true); }
  std::string url() const { return "ws://127.0.0.1:" + std::to_string(socket.local_endpoint().port()) + "/rtc"; }
  json joined() const {
    return {{"type", "joined"},
            {"self", {{"identity", "me"}, {"name", "Me"}}},
            {"participants", json::array()},
            {"media", {{"session", kSession}, {"key", toBase64(key)}}}};
  }
  // The datagrams come since the last look, remembering where they came from.
  std::vector<std::string> take() {
    std::vector<std::string> out;
    std::array<char, wire::kMaxDatagram + 1> buffer{};
    boost::system::error_code none;
    for (;;) {
      auto const n = socket.receive_from(boost::asio::buffer(buffer), link, 0, none);
      if (none) return out;
      out.emplace_back(buffer.data(), n);
    }
  }
  int hellos() {
    int count = 0;
    for (auto const& d : take()) count += wire::opened(d, key) == 'H' ? 1 : 0;
    return count;
  }
  // Waits, for real and at most ten seconds, until `count` hellos came in
  // all; the link's time runs on meanwhile as far as it may.
  bool helloed(int count) {
    for (auto const until = std::chrono::steady_clock::now() + 10s;
         seen < count && std::chrono::steady_clock::now() < until;) {
      seen += hellos();
      std::this_thread::sleep_for(1ms);
    }
    return seen >= count;
  }
  void send(std::string const& bytes) { socket.send_to(boost::asio::buffer(bytes), link); }

  boost::asio::io_context io;
  udp::socket socket{io, {boost::asio::ip::make_address("127.0.0.1"), 0}};
  udp::endpoint link;  // where the link's datagrams came from
  Bytes const key = Bytes(wire::kKeyBytes, 3);
  int seen = 0;  // hellos, for helloed
};

// A link joined to a scripted host on virtual time that runs up to
// `horizon` by itself; `answer`, when given, is the host's join answer.
struct Joined {
  Joined(std::chrono::milliseconds horizon, std::chrono::milliseconds reconnectFor = 5s,
         std::string const& url = kAddress, std::optional<json> answer = std::nullopt)
      : time(host, horizon) {
    if (answer) host.answerJoinsWith(*answer);
    RoomOptions options;
    options.reconnectFor = reconnectFor;
    link = makeNetworkLink(time.options());
    ok = link->connect(url, "token", options, heard).ok;
  }
  ~Joined() { link->disconnect(); }

  ScriptedHost host;
  VirtualTime time;
  Heard heard;
  std::unique_ptr<Link> link;
  bool ok = false;
};

TEST(NetworkLinkTest, AHostThatDropsEveryConnectionIsRetriedWithGrowingPausesAndOneOutage) {
  struct Case {
    char const* name;
    int drops;  // connections dropped right after their join; -1: every one
    std::chrono::milliseconds reconnectFor;
    std::vector<std::string> heard;
    int maxAttempts;  // within the ten seconds looked at
  };
  std::vector<Case> const cases = {
      // Without pauses this made well over a hundred attempts, each heard
      // as an outage of its own.
      {"every connection, retried for a minute", -1, 60s, {"reconnecting"}, 5},
      {"every connection, retried for the usual five seconds", -1, 5s, {"reconnecting", "disconnected 0"}, 4},
      {"three connections, then one that holds", 3, 60s, {"reconnecting", "reconnected"}, 4},
      {"none: one drop comes back at the first attempt", 0, 60s, {"reconnecting", "reconnected"}, 1},
  };
  for (auto const& c : cases) {
    Joined room(10s, c.reconnectFor);
    ASSERT_TRUE(room.ok) << c.name;
    room.host.dropAfterJoin(c.drops);
    room.host.drop();
    ASSERT_TRUE(room.time.rests()) << c.name;
    EXPECT_EQ(room.heard.all(), c.heard) << c.name;
    int const attempts = room.host.starts() - 1;
    EXPECT_GE(attempts, 1) << c.name;
    EXPECT_LE(attempts, c.maxAttempts) << c.name;
  }
}

TEST(NetworkLinkTest, TheFirstAttemptAfterADropGoesAtOnceAndAfterASteadyConnectionAgain) {
  Joined room(10min, 60s);
  ASSERT_TRUE(room.ok);
  auto& host = room.host;
  auto& time = room.time;
  auto& heard = room.heard;
  host.dropAfterJoin(2);
  host.drop();
  ASSERT_TRUE(time.rests());
  // At once, then half a second and one more after the two drops, then the
  // hold of one second that ends the outage.
  EXPECT_EQ(time.elapsed(), 2500ms);
  ASSERT_EQ(heard.all(), (std::vector<std::string>{"reconnecting", "reconnected"}));

  // Up a minute: the next drop is retried at once again.
  time.advance(1min);
  host.drop();
  ASSERT_TRUE(time.rests());
  EXPECT_EQ(heard.all(), (std::vector<std::string>{"reconnecting", "reconnected", "reconnecting", "reconnected"}));
  EXPECT_EQ(time.elapsed(), 2500ms + 1min + 1000ms);
}

TEST(NetworkLinkTest, NamesAndMetadataFromTheHostArriveWithoutBidiControlsAndLongMessagesAreRefused) {
  ScriptedHost host;
  host.answerJoinsWith({{"type", "joined"},
                        {"self", {{"identity", "me"}, {"name", "M\u202Ee"}, {"metadata", "\u2066{}"}}},
                        {"participants", {{{"identity", "ben"}, {"name", "\u202EBen\u2069"}}}}});
  Heard heard;
  NetworkOptions options;
  options.socket = host.sockets();
  auto link = makeNetworkLink(std::move(options));
  auto const joined = link->connect(kAddress, "token", {}, heard);
  ASSERT_TRUE(joined.ok);
  EXPECT_EQ(joined.self.name, "Me");
  EXPECT_EQ(joined.self.metadata, "{}");
  ASSERT_EQ(joined.others.size(), 1u);
  EXPECT_EQ(joined.others[0].name, "Ben");

  host.send(json{{"type", "participant_joined"},
                 {"participant", {{"identity", "cy"}, {"name", "\u2066Cy\u202E lawyer\u2069"}, {"metadata", "m"}}}}
                .dump());
  host.send(json{{"type", "metadata"}, {"identity", "cy"}, {"metadata", "{\"hand\":\"\u202Eup\"}"}}.dump());
  // Longer than any message the host may send: refused whole.
  host.send(json{{"type", "participant_joined"},
                 {"participant", {{"identity", "long"}, {"name", std::string(wire::kMaxMessage, 'x')}}}}
                .dump());
  host.send(json{{"type", "participant_joined"}, {"participant", {{"identity", "dan"}, {"name", "Dan"}}}}.dump());
  ASSERT_TRUE(heard.waitFor("joined dan Dan"));
  EXPECT_EQ(heard.all(), (std::vector<std::string>{"joined cy Cy lawyer", "metadata cy {\"hand\":\"up\"}",
                                                   "joined dan Dan"}));
  EXPECT_EQ(heard.logged(), (std::vector<std::string>{"3 a message from the room host is too long"}));
  link->disconnect();
}

TEST(NetworkLinkTest, AudioThatDoesNotDecodeIsLoggedOnceAMinutePerSender) {
  Joined room(0ms);
  ASSERT_TRUE(room.ok);
  auto& host = room.host;
  auto& time = room.time;
  auto& heard = room.heard;
  auto const garbage = [](std::string const& who) {
    return wire::encodeAudio({1, 0, who, "TR_1", std::string(30, '\xff')}).value();
  };
  auto const settle = [&](std::string const& mark) {
    host.send(json{{"type", "metadata"}, {"identity", "me"}, {"metadata", mark}}.dump());
    return heard.waitFor("metadata me " + mark);
  };
  for (int i = 0; i < 5000; ++i) host.sendBinary(garbage("ana"));
  for (int i = 0; i < 10; ++i) host.sendBinary(garbage("ben"));
  ASSERT_TRUE(settle("one"));
  std::string const line = "3 an audio packet from the room host does not decode";
  EXPECT_EQ(heard.logged(), (std::vector<std::string>{line, line}));

  time.advance(59s);
  host.sendBinary(garbage("ana"));
  ASSERT_TRUE(settle("two"));
  EXPECT_EQ(heard.logged().size(), 2u) << "logged again within the minute";

  time.advance(1s);
  host.sendBinary(garbage("ana"));
  ASSERT_TRUE(settle("three"));
  EXPECT_EQ(heard.logged(), (std::vector<std::string>{line, line, line + " (5000 more like it since the last)"}));
}

TEST(NetworkLinkTest, ARefusalAfterJoiningEndsTheConnectionWithTheHostsReason) {
  struct Case {
    char const* name;
    json refusal;
    bool whileReconnecting;  // the refusal answers the join after a drop
    std::vector<std::string> heard;
  };
  std::vector<Case> const cases = {
      // Left "connected" before, deaf and mute, and the close after it
      // neither told nor retried.
      {"no reason: a failed join", {{"type", "refused"}}, false, {"disconnected 7"}},
      {"the host's reason", {{"type", "refused"}, {"reason", reason::participantRemoved}}, false, {"disconnected 4"}},
      {"while reconnecting, the host's reason", {{"type", "refused"}, {"reason", reason::duplicateIdentity}}, true,
       {"reconnecting", "disconnected 2"}},
  };
  for (auto const& c : cases) {
    Joined room(10s, 60s);
    ASSERT_TRUE(room.ok) << c.name;
    if (c.whileReconnecting) {
      room.host.answerJoinsWith(c.refusal);
      room.host.drop();
    } else {
      room.host.send(c.refusal.dump());
      // The host closes the connection after its refusal.
      room.host.drop();
    }
    ASSERT_TRUE(room.time.rests()) << c.name;
    EXPECT_EQ(room.heard.all(), c.heard) << c.name;
    // Refused: the same token is not tried again.
    EXPECT_EQ(room.host.starts(), c.whileReconnecting ? 2 : 1) << c.name;
  }
}

TEST(NetworkLinkTest, AQuietListenerSaysHelloEverySecondAlsoOnceItPublishes) {
  DatagramHost datagrams;
  ScriptedHost host;
  VirtualTime time(host, 10s);
  host.answerJoinsWith(datagrams.joined());
  // The answer comes once the link's threads wait, as from a host far away.
  host.holdJoins();
  Heard heard;
  auto link = makeNetworkLink(time.options());
  RoomOptions options;
  options.connectTimeout = 1min;
  bool ok = false;
  std::thread joining([&] { ok = link->connect(datagrams.url(), "token", options, heard).ok; });
  EXPECT_TRUE(time.rests());
  // Real time, for the player to wait too (with nothing to play it waits
  // outside the link's clock).
  std::this_thread::sleep_for(100ms);
  host.releaseJoins();
  joining.join();
  ASSERT_TRUE(ok);
  // Nothing heard and nothing sent: only the hellos keep the host (and a
  // NAT on the way) knowing where this listener is. Before, one at the
  // join and then none. The link's time stops at ten seconds.
  EXPECT_TRUE(datagrams.helloed(10)) << datagrams.seen << " in the first ten seconds";

  EXPECT_TRUE(link->publish({"TR_1", "microphone"}, {}).ok());
  time.extend(10s);
  EXPECT_TRUE(datagrams.helloed(19)) << datagrams.seen << " in twenty seconds, ten of them published";
  EXPECT_TRUE(time.rests());
  datagrams.seen += datagrams.hellos();
  EXPECT_LE(datagrams.seen, 22) << "more than one a second";
  link->disconnect();
}

// Real time: the datagrams cross a real socket and are played out as they
// come.
TEST(NetworkLinkTest, ADatagramNamingAnotherSessionIsDroppedAndCounted) {
  DatagramHost datagrams;
  ScriptedHost host;
  host.answerJoinsWith(datagrams.joined());
  Heard heard;
  NetworkOptions options;
  options.socket = host.sockets();
  auto link = makeNetworkLink(std::move(options));
  ASSERT_TRUE(link->connect(datagrams.url(), "token", {}, heard).ok);
  for (int i = 0; i < 500 && datagrams.hellos() == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_NE(datagrams.link.port(), 0) << "the link said hello";

  auto encoder = wire::Encoder::make(64000, false).value();
  std::uint32_t counter = 0;
  auto const audio = [&](std::uint32_t session, std::string const& who, std::uint32_t sequence) {
    auto const frame = encoder->encode(::talvoro::testing::toneFrame(440, 0.5, sequence * 480)).value();
    return wire::sealAudio({session, sequence, 0, 10, who, "TR_1", {frame}, false, ++counter}, datagrams.key).value();
  };
  // Sealed with this link's key, but naming another session.
  for (std::uint32_t n = 1; n <= 50; ++n) {
    datagrams.send(audio(DatagramHost::kSession + 1, "mallory", n));
    std::this_thread::sleep_for(10ms);
  }
  for (std::uint32_t n = 1; n <= 50; ++n) {
    datagrams.send(audio(DatagramHost::kSession, "ana", n));
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(heard.waitFor("audio ana"));
  link->disconnect();
  auto const lines = heard.all();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "audio mallory"), 0);
  auto const stats = link->stats();
  EXPECT_EQ(stats.datagramsForeign, 50u);
  EXPECT_EQ(stats.datagramsGood, 50u);
}

}  // namespace
}  // namespace talvoro::liveroom::detail
