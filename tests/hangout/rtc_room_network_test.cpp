// The media room over the network: the room layer's network link against the
// local service's room host and its token route, on real sockets.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/executor.h"
#include "hangout/rtc_room.h"
#include "platform/http/http.h"
#include "platform/liveroom/liveroom.h"
#include "platform/liveroom/wire.h"
#include "platform/websocket/websocket.h"
#include "tests/hangout/heard_events.h"
#include "tests/platform/liveroom/kept_tracks.h"
#include "tests/support/captured_log.h"
#include "tests/support/tone.h"
#include "tests/support/ui_queue.h"
#include "tests/tools/localservice/sign_in_by_code.h"
#include "tools/localservice/local_service.h"

namespace talvoro::hangout {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

std::string const kHangout = "hangout-7";

// Builds the line expected in HeardEvents::lines when a room ends for this reason.
std::string ended(RoomEnd why) { return std::string("ended ") + endName(why); }

// A bare room of the layer that keeps the tracks it subscribed to.
struct Listener : liveroom::testing::KeptTracks {
  // Waits up to about 5 s for a track of this identity, and answers null if none came, so callers
  // assert before using it. The lock is released before each sleep; held across it, it would keep
  // out the thread that adds the track.
  std::shared_ptr<liveroom::Track> trackOf(std::string const& identity) {
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard guard(lock);
        if (tracks.count(identity)) return tracks[identity];
      }
      std::this_thread::sleep_for(10ms);
    }
    return nullptr;
  }
};

