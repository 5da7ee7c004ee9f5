// Rooms on the local room host, directly or through the impairment proxy:
// audio crosses in sealed datagrams (or over the WebSocket when the host
// offers none), a lossy and jittery path loses little, replayed datagrams
// change nothing heard, a datagram speaks only for the participant whose
// key sealed it and moves it only when new, a sender is steered by its own
// path alone, a refusal after joining is told, and a changed network keeps
// the person in the hangout with one outage told.
// Real sockets and the real clock: these are network paths, played in real
// time.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <nlohmann/json.hpp>

#include "base/encoding.h"
#include "platform/liveroom/liveroom.h"
#include "platform/liveroom/rate_control.h"
#include "platform/liveroom/wire.h"
#include "platform/websocket/websocket.h"
#include "tests/platform/liveroom/impairment_proxy.h"
#include "tests/support/tone.h"
#include "tools/localservice/room_host.h"

namespace talvoro::liveroom {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using testing::ImpairmentProxy;

localservice::RoomHost::Options hostOptions(bool datagrams = true) {
  localservice::RoomHost::Options options;
  options.check = [](std::string const& token) {
    return std::optional<localservice::RoomHost::Grant>({"h1", token, token, {}});
  };
  options.datagrams = datagrams;
  return options;
}

// A room that hears: every remote track it is given is read on a thread,
// counting the loud frames of each participant.
struct Listener final : RoomDelegate {
  std::mutex lock;
  std::condition_variable changed;
  std::map<std::string, int> loud;
  std::vector<std::string> outages;  // reconnecting, reconnected, disconnected
  std::vector<std::thread> readers;
  std::vector<std::shared_ptr<AudioStream>> streams;

  ~Listener() override { stop(); }
  void stop() {
    {
      std::lock_guard guard(lock);
      for (auto const& s : streams) s->close();
    }
    for (auto& t : readers)
      if (t.joinable()) t.join();
    readers.clear();
  }
  void onTrackSubscribed(TrackSubscribedEvent const& e) override {
    auto stream = AudioStream::fromTrack(e.track, {});
    std::string const who = e.participant->identity();
    std::lock_guard guard(lock);
    streams.push_back(stream);
    readers.emplace_back([this, stream, who] {
      AudioFrameEvent event;
      while (stream->read(event)) {
        if (wire::levelOf(event.frame.data) >= 40) continue;
        std::lock_guard inner(lock);
        ++loud[who];
        changed.notify_all();
      }
    });
  }
  void onReconnecting(ReconnectingEvent const&) override { note("reconnecting"); }
  void onReconnected(ReconnectedEvent const&) override { note("reconnected"); }
  void onDisconnected(DisconnectedEvent const& e) override { note("disconnected " + std::to_string(e.reason)); }
  void note(std::string line) {
    std::lock_guard guard(lock);
    outages.push_back(std::move(line));
    changed.notify_all();
  }
  int heard(std::string const& who) {
    std::lock_guard guard(lock);
    return loud[who];
  }
  bool waitFor(std::function<bool()> const& done, std::chrono::seconds limit) {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, limit, [&] { return done(); });
  }
};

// Ben hears, Ana speaks; each joins at the address given: the host's, or
// that of a proxy in front of it.
struct Call {
  Call() { hearing.setDelegate(&listener); }
  bool connect(std::string const& benAt, std::string const& anaAt) {
    return hearing.connect(benAt, "ben", {}) && speaking.connect(anaAt, "ana", {});
  }

  Listener listener;
  Room hearing;
  Room speaking;
};

// Publishes a tone in real time, 10 ms a frame, for as long as it runs.
struct Talker {
  explicit Talker(Room& room) {
    source = std::make_shared<AudioSource>(48000, 2, 0);
    auto track = LocalAudioTrack::createLocalAudioTrack("microphone", source);
    EXPECT_TRUE(room.localParticipant().lock()->publishTrack(track, {128000, false, false, TrackSource::microphone}).ok());
  }
  void talk(std::chrono::milliseconds span) {
    auto next = std::chrono::steady_clock::now();
    for (auto left = span; left > 0ms; left -= 10ms) {
      EXPECT_TRUE(source->captureFrame(AudioFrame(::talvoro::testing::toneFrame(440, 0.5, at), 48000, 2, 480), 20).ok());
      at += 480;
      ++sent;
      next += 10ms;
      std::this_thread::sleep_until(next);
    }
  }
  std::shared_ptr<AudioSource> source;
  std::uint64_t at = 0;
  int sent = 0;
};

