/*
 * Drives the realtime service through a scripted server, a fake session and a hand-moved clock,
 * and checks what its listeners hear. Signing in starts the socket, the test plays the server's
 * side by answering commands, and the resulting callbacks wait in the UI queue until a test drains
 * it. The fixture writes events, state changes and reconnections as text into one list, so their
 * relative order can be compared. A check made before the drain sees only what was sent to the
 * server.
 */
#include "realtime/realtime_service.h"

#include <gtest/gtest.h>

#include "tests/support/fake_session.h"
#include "tests/realtime/fake_socket.h"
#include "tests/realtime/manual_clock.h"
#include "tests/support/ui_queue.h"

namespace talvoro::realtime {
namespace {

using namespace std::chrono_literals;
using State = auth::AuthState;

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CentrifugeClient::Timing timing = clock.timing();
    service = std::make_unique<RealtimeService>(executor, session, "ws://127.0.0.1:1/connection/websocket", "0.4.10",
                                                server.socket(), timing);
    eventConnection = service->events.connect([this](Event const& e) { seen.push_back("event " + e.type + " " + e.data.dump()); });
    // States are logged as numbers: 0 is disconnected, 1 connecting and 2 connected.
    stateConnection = service->stateChanged.connect(
        [this](ConnectionState s) { seen.push_back("state " + std::to_string(static_cast<int>(s))); });
    reconnectConnection = service->reconnected.connect(
        [this](bool caughtUp) { seen.push_back(std::string("reconnected ") + (caughtUp ? "true" : "false")); });
  }
  // The service goes first, then the drain runs whatever it left queued while the fixture's
  // members, which those tasks may refer to, still exist.
  void TearDown() override {
    service.reset();
    ui.drain();
  }

  // Signs in and answers the connect and "feed:public" commands.
  void signInAndConnect() {
    // The steps depend on each other: the socket must have started before it can open, and the
    // connect command goes out only once the token has come through the queue, hence drainUntil. A
    // failed ASSERT leaves only this helper; the calling test carries on.
    session.set(State::signedIn);
    ASSERT_TRUE(server.waitStarts(1));
    server.open();
    ASSERT_TRUE(ui.drainUntil([&] { return !server.sent().empty(); }));
    auto const connect = json::parse(server.sent().at(0));
    ASSERT_EQ(connect["connect"]["token"], "tok");
    // The reply must repeat the id of the command it answers.
    server.text(json{{"id", connect["id"]}, {"connect", json::object()}}.dump());
    answerSubscribes();
    ui.drain();
  }
  // May be called repeatedly: it scans everything sent so far, but insert().second is true only
  // for a new id. After sign-in has answered "feed:public", a second call answers just "table:1".
  void answerSubscribes() {
    for (auto const& text : server.sent()) {
      auto const frame = json::parse(text);
      if (frame.contains("subscribe") && answered.insert(frame["id"].get<int>()).second)
        server.text(json{{"id", frame["id"]}, {"subscribe", json::object()}}.dump());
    }
  }
  // Channels named by the commands of one method, oldest first and with repeats. Use it only for
  // methods whose body has a channel, such as "subscribe".
  std::vector<std::string> commands(char const* method) {
    std::vector<std::string> out;
    for (auto const& text : server.sent()) {
      auto const frame = json::parse(text);
      if (frame.contains(method)) out.push_back(frame[method]["channel"].get<std::string>());
    }
    return out;
  }
  // The data is pasted in as raw JSON, so a text value needs its own quotes.
  void publish(std::string const& channel, std::string const& data) {
    server.text(R"({"push":{"channel":")" + channel + R"(","pub":{"data":)" + data + "}}}");
  }

  testing::ManualClock clock;
  // Declared before the executor, which is built from its poster, and therefore destroyed after
  // it.
  testing::UiQueue ui;
  Executor executor{ui.poster(), 1};
  testing::FakeSession session;
  testing::FakeServer server;
  std::unique_ptr<RealtimeService> service;
  std::vector<std::string> seen;
  std::set<int> answered;
  Signal<Event const&>::Connection eventConnection;
  Signal<ConnectionState>::Connection stateConnection;
  Signal<bool>::Connection reconnectConnection;
};