// The room in another process (room_peer), its lines written to a file.
class PeerProcess {
 public:
  // Starts room_peer with args after the program path and its standard output sent to a file. The
  // process id and the counter in the name keep peers of one run, and of test programs running
  // side by side, from writing to the same file.
  PeerProcess(std::vector<std::string> args) {
    output = ::testing::TempDir() + "room_peer_" + std::to_string(::getpid()) + "_" + std::to_string(++count) + ".txt";
    std::vector<std::string> all{ROOM_PEER};
    all.insert(all.end(), args.begin(), args.end());
    // The pointers refer into the strings of all, which must not change or go away before
    // posix_spawn has returned. The null pointer at the end is how the new program finds the end
    // of its arguments.
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opens the file as descriptor 1 in the child only; the test's own standard output stays as it
    // is.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // posix_spawn returns an error number, 0 for success. After a failure pid is set back to -1,
    // the value the destructor tests for.
    if (posix_spawn(&pid, ROOM_PEER, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~PeerProcess() {
    // Without this test a failed start would call kill(-1, SIGKILL), which signals every process
    // the user may signal.
    if (pid > 0) {
      kill(pid, SIGKILL);
      // Reaps the child so that it doesn't stay behind as a zombie. This also holds for a peer
      // that ended by itself: its pid stays reserved until this call.
      waitpid(pid, nullptr, 0);
    }
  }
  // Reads the whole file anew at each call, as the peer may still be writing. A file that can't be
  // opened gives an empty string.
  std::string lines() const {
    std::ifstream in(output);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // The newline belongs to the match, so a line still being written doesn't count, and "joined x"
  // is not found in "joined x there". The search starts at the top of the file each time, so a
  // line written before the call counts too, and two calls in a row say nothing about the order of
  // their lines.
  bool waitFor(std::string const& line, std::chrono::milliseconds limit = 15s) const {
    auto const until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (lines().find(line + "\n") != std::string::npos) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

 private:
  static inline int count = 0;
  pid_t pid = -1;
  std::string output;
};

// The answer of the token route in the shape RtcRoom::connect takes.
struct Grant {
  std::string token;
  std::string url;
  std::vector<RtcRoom::IceServer> ice;
};

// Each test gets a service of its own, with ana and ben signed in and one hangout open. The rooms
// are locals of the tests, so they are destroyed before the executor, the queue and the service
// they use.
class RtcRoomNetworkTest : public ::testing::Test {
 protected:
  // Static because the constructor calls it to build service, before the other members exist.
  static localservice::LocalService::Options people() {
    localservice::LocalService::Options options;
    options.people = true;  // sign-in by code
    return options;
  }
  RtcRoomNetworkTest() : service(people()) {
    ana = localservice::testing::signInByCode(service, "ana.net@example.com");
    ben = localservice::testing::signInByCode(service, "ben.net@example.com");
    service.hangouts->add(kHangout, userOf(ana));
  }

  // Asks the service who a request with this bearer comes from. That id is the identity the person
  // has in a room, so it is what the expected lines are built from; an unknown bearer gives an
  // empty string.
  std::string userOf(std::string const& bearer) {
    localservice::RecordedRequest request;
    request.headers.emplace_back("Authorization", "Bearer " + bearer);
    return service.world().caller(request).value_or("");
  }

  // Goes through real HTTP and blocks until the answer or the 10 s timeout. An empty bearer leaves
  // the Authorization header out altogether, which is how the 401 case is made.
  http::Response askToken(std::string const& bearer, std::string const& hangout) {
    http::Request request;
    request.method = "POST";
    request.url = service.api.url() + "/hangouts/" + hangout + "/token";
    if (!bearer.empty()) request.headers.add("Authorization", "Bearer " + bearer);
    request.headers.add("Content-Type", "application/json");
    request.body = "{}";
    request.timeout = 10s;
    return http::defaultClient().perform(request);
  }

  // Checks the status with EXPECT because ASSERT can't be used in a function that returns a value.
  Grant grantFor(std::string const& bearer) {
    auto const answer = askToken(bearer, kHangout);
    EXPECT_EQ(answer.status, 200) << answer.body;
    auto const data = json::parse(answer.body)["data"];
    Grant g{data["token"], data["ws_url"], {}};
    // Makes one entry per url, not per server: the single server with two urls that the route
    // answers becomes two entries with the same username and credential.
    for (auto const& server : data["ice_servers"])
      for (auto const& url : server["urls"]) g.ice.push_back({url, server["username"], server["credential"]});
    return g;
  }

  // Room events arrive through the queue, so a test hears them only while it is drained. Waiting
  // for one with a plain sleep would never see it.
  bool settleUntil(std::function<bool()> const& done) { return queue.drainUntil(done, 10s); }

  localservice::LocalService service;
  testing::UiQueue queue;
  // Declared after queue because it takes the queue's poster, and so also destroyed before it.
  Executor executor{queue.poster(), 1};
  std::string ana, ben;
};

TEST_F(RtcRoomNetworkTest, TheTokenRouteAnswersOpenClosedBannedAndStrangers) {
  auto const ok = askToken(ana, kHangout);
  ASSERT_EQ(ok.status, 200) << ok.body;
  auto const body = json::parse(ok.body);
  EXPECT_TRUE(body["success"].get<bool>());
  auto const data = body["data"];
  EXPECT_GE(data["token"].get<std::string>().size(), 40u);
  EXPECT_EQ(data["ws_url"], service.rooms->url());
  ASSERT_EQ(data["ice_servers"].size(), 1u);
  EXPECT_EQ(data["ice_servers"][0]["urls"].size(), 2u);
  EXPECT_TRUE(data["ice_servers"][0]["username"].is_string());
  EXPECT_TRUE(data["ice_servers"][0]["credential"].is_string());
  EXPECT_NE(askToken(ana, kHangout).body, ok.body) << "every token is new";

  // Ben is refused with 403 because he was put out, while an unknown hangout gives 404 and a
  // missing bearer 401. These run before the close below, after which the hangout itself answers
  // 404.
  service.hangouts->kick(kHangout, userOf(ben), true);
  EXPECT_EQ(askToken(ben, kHangout).status, 403);
  EXPECT_EQ(askToken(ana, "no-such-hangout").status, 404);
  EXPECT_EQ(askToken("", kHangout).status, 401);
  service.hangouts->close(kHangout);
  auto const closed = askToken(ana, kHangout);
  EXPECT_EQ(closed.status, 404);
  EXPECT_FALSE(json::parse(closed.body)["success"].get<bool>());
  // data still holds the token from the first request, which was good until the hangout closed.
  EXPECT_FALSE(service.hangouts->check(data["token"]).has_value()) << "closing revokes the tokens";
}

TEST_F(RtcRoomNetworkTest, TwoRoomsMeetHearAToneSeeMutesAndSpeakers) {
  // Set up before the first token is fetched, so the search for secrets at the end covers the
  // whole test.
  testing::CapturedLog log;
  auto a = grantFor(ana);
  auto b = grantFor(ben);
  // Declared before the rooms that report to them, so they are still there when the rooms are
  // destroyed.
  HeardEvents heardA, heardB;
  RtcRoom roomA(executor, heardA.events());
  roomA.connect(a.url, a.token, a.ice);
  ASSERT_TRUE(settleUntil([&] { return heardA.has("connected"); }));
  RtcRoom roomB(executor, heardB.events());
  roomB.connect(b.url, b.token, b.ice);
  ASSERT_TRUE(settleUntil([&] { return heardB.has("connected"); }));
  // Those already in the room are told before "connected", so ana's line comes first and ends in
  // "there". Ana hears of ben without that word, as he came after her.
  EXPECT_EQ(heardB.lines.front(), "joined " + userOf(ana) + " muted there");
  ASSERT_TRUE(settleUntil([&] { return heardA.has("joined " + userOf(ben) + " muted"); }));

  // A third room of the layer publishes a 1 kHz tone; room B's person hears
  // it muted, unmuted and speaking, and a bare listener reads the tone.
  auto c = grantFor(localservice::testing::signInByCode(service, "cy.net@example.com"));
  // Signs the same address in a second time and relies on getting the same user, since this id is
  // compared with the identity that joined with c's token.
  std::string const cy = userOf(localservice::testing::signInByCode(service, "cy.net@example.com"));
  liveroom::Room talker;
  ASSERT_TRUE(talker.connect(c.url, c.token, {}));
  Listener listener;
  liveroom::Room reader;
  auto d = grantFor(localservice::testing::signInByCode(service, "dot.net@example.com"));
  // Set before connecting, so that no subscription can come in before the listener is there to
  // keep it.
  reader.setDelegate(&listener);
  ASSERT_TRUE(reader.connect(d.url, d.token, {}));

  auto source = std::make_shared<liveroom::AudioSource>(48000, 2, 0);
  auto track = liveroom::LocalAudioTrack::createLocalAudioTrack("microphone", source);
  ASSERT_TRUE(talker.localParticipant().lock()->publishTrack(track, {128000, false, false, liveroom::TrackSource::microphone}).ok());
  auto remote = listener.trackOf(cy);
  ASSERT_NE(remote, nullptr);
  auto stream = liveroom::AudioStream::fromTrack(remote, {});
  std::vector<std::int16_t> got;
  // Reads on its own thread because the test thread is busy pacing the talker. got belongs to this
  // thread until the join. One 10 ms frame is 480 samples * 2 channels = 960 values, so 60 frames
  // are wanted of the 80 sent, which leaves 20 for loss and delay.
  std::thread reading([&] {
    liveroom::AudioFrameEvent event;
    while (got.size() < 960u * 60 && stream->read(event)) {
      EXPECT_EQ(event.frame.sampleRate, 48000);
      EXPECT_EQ(event.frame.numChannels, 2);
      got.insert(got.end(), event.frame.data.begin(), event.frame.data.end());
    }
  });
  // Paced from the start, so a late wake-up on a busy machine does not slow
  // the talker below real time and starve the listener's buffer.
  auto const start = std::chrono::steady_clock::now();
  // i * 480 is the tone's position in samples, so the sine runs on across frames: frame 2 begins
  // at sample 960. Starting each frame at 0 would be right only for tones with whole periods in 10
  // ms.
  for (std::uint64_t i = 0; i < 80; ++i) {
    EXPECT_TRUE(source->captureFrame(liveroom::AudioFrame(testing::toneFrame(1000, 0.5, i * 480), 48000, 2, 480), 20).ok());
    std::this_thread::sleep_until(start + (i + 1) * 10ms);
  }
  reading.join();
  // The codec's first frames settle; read the rest.
  auto const tone = testing::readTone(std::span(got).subspan(960u * 10));
  EXPECT_NEAR(tone.hz, 1000, 10);
  // A sine with a peak of 0.5 has an RMS of 0.5 / sqrt(2) = 0.354, or about -9.03 dBFS. The codec
  // may move that by 1 dB either way.
  EXPECT_NEAR(tone.dbfs, 20 * std::log10(0.5 / std::sqrt(2.0)), 1.0);

  EXPECT_TRUE(track->mute().ok());
  EXPECT_TRUE(track->unmute().ok());
  ASSERT_TRUE(settleUntil([&] { return heardB.has("muted " + cy) && heardB.lines.back() != "muted " + cy; }));
  EXPECT_TRUE(heardB.has("unmuted " + cy));
  EXPECT_TRUE(heardB.has("speakers " + cy)) << "the tone made it speak";

  // The test peer inside the host publishes a tone and hears the talker.
  service.rooms->addTestPeer(kHangout, "peer", 440, 0.3);
  ASSERT_TRUE(settleUntil([&] { return heardA.has("voice peer"); }));
  for (std::uint64_t i = 0; i < 30; ++i)
    EXPECT_TRUE(source->captureFrame(liveroom::AudioFrame(testing::toneFrame(1000, 0.5, i * 480), 48000, 2, 480), 20).ok());
  // Gives the peer up to about 2 s to hear 20 frames of the 30 just sent. Only the amount is
  // checked here, not the tone.
  for (int i = 0; i < 200 && service.rooms->heardBy("peer").size() < 960u * 20; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_GE(service.rooms->heardBy("peer").size(), 960u * 20);

  service.rooms->setMetadata(kHangout, userOf(ana), "{\"hand\":true}");
  ASSERT_TRUE(settleUntil([&] { return heardB.has("metadata " + userOf(ana) + " {\"hand\":true}"); }));
  talker.disconnect();
  reader.disconnect();
  ASSERT_TRUE(settleUntil([&] { return heardB.has("left " + cy); }));

  // Covers the tokens of all four people and an ICE credential.
  for (auto const& secret : {a.token, b.token, c.token, d.token, a.ice[0].credential}) {
    EXPECT_FALSE(log.contains(secret)) << "a secret in the log";
  }
}

TEST_F(RtcRoomNetworkTest, EachWayARoomEndsIsReported) {
  struct Case {
    char const* name;
    std::function<void()> act;
    std::vector<std::string> expect;
  };
  std::string const me = userOf(ana);
  // expect is the full list of lines that may follow "connected", in order. A drop is the one case
  // that ends no room: the link comes back by itself.
  Case const cases[] = {
      {"kick", [&] { service.hangouts->kick(kHangout, me); }, {ended(RoomEnd::Kicked)}},
      {"second login",
       [&] {
         // A new token for the same person, so the host sees one identity twice and the earlier
         // room has to go. other lives only until this function returns; the pause keeps it in the
         // room a little while.
         auto again = grantFor(ana);
         liveroom::Room other;
         EXPECT_TRUE(other.connect(again.url, again.token, {}));
         std::this_thread::sleep_for(100ms);
       },
       {ended(RoomEnd::JoinedElsewhere)}},
      {"dropped", [&] { service.rooms->drop(me); }, {"reconnecting", "reconnected"}},
      {"closed", [&] { service.hangouts->close(kHangout); }, {ended(RoomEnd::HangoutEnded)}},
      // Left deaf and mute before, with nothing told.
      {"refused after joining", [&] { service.rooms->sendRaw(me, R"({"type":"refused"})", false); },
       {ended(RoomEnd::ConnectionLost)}},
  };
  for (auto const& c : cases) {
    // Done in every round, because the case before may have kicked ana or closed the hangout.
    service.hangouts->add(kHangout, me);
    HeardEvents heard;
    auto grant = grantFor(ana);
    {
      RtcRoom room(executor, heard.events());
      room.connect(grant.url, grant.token, grant.ice);
      ASSERT_TRUE(settleUntil([&] { return heard.has("connected"); })) << c.name;
      // Forgets the lines of joining, so the comparison below sees only what act caused.
      heard.lines.clear();
      c.act();
      EXPECT_TRUE(settleUntil([&] { return heard.lines.size() >= c.expect.size(); })) << c.name;
      EXPECT_EQ(heard.lines, c.expect) << c.name;
    }
    // Runs whatever the destroyed room had still posted, while heard exists to receive it.
    queue.drain();
  }
  // A kicked token cannot come back.
  service.hangouts->add(kHangout, me);
  // The token is fetched before the kick and was good then; the kick alone makes the connect fail.
  auto grant = grantFor(ana);
  service.hangouts->kick(kHangout, me);
  liveroom::Room late;
  EXPECT_FALSE(late.connect(grant.url, grant.token, {}));
}

TEST_F(RtcRoomNetworkTest, RefusedHeldAndStoppedHosts) {
  HeardEvents refused;
  {
    RtcRoom room(executor, refused.events());
    room.connect(service.rooms->url(), "not-a-token", {});
    ASSERT_TRUE(settleUntil([&] { return !refused.lines.empty(); }));
  }
  EXPECT_EQ(refused.lines, (std::vector<std::string>{"not connected"}));

  service.rooms->setPolicy(localservice::RoomHost::Policy::hold);
  HeardEvents held;
  auto grant = grantFor(ana);
  auto const began = std::chrono::steady_clock::now();
  {
    // The 300 ms connect timeout is what ends the attempt. The time is taken after the room is
    // destroyed, so staying under 3 s also shows that closing didn't use up its closeWait of 3000
    // ms.
    RtcRoom room(executor, held.events(), RtcRoom::Options{.closeWait = 3000ms, .connectTimeout = 300ms});
    room.connect(grant.url, grant.token, {});
    ASSERT_TRUE(settleUntil([&] { return !held.lines.empty(); }));
  }
  EXPECT_EQ(held.lines, (std::vector<std::string>{"not connected"}));
  EXPECT_LT(std::chrono::steady_clock::now() - began, 3s);
  service.rooms->setPolicy(localservice::RoomHost::Policy::accept);

  HeardEvents stopped;
  RtcRoom room(executor, stopped.events());
  // Uses the grant of the held attempt again, so an attempt that never got in must not have spent
  // the token.
  room.connect(grant.url, grant.token, {});
  ASSERT_TRUE(settleUntil([&] { return stopped.has("connected"); }));
  service.stopRoomHost();
  ASSERT_TRUE(settleUntil([&] { return stopped.lines.size() >= 2; }));
  EXPECT_EQ(stopped.lines.back(), ended(RoomEnd::ConnectionLost));
}

TEST_F(RtcRoomNetworkTest, MalformedMessagesToTheHostAreDropped) {
  auto grant = grantFor(ana);
  auto socket = websocket::makeWebSocket();
  // The callback runs on the socket's thread, so got is shared with the test.
  std::mutex lock;
  std::vector<std::string> got;
  socket->setCallback([&](websocket::Message const& m) {
    std::lock_guard guard(lock);
    got.push_back(m.type == websocket::Message::Type::open ? "open" : m.text);
  });
  socket->setUrl(service.rooms->url());
  socket->start();
  for (int i = 0; i < 200; ++i) {
    {
      std::lock_guard guard(lock);
      if (!got.empty()) break;
    }
    std::this_thread::sleep_for(5ms);
  }
  socket->send("{not json");
  socket->send("[1,2]");
  // The length is given because the text holds zero bytes; without it the string would stop after
  // "A".
  socket->sendBinary(std::string("A\x00\x00", 3));
  socket->send(json{{"type", "publish"}, {"sid", "TR_x"}}.dump());  // before joining
  socket->send(json{{"type", "join"}, {"token", grant.token}}.dump());
  // A frame that claims another sender is relayed as the sender's own.
  socket->sendBinary(liveroom::wire::encodeAudio({1, 0, "somebody-else", "TR_none", std::string(10, 'x')}).value());
  for (int i = 0; i < 200 && service.rooms->present(kHangout).empty(); ++i) std::this_thread::sleep_for(5ms);
  // The join went over the same socket as the bad messages before it, so the host must have
  // dropped those and kept the connection.
  EXPECT_EQ(service.rooms->present(kHangout), (std::vector<std::string>{userOf(ana)}));
  // Stopped while lock and got still exist: both are declared after socket and so are destroyed
  // before it.
  socket->stop(1000, "done");
}

TEST_F(RtcRoomNetworkTest, CaptureNeverWaitsLongerThanItsWaitAndCountsWhatItDrops) {
  auto grant = grantFor(ana);
  liveroom::Room talker;
  ASSERT_TRUE(talker.connect(grant.url, grant.token, {}));
  auto source = std::make_shared<liveroom::AudioSource>(48000, 2, 0);
  auto track = liveroom::LocalAudioTrack::createLocalAudioTrack("microphone", source);
  ASSERT_TRUE(talker.localParticipant().lock()->publishTrack(track, {128000, false, false, liveroom::TrackSource::microphone}).ok());
  liveroom::AudioFrame frame(testing::toneFrame(1000, 0.5, 0), 48000, 2, 480);
  // Far faster than the encoder keeps up with: the queue fills, and a
  // capture that may not wait drops.
  for (int i = 0; i < 2000; ++i) EXPECT_TRUE(source->captureFrame(frame, 0).ok());
  EXPECT_GT(source->droppedFrames(), 0u);
  auto longest = std::chrono::steady_clock::duration::zero();
  for (int i = 0; i < 200; ++i) {
    auto const began = std::chrono::steady_clock::now();
    EXPECT_TRUE(source->captureFrame(frame, 2).ok());
    longest = std::max(longest, std::chrono::steady_clock::now() - began);
  }
  // Far above 2 ms, for a busy machine's scheduling.
  EXPECT_LT(longest, 500ms) << "a capture waited far past its 2 ms";
}

TEST_F(RtcRoomNetworkTest, MalformedMessagesFromTheHostAreDroppedWithAWarning) {
  testing::CapturedLog log;
  RtcRoom::startSdk();
  auto grant = grantFor(ana);
  HeardEvents heard;
  RtcRoom room(executor, heard.events());
  room.connect(grant.url, grant.token, {});
  ASSERT_TRUE(settleUntil([&] { return heard.has("connected"); }));
  std::string const me = userOf(ana);
  namespace wire = liveroom::wire;
  // Broken in turn: the JSON itself, an array in place of an object, an unknown type, a text where
  // a bool belongs, a number as identity, and a binary message cut short.
  service.rooms->sendRaw(me, "{not json", false);
  service.rooms->sendRaw(me, "[]", false);
  service.rooms->sendRaw(me, R"({"type":"teleport"})", false);
  service.rooms->sendRaw(me, R"({"type":"track_muted","identity":"x","sid":"s","muted":"yes"})", false);
  service.rooms->sendRaw(me, R"({"type":"participant_joined","participant":{"identity":7}})", false);
  service.rooms->sendRaw(me, "A\x01", true);
  // This message is well formed, but its sender is not in the room and its packet is noise.
  service.rooms->sendRaw(me, wire::encodeAudio({1, 0, "ghost", "TR_1", std::string(30, '\xff')}).value(), true);
  // Marks the end: it is sent last, so once it is heard the messages before it have been dealt
  // with. The exact comparison of lines then shows that none of them reached the events.
  service.rooms->setMetadata(kHangout, me, "after");
  ASSERT_TRUE(settleUntil([&] { return heard.has("metadata " + me + " after"); }));
  EXPECT_EQ(heard.lines, (std::vector<std::string>{"connected", "metadata " + me + " after"}));
  EXPECT_TRUE(log.contains("[warning] live room room: a message from the room host is not JSON")) << log.text();
  EXPECT_TRUE(log.contains("[warning] live room room: an audio message from the room host is malformed"));
}

TEST_F(RtcRoomNetworkTest, TwoProcessesMeetHearAToneAndSeeMutesAndSpeakers) {
  auto a = grantFor(ana);
  HeardEvents heard;
  RtcRoom room(executor, heard.events());
  room.connect(a.url, a.token, a.ice);
  ASSERT_TRUE(settleUntil([&] { return heard.has("connected"); }));
  std::string const cyBearer = localservice::testing::signInByCode(service, "cy.net@example.com");
  std::string const cy = userOf(cyBearer);
  Listener listener;
  liveroom::Room reader;
  reader.setDelegate(&listener);
  auto d = grantFor(localservice::testing::signInByCode(service, "dot.net@example.com"));
  ASSERT_TRUE(reader.connect(d.url, d.token, {}));

  auto b = grantFor(ben);
  auto c = grantFor(cyBearer);
  // One process, two people: it joins with ben's token and writes what he hears, while its talker
  // thread joins with cy's.
  PeerProcess peer({b.url, b.token, c.token});
  ASSERT_TRUE(peer.waitFor("connected")) << peer.lines();
  EXPECT_TRUE(peer.waitFor("joined " + userOf(ana) + " there")) << peer.lines();
  ASSERT_TRUE(settleUntil([&] { return heard.has("joined " + userOf(ben) + " muted"); }));

  auto remote = listener.trackOf(cy);
  ASSERT_NE(remote, nullptr);
  auto stream = liveroom::AudioStream::fromTrack(remote, {});
  std::vector<std::int16_t> got;
  liveroom::AudioFrameEvent event;
  // Needs no thread here, as the peer paces itself. It sends 150 frames; 80 are read, and the
  // first 20 are left out of the measurement.
  while (got.size() < 960u * 80 && stream->read(event)) {
    ASSERT_EQ(event.frame.sampleRate, 48000);
    ASSERT_EQ(event.frame.numChannels, 2);
    got.insert(got.end(), event.frame.data.begin(), event.frame.data.end());
  }
  auto const tone = testing::readTone(std::span(got).subspan(960u * 20));
  EXPECT_NEAR(tone.hz, 1000, 10);
  EXPECT_NEAR(tone.dbfs, 20 * std::log10(0.5 / std::sqrt(2.0)), 1.0);

  // The peer writes this after muting, waiting 300 ms and unmuting, so both changes are on their
  // way by now.
  ASSERT_TRUE(peer.waitFor("talked")) << peer.lines();
  ASSERT_TRUE(settleUntil([&] { return heard.has("muted " + cy) && heard.lines.back() == "unmuted " + cy; }));
  EXPECT_TRUE(heard.has("voice " + cy));
  EXPECT_TRUE(heard.has("speakers " + cy));

  service.hangouts->kick(kHangout, userOf(ben));
  EXPECT_TRUE(peer.waitFor("ended Kicked")) << peer.lines();
}

TEST_F(RtcRoomNetworkTest, ARoomInAnotherProcessHearsHowItEnded) {
  struct Case {
    char const* name;
    std::function<void()> act;
    std::vector<char const*> lines;
  };
  // Kept outside the case, so the second login is still in the room while the peer's line is
  // awaited. The reset at the end of each round takes it out before ben's next peer joins.
  std::unique_ptr<liveroom::Room> secondLogin;
  // The stopped host has to stay last, as nothing starts it again for a later case.
  Case const cases[] = {
      {"closed", [&] { service.hangouts->close(kHangout); }, {"ended HangoutEnded"}},
      {"second login",
       [&] {
         auto again = grantFor(ben);
         secondLogin = std::make_unique<liveroom::Room>();
         EXPECT_TRUE(secondLogin->connect(again.url, again.token, {}));
       },
       {"ended JoinedElsewhere"}},
      {"dropped", [&] { service.rooms->drop(userOf(ben)); }, {"reconnecting", "reconnected"}},
      {"host stopped", [&] { service.stopRoomHost(); }, {"ended ConnectionLost"}},
  };
  for (auto const& c : cases) {
    service.hangouts->add(kHangout, userOf(ana));
    auto b = grantFor(ben);
    PeerProcess peer({b.url, b.token});
    ASSERT_TRUE(peer.waitFor("connected")) << c.name << ": " << peer.lines();
    c.act();
    for (auto const* line : c.lines) EXPECT_TRUE(peer.waitFor(line)) << c.name << ": " << peer.lines();
    secondLogin.reset();
  }
}

TEST(RoomWire, AudioMessagesOutOfBoundsAreRefused) {
  namespace wire = liveroom::wire;
  auto const good = wire::encodeAudio({7, 20, "ana", "TR_1", std::string(100, 'p')}).value();
  struct Case {
    char const* name;
    std::string bytes;
    bool ok;
  };
  // Encodes a packet of exactly kMaxPacket bytes and then adds one by hand, which makes it one too
  // long without asking the encoder for it.
  std::string const oversized = wire::encodeAudio({1, 0, "", "s", std::string(wire::kMaxPacket, 'p')}).value() + "p";
  Case const cases[] = {
      {"good", good, true},
      {"empty", "", false},
      {"wrong mark", "B" + good.substr(1), false},
      {"identity longer than the message", good.substr(0, 8), false},
      {"no packet", wire::encodeAudio({1, 0, "a", "s", ""}).value(), false},
      {"packet over the codec's limit", oversized, false},
  };
  for (auto const& c : cases) EXPECT_EQ(wire::decodeAudio(c.bytes).has_value(), c.ok) << c.name;
  // Accepting the good message is not enough: its fields must come back as they were encoded.
  auto read = wire::decodeAudio(good);
  EXPECT_EQ(read->sequence, 7u);
  EXPECT_EQ(read->identity, "ana");
  EXPECT_EQ(read->sid, "TR_1");
  wire::Decoder decoder;
  EXPECT_FALSE(decoder.decode(std::string(40, '\xff')).has_value()) << "noise is not a 10 ms packet";
}

}  // namespace
}  // namespace talvoro::hangout