TEST(RoomHostLinkTest, AudioCrossesInDatagramsOrOverTheWebSocketWhenTheHostOffersNone) {
  for (bool datagrams : {true, false}) {
    localservice::RoomHost host(hostOptions(datagrams));
    ImpairmentProxy proxy({host.port(), {}, {}, 1});
    Call call;
    ASSERT_TRUE(call.connect(host.url(), proxy.url()));
    auto& [listener, hearing, speaking] = call;
    Talker talker(speaking);
    talker.talk(1500ms);
    EXPECT_TRUE(listener.waitFor([&] { return listener.loud["ana"] >= talker.sent * 9 / 10; }, 5s))
        << "datagrams " << datagrams << ": heard " << listener.heard("ana") << " of " << talker.sent;
    EXPECT_EQ(proxy.counts().datagrams > 0, datagrams);
    auto const sent = speaking.linkStats();
    if (datagrams) {
      // Started low and found the clear path.
      EXPECT_GT(sent.sendBitrate, 32000);
      EXPECT_LE(sent.sendBitrate, 128000);
    } else {
      EXPECT_EQ(sent.sendBitrate, 128000) << "no reports to follow: the ceiling";
    }
    EXPECT_GE(hearing.linkStats().played, static_cast<std::uint64_t>(talker.sent * 9 / 10));
    listener.stop();
  }
}

// Hands over the first remote track the room subscribes to.
struct FirstTrack final : RoomDelegate {
  std::mutex lock;
  std::condition_variable changed;
  std::shared_ptr<Track> track;
  void onTrackSubscribed(TrackSubscribedEvent const& e) override {
    std::lock_guard guard(lock);
    if (!track) track = e.track;
    changed.notify_all();
  }
  std::shared_ptr<Track> wait() {
    std::unique_lock guard(lock);
    changed.wait_for(guard, 5s, [&] { return track != nullptr; });
    return track;
  }
};

// The frames a stream gives in `span` of reading.
int readFor(AudioStream& stream, std::chrono::milliseconds span) {
  AudioFrameEvent event;
  int frames = 0;
  for (auto const until = std::chrono::steady_clock::now() + span;
       std::chrono::steady_clock::now() < until && stream.read(event);)
    ++frames;
  return frames;
}

// Ben hears Ana through the host, with the first track he is offered kept.
struct Meeting {
  Meeting() { hearing.setDelegate(&first); }
  bool connect() { return hearing.connect(host.url(), "ben", {}) && speaking.connect(host.url(), "ana", {}); }

  localservice::RoomHost host{hostOptions()};
  FirstTrack first;
  Room hearing;
  Room speaking;
};

TEST(RoomHostLinkTest, ATrackPlaysOnWhileItsReaderStaysAwayAndForEveryStreamReadingIt) {
  Meeting meeting;
  ASSERT_TRUE(meeting.connect());
  auto& [host, first, hearing, speaking] = meeting;
  Talker talker(speaking);
  std::atomic<bool> done{false};
  std::thread talking([&] {
    while (!done) talker.talk(100ms);
  });
  auto const track = first.wait();
  ASSERT_TRUE(track);
  auto const one = AudioStream::fromTrack(track, {});
  EXPECT_GE(readFor(*one, 500ms), 30) << "read alone";

  // The reader stays away: the track is played out all the same, and the
  // stream keeps its newest frames.
  auto const before = hearing.linkStats().played;
  std::this_thread::sleep_for(600ms);
  EXPECT_GE(hearing.linkStats().played - before, 30u) << "played while its reader was away";
  EXPECT_GT(one->dropped(), 0u);

  // A second stream comes while the first is read: both hear every frame,
  // the second from at once (the first one's reader no longer plays the
  // track out).
  std::atomic<int> byOne{0};
  std::thread readingOne([&] {
    AudioFrameEvent event;
    while (one->read(event)) ++byOne;
  });
  std::this_thread::sleep_for(300ms);
  auto const attached = std::chrono::steady_clock::now();
  auto const two = AudioStream::fromTrack(track, {});
  std::atomic<int> second{0};
  std::atomic<std::chrono::steady_clock::rep> firstHeard{0};
  std::thread reading([&] {
    AudioFrameEvent event;
    while (two->read(event))
      if (++second == 1) firstHeard = (std::chrono::steady_clock::now() - attached).count();
  });
  std::this_thread::sleep_for(500ms);
  int const heardByOne = byOne;
  one->close();
  readingOne.join();
  EXPECT_GE(heardByOne, 50) << "read beside another stream";
  EXPECT_GE(second.load(), 30);
  EXPECT_LT(std::chrono::steady_clock::duration(firstHeard.load()), 150ms) << "the second stream waited for its first frame";
  done = true;
  talking.join();
  two->close();
  reading.join();
}