TEST_F(ServiceTest, PublicationsGoToListenersOrBecomeEvents) {
  signInAndConnect();
  EXPECT_EQ(commands("subscribe"), std::vector<std::string>{"feed:public"});
  EXPECT_EQ(session.lastMinimum, std::chrono::seconds(60));
  std::vector<std::string> heard;
  auto table = service->subscribeChannel(
      "table:1", {[&](json const& data) { heard.push_back(data.dump()); }, [&](bool on) { heard.push_back(on ? "on" : "off"); }});
  answerSubscribes();
  // Drops the state changes of signing in; "heard" is kept, so "on" must come before the first
  // publication.
  seen.clear();
  publish("table:1", R"({"type":"game.view","seq":1})");
  publish("feed:public", R"({"type":"pondle.new","id":"p1"})");
  publish("feed:public", R"({"id":"untyped"})");
  publish("feed:public", R"("text")");
  // Nobody here subscribed to this channel, yet its publication becomes an event because it has a
  // type. The untyped object and the bare text above vanish.
  publish("user:9", R"({"type":"message.new"})");
  ui.drain();
  EXPECT_EQ(heard, (std::vector<std::string>{"on", R"({"seq":1,"type":"game.view"})"}));
  EXPECT_EQ(seen, (std::vector<std::string>{R"(event pondle.new {"id":"p1","type":"pondle.new"})",
                                            R"(event message.new {"type":"message.new"})"}));
}

TEST_F(ServiceTest, ChannelIsSubscribedOnceAndDroppedWithItsLastListener) {
  signInAndConnect();
  int calls = 0;
  auto first = service->subscribeChannel("table:1", {[&](json const&) { ++calls; }, nullptr});
  // Null callbacks are allowed: this listener hears nothing but still holds the channel.
  auto second = service->subscribeChannel("table:1", {nullptr, nullptr});
  EXPECT_EQ(commands("subscribe"), (std::vector<std::string>{"feed:public", "table:1"}));
  answerSubscribes();
  publish("table:1", "{}");
  ui.drain();
  EXPECT_EQ(calls, 1);

  first.reset();
  // A second reset must not count again. If it did, the channel would be dropped while the second
  // listener still holds it.
  first.reset();
  EXPECT_TRUE(commands("unsubscribe").empty());
  RealtimeService::Subscription moved = std::move(second);
  // The moved-from handle owns nothing, so resetting it sends nothing; the hold passed to "moved",
  // and overwriting that one releases the channel.
  second.reset();
  EXPECT_TRUE(commands("unsubscribe").empty());
  moved = RealtimeService::Subscription();
  EXPECT_EQ(commands("unsubscribe"), std::vector<std::string>{"table:1"});

  // A later listener starts over with a new socket subscription.
  auto again = service->subscribeChannel("table:1", {});
  EXPECT_EQ(commands("subscribe").back(), "table:1");
}

TEST_F(ServiceTest, FollowsTheSessionState) {
  session.set(State::restoring);
  session.set(State::awaitingLink);
  // An hour passes to show that no delayed start was pending either.
  clock.advance(1h);
  EXPECT_EQ(server.starts(), 0);
  signInAndConnect();
  EXPECT_EQ(seen, (std::vector<std::string>{"state 1", "state 2"}));
  // Restoring does not start a connection, but it does not end a running one; signing out does.
  session.set(State::restoring);
  ui.drain();
  EXPECT_EQ(server.shared->open, true);
  session.set(State::signedOut);
  ui.drain();
  EXPECT_EQ(seen.back(), "state 0");
  EXPECT_EQ(server.shared->open, false);
}

TEST_F(ServiceTest, StateChangesAreReadWhenTheTaskRuns) {
  signInAndConnect();
  seen.clear();
  server.close(1006, "gone");  // connecting, queued
  session.set(State::signedOut);  // disconnected, queued
  ui.drain();
  // Two tasks were queued, but both read the state as it is now, so "connecting" is never reported
  // and "disconnected" is reported once.
  EXPECT_EQ(seen, std::vector<std::string>{"state 0"});
}

TEST_F(ServiceTest, NoSessionOrTokenErrorAnswersAnEmptyToken) {
  session.failure = Error{0, "network", "offline", {}};
  session.set(State::signedIn);
  ASSERT_TRUE(server.waitStarts(1));
  server.open();
  ui.drain();
  // The socket is open, but without a token no connect command may go out. The clock stands still,
  // so a single token request is expected.
  EXPECT_TRUE(server.sent().empty());
  EXPECT_EQ(service->stateChanged.size(), 1u);
  EXPECT_EQ(session.requests, 1);
}

TEST_F(ServiceTest, NothingHappensAfterTheServiceIsGone) {
  signInAndConnect();
  auto survivor = service->subscribeChannel("table:1", {});
  seen.clear();
  publish("feed:public", R"({"type":"pondle.new"})");
  server.close(1006, "gone");
  // Destroyed before the drain on purpose: the publication and the close are already queued, and
  // their tasks must find the service gone and do nothing.
  service.reset();
  ui.drain();
  EXPECT_TRUE(seen.empty());
  // A subscription may outlive its service, so releasing it then must not reach for the service.
  survivor.reset();
}

}  // namespace
}  // namespace talvoro::realtime