// Pulls the stream as the stage's audio callback does, every 5 ms for
// `span`: the frames it gave.
std::size_t pullFor(AudioStream& stream, std::chrono::milliseconds span) {
  std::vector<float> out(2 * 4096);
  std::size_t pulled = 0;
  auto next = std::chrono::steady_clock::now();
  for (auto left = span; left > 0ms; left -= 5ms) {
    auto const got = stream.pull(out.data(), 4096);
    EXPECT_EQ(got % 480, 0u) << "whole frames";
    pulled += got;
    next += 5ms;
    std::this_thread::sleep_until(next);
  }
  return pulled;
}

// A stream that reads its track alone and pulls it plays the track out
// itself, from the link's jitter buffer, while the link keeps telling the
// sender how its audio comes (the sender climbs from its starting bitrate);
// a pull when nothing is due gives nothing at once; once the stream stops
// pulling, the link plays the track out again.
TEST(RoomHostLinkTest, AStreamPullsItsTrackWhileTheLinkKeepsReportingOnIt) {
  Meeting meeting;
  ASSERT_TRUE(meeting.connect());
  auto& [host, first, hearing, speaking] = meeting;
  Talker talker(speaking);
  auto const track = first.wait();
  ASSERT_TRUE(track);
  auto const stream = AudioStream::fromTrack(track, {});
  std::vector<float> out(2 * 4096);
  EXPECT_EQ(stream->pull(out.data(), 4096), 0u) << "nothing said yet";
  std::atomic<bool> done{false};
  std::thread talking([&] {
    while (!done) talker.talk(100ms);
  });
  auto const pulled = pullFor(*stream, 2000ms);
  EXPECT_GE(pulled, 150u * 480) << "of 200 frames said";
  EXPECT_EQ(stream->dropped(), 0u) << "frames handed to the stream besides";
  EXPECT_GT(speaking.linkStats().sendBitrate, kAudioStart) << "no reports while pulled";

  auto const before = hearing.linkStats().played;
  std::this_thread::sleep_for(600ms);
  EXPECT_GE(hearing.linkStats().played - before, 30u) << "played while nobody pulled it";
  EXPECT_GT(stream->dropped(), 0u);
  EXPECT_GE(pullFor(*stream, 300ms), 10u * 480) << "pulled again";
  done = true;
  talking.join();
}

// The talker leaves, and then the hearing room, while the stream is pulled
// on a thread of its own: the pulls go on, give nothing once the track
// ended, and nothing is touched after it is gone.
TEST(RoomHostLinkTest, PullingWhileTheTalkerLeavesAndTheRoomClosesIsSafe) {
  Meeting meeting;
  ASSERT_TRUE(meeting.connect());
  auto& [host, first, hearing, speaking] = meeting;
  Talker talker(speaking);
  auto const track = first.wait();
  ASSERT_TRUE(track);
  auto stream = AudioStream::fromTrack(track, {});
  std::atomic<bool> done{false};
  std::atomic<std::size_t> pulled{0};
  std::thread pulling([&] {
    while (!done) pulled += pullFor(*stream, 50ms);
  });
  talker.talk(500ms);
  speaking.disconnect();
  std::this_thread::sleep_for(100ms);
  hearing.disconnect();
  std::this_thread::sleep_for(100ms);
  done = true;
  pulling.join();
  EXPECT_GT(pulled.load(), 0u);
  std::vector<float> out(2 * 4096);
  EXPECT_EQ(stream->pull(out.data(), 4096), 0u) << "the track ended";
  stream.reset();
}

TEST(RoomHostLinkTest, AFrameTakenJustBeforeTheMicrophonePausesIsSentNotDropped) {
  Meeting meeting;
  ASSERT_TRUE(meeting.connect());
  auto& [host, first, hearing, speaking] = meeting;
  Talker talker(speaking);
  ASSERT_TRUE(first.wait());
  // Two frames share a datagram at the starting bitrate: the third waits
  // for a partner that comes only after the pause.
  talker.talk(30ms);
  std::this_thread::sleep_for(300ms);
  talker.talk(30ms);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(speaking.linkStats().sendDropped, 0u);
  // The sixth waits for the next frame; the five before it came (in time
  // or, on a busy machine, late).
  auto const heard = hearing.linkStats();
  EXPECT_GE(heard.played + heard.late + heard.skipped, 5u);
}

// A frame is coded and sent by its caller when none wait before it, and
// queued for the link's sender while another is being sent: with two
// microphones' worth of frames coming at once from two threads, the host
// hears each frame taken exactly once, none stuck in the queue.
TEST(RoomHostLinkTest, FramesCapturedFromTwoThreadsAtOnceAreEachSentOnce) {
  localservice::RoomHost host(hostOptions());
  host.addTestPeer("h1", "ear", 0, 0);
  Room speaking;
  ASSERT_TRUE(speaking.connect(host.url(), "ana", {}));
  Talker talker(speaking);
  constexpr int kEach = 100;
  auto const capture = [&] {
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < kEach; ++i) {
      EXPECT_TRUE(talker.source->captureFrame(AudioFrame(::talvoro::testing::toneFrame(440, 0.5, 0), 48000, 2, 480), 20).ok());
      next += 10ms;
      std::this_thread::sleep_until(next);
    }
  };
  std::thread other(capture);
  capture();
  other.join();
  auto const taken = [&] {
    return static_cast<std::size_t>(2 * kEach) - talker.source->droppedFrames() - speaking.linkStats().sendDropped;
  };
  constexpr std::size_t kFrameValues = 480 * 2;
  // The last frame may wait in its datagram for a partner that never comes.
  auto const deadline = std::chrono::steady_clock::now() + 5s;
  while (host.heardBy("ear").size() + kFrameValues < taken() * kFrameValues && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  // Anything sent twice would have arrived by now too.
  std::this_thread::sleep_for(100ms);
  auto const heard = host.heardBy("ear").size() / kFrameValues;
  EXPECT_GE(heard + 1, taken()) << "frames were lost or left in the queue";
  EXPECT_LE(heard, taken()) << "frames were sent twice";
  EXPECT_GT(taken(), static_cast<std::size_t>(kEach)) << "most frames were taken";
}

TEST(RoomHostLinkTest, APathWithLossAndJitterLosesLittle) {
  localservice::RoomHost host(hostOptions());
  ImpairmentProxy::Path bad;
  bad.loss = 0.02;
  bad.jitter = 30ms;
  ImpairmentProxy proxy({host.port(), bad, bad, 11});
  Call call;
  ASSERT_TRUE(call.connect(host.url(), proxy.url()));
  auto& [listener, hearing, speaking] = call;
  Talker talker(speaking);
  // Long enough that the few frames late while the buffer learns the
  // path's jitter are not what the share measures.
  talker.talk(6s);
  std::this_thread::sleep_for(300ms);
  auto const stats = hearing.linkStats();
  // Two in a hundred lost on the way; most rebuilt from the next frame.
  EXPECT_GE(stats.played + stats.recovered, static_cast<std::uint64_t>(talker.sent * 93 / 100))
      << "played " << stats.played << " recovered " << stats.recovered << " of " << talker.sent;
  EXPECT_LE(stats.concealed, static_cast<std::uint64_t>(talker.sent * 5 / 100))
      << "concealed " << stats.concealed << " late " << stats.late << " of " << talker.sent;
  EXPECT_GT(proxy.counts().lost, 0u);
  listener.stop();
}

// A participant of its own on the host, speaking raw WebSocket and datagrams.
struct RawParticipant {
  explicit RawParticipant(std::string const& url, std::string const& token) : socket(websocket::makeWebSocket()) {
    socket->setCallback([this, token](websocket::Message const& m) {
      if (m.type == websocket::Message::Type::open) socket->send(json{{"type", "join"}, {"token", token}}.dump());
      if (m.type != websocket::Message::Type::text) return;
      auto message = json::parse(m.text, nullptr, false);
      if (!message.is_object() || message.value("type", "") != "joined") return;
      std::lock_guard guard(lock);
      session = message["media"]["session"].get<std::uint32_t>();
      key = *fromBase64(message["media"]["key"].get<std::string>());
      changed.notify_all();
    });
    socket->setUrl(url);
    socket->start();
  }
  ~RawParticipant() { socket->stop(1000, "done"); }
  bool joined() {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, 5s, [&] { return !key.empty(); });
  }
  std::unique_ptr<websocket::WebSocket> socket;
  std::mutex lock;
  std::condition_variable changed;
  std::uint32_t session = 0;
  Bytes key;
};

TEST(RoomHostLinkTest, ADatagramSpeaksOnlyForTheParticipantWhoseKeySealedIt) {
  localservice::RoomHost host(hostOptions());
  Call call;
  // Ana is in the room and publishes, but stays quiet.
  ASSERT_TRUE(call.connect(host.url(), host.url()));
  auto& [listener, hearing, anaRoom] = call;
  Talker ana(anaRoom);
  RawParticipant mallory(host.url(), "mallory");
  ASSERT_TRUE(mallory.joined());
  mallory.socket->send(json{{"type", "publish"}, {"sid", "TR_m"}, {"name", "microphone"}, {"muted", false}}.dump());
  std::this_thread::sleep_for(300ms);

  boost::asio::io_context io;
  boost::asio::ip::udp::socket udp(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  boost::asio::ip::udp::endpoint const to{boost::asio::ip::make_address("127.0.0.1"),
                                          static_cast<std::uint16_t>(host.port())};
  auto encoder = wire::Encoder::make(64000, false).value();
  auto const frame = [&](std::uint64_t at) { return encoder->encode(::talvoro::testing::toneFrame(440, 0.5, at)).value(); };
  Bytes wrongKey(wire::kKeyBytes, 1);
  std::uint32_t counter = 0;
  for (std::uint32_t n = 1; n <= 100; ++n) {
    // Naming Ana, under Mallory's own session: heard, as Mallory.
    udp.send_to(boost::asio::buffer(wire::sealAudio(
                    {mallory.session, n, 0, 10, "ana", "TR_m", {frame(n * 480)}, false, ++counter}, mallory.key).value()),
                to);
    // A forged seal, and a track Mallory never published: neither heard.
    udp.send_to(boost::asio::buffer(wire::sealAudio(
                    {mallory.session, n, 0, 10, "", "TR_m", {frame(0)}, false, ++counter}, wrongKey).value()),
                to);
    udp.send_to(boost::asio::buffer(wire::sealAudio(
                    {mallory.session, n, 0, 10, "ana", "TR_other", {frame(0)}, false, ++counter}, mallory.key).value()),
                to);
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(listener.waitFor([&] { return listener.loud["mallory"] >= 80; }, 5s)) << listener.heard("mallory");
  std::this_thread::sleep_for(200ms);
  // Frames played from packets (concealment aside): only what Mallory
  // sealed, on Mallory's track.
  EXPECT_LE(hearing.linkStats().played, 100u);
  EXPECT_EQ(listener.heard("ana"), 0);
  listener.stop();
}

// What Ben heard of Ana and what Ana sent at, both behind proxies that
// replay (or not), for six seconds of talk.
struct ReplayRun {
  LinkStats heard;
  LinkStats sent;
  int talked = 0;
};

ReplayRun talkThroughReplays(ImpairmentProxy::Path const& path) {
  localservice::RoomHost host(hostOptions());
  ImpairmentProxy anaSide({host.port(), path, path, 3});
  ImpairmentProxy benSide({host.port(), path, path, 5});
  Call call;
  EXPECT_TRUE(call.connect(benSide.url(), anaSide.url()));
  auto& [listener, hearing, speaking] = call;
  Talker talker(speaking);
  talker.talk(6s);
  std::this_thread::sleep_for(300ms);
  ReplayRun run{hearing.linkStats(), speaking.linkStats(), talker.sent};
  listener.stop();
  if (path.replayEvery > 0) {
    EXPECT_GT(anaSide.counts().replayed, 20u);
    EXPECT_GT(benSide.counts().replayed, 20u);
  }
  return run;
}

TEST(RoomHostLinkTest, ReplayedDatagramsChangeNothingHeardAndAreCounted) {
  auto const clean = talkThroughReplays({});
  // One datagram in five is followed by one sent three seconds before it,
  // byte for byte, both ways on both sides: the host would relay Ana's
  // again, and Ben would play them (restarting his jitter buffer) and
  // report their age as queueing, cutting Ana's bitrate to the floor.
  ImpairmentProxy::Path replaying;
  replaying.replayEvery = 5;
  replaying.replayAfter = 3s;
  auto const replayed = talkThroughReplays(replaying);

  double const cleanPlayed = static_cast<double>(clean.heard.played);
  EXPECT_NEAR(static_cast<double>(replayed.heard.played), cleanPlayed, cleanPlayed * 0.02)
      << "clean " << clean.heard.played << " of " << clean.talked << ", replayed " << replayed.heard.played << " of "
      << replayed.talked;
  EXPECT_EQ(clean.heard.datagramsReplayed, 0u);
  EXPECT_GT(replayed.heard.datagramsReplayed, 20u);
  EXPECT_GT(replayed.sent.sendBitrate, 32000) << "clean " << clean.sent.sendBitrate;
}

TEST(RoomHostLinkTest, OnlyANewerDatagramMovesAParticipantsAddress) {
  localservice::RoomHost host(hostOptions());
  RawParticipant carl(host.url(), "carl");
  ASSERT_TRUE(carl.joined());
  boost::asio::io_context io;
  auto const local = boost::asio::ip::make_address("127.0.0.1");
  boost::asio::ip::udp::socket first(io, {local, 0});
  boost::asio::ip::udp::socket second(io, {local, 0});
  first.non_blocking(true);
  second.non_blocking(true);
  boost::asio::ip::udp::endpoint const to{local, static_cast<std::uint16_t>(host.port())};
  // What has come to a socket since the last look.
  auto const arrived = [](boost::asio::ip::udp::socket& socket) {
    std::array<char, wire::kMaxDatagram + 1> buffer{};
    boost::system::error_code none;
    int count = 0;
    while (socket.receive(boost::asio::buffer(buffer), 0, none) > 0 && !none) ++count;
    return count;
  };
  // Waits, for real, until `count` datagrams came to the socket.
  auto const receives = [&](boost::asio::ip::udp::socket& socket, int count) {
    int got = 0;
    for (auto const until = std::chrono::steady_clock::now() + 5s; got < count && std::chrono::steady_clock::now() < until;) {
      got += arrived(socket);
      std::this_thread::sleep_for(5ms);
    }
    return got >= count;
  };

  auto const hello = wire::sealHello({carl.session, 1}, carl.key).value();
  first.send_to(boost::asio::buffer(hello), to);
  host.addTestPeer("h1", "tone", 440, 0.5);
  ASSERT_TRUE(receives(first, 10)) << "the host found Carl";

  // The same hello again, from elsewhere: Carl stays where he is.
  second.send_to(boost::asio::buffer(hello), to);
  arrived(first);
  EXPECT_TRUE(receives(first, 20)) << "a replay took Carl's audio elsewhere";
  EXPECT_EQ(arrived(second), 0);

  // A newer one from there: Carl's network changed.
  second.send_to(boost::asio::buffer(wire::sealHello({carl.session, 2}, carl.key).value()), to);
  EXPECT_TRUE(receives(second, 10));
}

TEST(RoomHostLinkTest, ARefusalAfterJoiningIsToldAsTheEndOfTheConnection) {
  localservice::RoomHost host(hostOptions());
  Listener listener;
  Room room;
  room.setDelegate(&listener);
  ASSERT_TRUE(room.connect(host.url(), "ana", {}));
  host.sendRaw("ana", json{{"type", "refused"}}.dump(), false);
  EXPECT_TRUE(listener.waitFor([&] { return !listener.outages.empty(); }, 5s));
  std::lock_guard guard(listener.lock);
  // Without a reason of the host's: a failed join, which the hangout
  // rejoins from.
  EXPECT_EQ(listener.outages, (std::vector<std::string>{"disconnected 7"}));
}

// Ana talks for two seconds while `hostile` says, every 10 ms, that all of
// her audio is lost; her bitrate then. The host measures her path, clear.
int anasBitrateWhile(std::function<void(localservice::RoomHost&, std::string const& sid)> const& hostile,
                     LinkStats* anas = nullptr) {
  Meeting meeting;
  if (!meeting.connect()) return -1;
  auto& [host, first, hearing, speaking] = meeting;
  Talker talker(speaking);
  std::atomic<bool> done{false};
  std::thread talking([&] {
    while (!done) talker.talk(100ms);
  });
  auto const track = first.wait();
  if (track)
    for (int i = 0; i < 200; ++i) {
      hostile(host, track->sid());
      std::this_thread::sleep_for(10ms);
    }
  done = true;
  talking.join();
  auto const stats = speaking.linkStats();
  if (anas) *anas = stats;
  return track ? stats.sendBitrate : -1;
}

TEST(RoomHostLinkTest, OneParticipantsReportsMoveNoOtherSpeakersBitrate) {
  std::unique_ptr<RawParticipant> mallory;
  boost::asio::io_context io;
  boost::asio::ip::udp::socket udp(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  std::uint32_t sent = 0;  // Mallory's own datagrams, each new to the host
  int const bitrate = anasBitrateWhile([&](localservice::RoomHost& host, std::string const& sid) {
    if (!mallory) {
      mallory = std::make_unique<RawParticipant>(host.url(), "mallory");
      ASSERT_TRUE(mallory->joined());
    }
    // Sealed with Mallory's own key, about Ana's track.
    udp.send_to(boost::asio::buffer(wire::sealReport({mallory->session, "ana", sid, 255, 2000, ++sent}, mallory->key).value()),
                {boost::asio::ip::make_address("127.0.0.1"), static_cast<std::uint16_t>(host.port())});
  });
  EXPECT_GE(bitrate, kAudioStart) << "held down by another participant's reports";
}

TEST(RoomHostLinkTest, AReportAboutAnotherParticipantIsIgnoredAndCounted) {
  LinkStats anas;
  int const bitrate = anasBitrateWhile(
      [](localservice::RoomHost& host, std::string const& sid) { host.sendReport("ana", "ben", sid, 1.0, 2000ms); },
      &anas);
  EXPECT_GE(bitrate, kAudioStart) << "steered by a report about Ben";
  EXPECT_GE(anas.reportsRefused, 100u);
}

TEST(RoomHostLinkTest, AChangedNetworkKeepsThePersonInTheHangoutAndSaysSoOnce) {
  localservice::RoomHost host(hostOptions());
  ImpairmentProxy proxy({host.port(), {}, {}, 1});
  Listener moving;
  Call call;
  call.speaking.setDelegate(&moving);
  ASSERT_TRUE(call.connect(host.url(), proxy.url()));
  auto& [listener, hearing, speaking] = call;
  Talker talker(speaking);
  talker.talk(500ms);
  ASSERT_TRUE(listener.waitFor([&] { return listener.loud["ana"] >= 30; }, 5s));

  // The connection goes silent without a close; the next datagrams come
  // from a new port.
  proxy.changeNetwork();
  std::atomic<bool> done{false};
  std::thread talking([&] {
    while (!done) talker.talk(100ms);
  });
  EXPECT_TRUE(moving.waitFor([&] { return !moving.outages.empty() && moving.outages.back() != "reconnecting"; }, 20s));
  int const before = listener.heard("ana");
  EXPECT_TRUE(listener.waitFor([&] { return listener.loud["ana"] >= before + 50; }, 5s)) << "heard again";
  done = true;
  talking.join();
  {
    std::lock_guard guard(moving.lock);
    EXPECT_EQ(moving.outages, (std::vector<std::string>{"reconnecting", "reconnected"}));
  }
  EXPECT_EQ(host.present("h1"), (std::vector<std::string>{"ben", "ana"}));
  listener.stop();
}

}  // namespace
}  // namespace talvoro::liveroom
