// The realtime service over a real WebSocket against the local service.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/websocket/websocket.h"
#include "realtime/realtime_service.h"
#include "tests/support/captured_log.h"
#include "tests/support/fake_session.h"
#include "tests/support/ui_queue.h"
#include "tools/localservice/local_service.h"
#include "tools/localservice/realtime_server.h"

namespace talvoro::realtime {
namespace {

using namespace std::chrono_literals;
using localservice::RealtimeServer;
using State = auth::AuthState;

class LiveTest : public ::testing::Test {
 protected:
  void start(RealtimeServer::Options options = {}, bool fakeClock = false) {
    server = std::make_unique<RealtimeServer>(std::move(options));
    CentrifugeClient::Timing timing;
    if (fakeClock) {
      timing.now = [this] { return base + std::chrono::milliseconds(elapsed.load()); };
      // Each wait is one look of the watchdog at the clock.
      timing.waitUntil = [this](std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                                CentrifugeClient::TimePoint, std::function<bool()> const& woken) {
        ++looks;
        wake.wait_for(lock, 5ms, woken);
      };
    }
    timing.watchdogPeriod = 5ms;
    service = std::make_unique<RealtimeService>(executor, session, server->url(), "0.4.10",
                                                websocket::makeWebSocket(), timing);
    connections.push_back(service->events.connect([this](Event const& e) { heard.push_back(e.type); }));
    connections2.push_back(service->stateChanged.connect([this](ConnectionState s) { state = s; }));
    connections3.push_back(service->reconnected.connect(
        [this](bool caughtUp) { heard.push_back(std::string("reconnected ") + (caughtUp ? "true" : "false")); }));
  }
  // Until the watchdog has looked at the clock as it is now and acted on it.
  bool watchdogLooked() {
    int const from = looks.load();
    return RealtimeServer::waitUntil([&] { return looks.load() >= from + 2; });
  }
  void TearDown() override {
    service.reset();
    ui.drain();
  }
  bool connectAndWait() {
    session.set(State::signedIn);
    return ui.drainUntil([&] { return state == ConnectionState::connected && server->connectsAccepted() >= 1; });
  }
  bool waitFeed() {
    // "feed:public" is confirmed once its subscribe command was answered.
    return RealtimeServer::waitUntil([&] {
      for (auto const& text : server->received())
        if (text.find(R"("subscribe":{"channel":"feed:public")") != std::string::npos) return true;
      return false;
    });
  }

  testing::UiQueue ui;
  Executor executor{ui.poster(), 1};
  testing::FakeSession session;
  std::unique_ptr<RealtimeServer> server;
  std::unique_ptr<RealtimeService> service;
  std::chrono::steady_clock::time_point const base = std::chrono::steady_clock::now();
  std::atomic<std::int64_t> elapsed{0};
  std::atomic<int> looks{0};
  ConnectionState state = ConnectionState::disconnected;
  std::vector<std::string> heard;
  std::vector<Signal<Event const&>::Connection> connections;
  std::vector<Signal<ConnectionState>::Connection> connections2;
  std::vector<Signal<bool>::Connection> connections3;
};

TEST_F(LiveTest, EventsArriveAndPongsFollowTheConnectReply) {
  for (bool pong : {true, false}) {
    SCOPED_TRACE(pong);
    TearDown();
    heard.clear();
    state = ConnectionState::disconnected;
    RealtimeServer::Options options;
    options.pong = pong;
    options.pingPeriod = 20ms;
    start(options);
    ASSERT_TRUE(connectAndWait());
    ASSERT_TRUE(waitFeed());
    server->publish("feed:public", {{"type", "pondle.new"}, {"id", "p1"}});
    ASSERT_TRUE(ui.drainUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, std::vector<std::string>{"pondle.new"});
    if (pong) {
      EXPECT_TRUE(RealtimeServer::waitUntil([&] { return server->pongs() >= 2; }));
      continue;
    }
    // A ping with an event behind it: once the event is heard the ping has
    // been read, and a channel asked for after that reaches the server
    // behind any pong the ping drew.
    server->sendRaw("{}");
    server->publish("feed:public", {{"type", "pondle.after"}, {"id", "p2"}});
    ASSERT_TRUE(ui.drainUntil([&] { return heard.size() == 2; }));
    auto marker = service->subscribeChannel("test:after", {[](nlohmann::json const&) {}, [](bool) {}});
    ASSERT_TRUE(RealtimeServer::waitUntil([&] {
      for (auto const& text : server->received())
        if (text.find(R"("channel":"test:after")") != std::string::npos) return true;
      return false;
    }));
    EXPECT_EQ(server->pongs(), 0);
  }
}

TEST_F(LiveTest, RecoveryDeliversMissedPublicationsInOrderBeforeConfirmation) {
  start();
  ASSERT_TRUE(connectAndWait());
  std::vector<std::string> table;
  auto subscription = service->subscribeChannel(
      "table:1", {[&](json const& data) { table.push_back(data["n"].dump()); },
                  [&](bool on) { table.push_back(on ? "on" : "off"); }});
  ASSERT_TRUE(ui.drainUntil([&] { return table == std::vector<std::string>{"on"}; }));
  server->publish("table:1", {{"n", 1}});
  ASSERT_TRUE(ui.drainUntil([&] { return table.size() == 2; }));

  server->drop(3000, "restart");
  ASSERT_TRUE(RealtimeServer::waitUntil([&] { return server->openConnections() == 0; }));
  server->publish("table:1", {{"n", 2}});
  server->publish("table:1", {{"n", 3}});
  ASSERT_TRUE(ui.drainUntil([&] { return table.size() == 6; }));
  EXPECT_EQ(table, (std::vector<std::string>{"on", "1", "off", "2", "3", "on"}));
  EXPECT_EQ(heard, std::vector<std::string>{"reconnected true"});
  EXPECT_EQ(server->connectsAccepted(), 2);
}

TEST_F(LiveTest, SilentServerIsLeftWith4001AndReconnected) {
  testing::CapturedLog log;
  RealtimeServer::Options options;
  options.pingPeriod = 1h;  // announced every 25 s, never sent
  start(options, true);
  ASSERT_TRUE(connectAndWait());
  server->setSilent(true);
  // Let the answer to "feed:public", if it was still on its way, arrive first.
  ASSERT_TRUE(waitFeed());
  std::this_thread::sleep_for(100ms);
  elapsed += 35'000;
  ASSERT_TRUE(watchdogLooked());
  EXPECT_FALSE(log.contains("no ping")) << "closed before 25 s and the 10 s of grace had passed";
  EXPECT_TRUE(server->clientCloseCodes().empty());
  elapsed += 1;
  ASSERT_TRUE(RealtimeServer::waitUntil([&] { return !server->clientCloseCodes().empty(); }));
  EXPECT_EQ(server->clientCloseCodes(), std::vector<int>{4001});
  server->setSilent(false);
  // The back-off counts from the client's own close, on the fake clock.
  ASSERT_TRUE(ui.drainUntil([&] { return state == ConnectionState::connecting; }));
  elapsed += 750;
  ASSERT_TRUE(ui.drainUntil([&] { return server->connectsAccepted() == 2; }));
}

TEST_F(LiveTest, RefusalsAndMalformedFrames) {
  start({}, true);
  // A scrambled stream neither ends the connection nor stops what follows.
  ASSERT_TRUE(connectAndWait());
  ASSERT_TRUE(waitFeed());
  server->sendRaw("garbage\n{\"id\":\"x\",\"connect\":{}}\n{\"push\":{\"channel\":5,\"pub\":{}}}\n[1]");
  server->sendRaw(R"({"push":{"channel":"feed:public","pub":{"offset":"7","data":{"type":"x"}}}})");
  server->publish("feed:public", {{"type", "after"}});
  ASSERT_TRUE(ui.drainUntil([&] { return !heard.empty(); }));
  EXPECT_EQ(heard, std::vector<std::string>{"after"});
  EXPECT_EQ(server->openConnections(), 1);

  // A refusal for good ends the wish to connect.
  server->refuseConnects(3005, "banned", false);
  server->drop(3000, "restart");
  // The back-off runs on the fake clock: move it until the refused attempt ends.
  ASSERT_TRUE(RealtimeServer::waitUntil([&] {
    elapsed += 100;
    ui.drain();
    return state == ConnectionState::disconnected;
  }));
  elapsed += 3'600'000;
  ASSERT_TRUE(watchdogLooked());
  ui.drain();
  EXPECT_EQ(state, ConnectionState::disconnected);
  EXPECT_EQ(server->connectsAccepted(), 1);
}

TEST_F(LiveTest, RefusedHandshakeKeepsTrying) {
  testing::CapturedLog log;
  start();
  server->refuseHandshakes(true);
  session.set(State::signedIn);
  // Two refusals: it tried again after the first.
  ASSERT_TRUE(RealtimeServer::waitUntil([&] {
    ui.drain();
    return log.count("realtime: couldn't connect") >= 2;
  })) << log.text();
  EXPECT_EQ(state, ConnectionState::connecting);
  server->refuseHandshakes(false);
  ASSERT_TRUE(ui.drainUntil([&] { return state == ConnectionState::connected; }));
}

TEST_F(LiveTest, SecureAddressRefusesAnUnverifiedPeer) {
  // The local service speaks plain WebSocket: a TLS handshake with it fails
  // and is never taken as connected.
  RealtimeServer plain;
  auto socket = websocket::makeWebSocket();
  std::mutex lock;
  std::vector<websocket::Message> messages;
  socket->setCallback([&](websocket::Message const& m) {
    std::lock_guard guard(lock);
    messages.push_back(m);
  });
  socket->setUrl("wss://127.0.0.1:" + std::to_string(plain.port()) + "/connection/websocket");
  socket->start();
  ASSERT_TRUE(RealtimeServer::waitUntil([&] {
    std::lock_guard guard(lock);
    return !messages.empty();
  }));
  socket->stop(1000, "Normal closure");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].type, websocket::Message::Type::error);
}

// The system's CA certificates (about 830 KiB) were read by every socket,
// also for plain ws://: now once per process, by the first secure one.
TEST(WebSocketTls, CaBundleIsReadOnceAndOnlyForSecureAddresses) {
  RealtimeServer server;
  int const before = websocket::detail::caBundleLoads();  // another test may have gone secure first
  ASSERT_LE(before, 1);
  std::mutex lock;
  std::condition_variable changed;
  int ended = 0;
  bool opened = false;
  auto plain = websocket::makeWebSocket();
  plain->setCallback([&](websocket::Message const& m) {
    std::lock_guard guard(lock);
    if (m.type == websocket::Message::Type::open) opened = true;
    changed.notify_all();
  });
  plain->setUrl(server.url());
  plain->start();
  {
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, 10s, [&] { return opened; }));
  }
  plain->stop(1000, "done");
  EXPECT_EQ(websocket::detail::caBundleLoads(), before);

  // Nothing listens there: each secure socket fails after setting up TLS.
  std::string const secureUrl = "wss://127.0.0.1:" + std::to_string(server.port()) + "/none";
  std::vector<std::unique_ptr<websocket::WebSocket>> secure;
  for (int i = 0; i < 2; ++i) {
    secure.push_back(websocket::makeWebSocket());
    secure.back()->setCallback([&](websocket::Message const& m) {
      std::lock_guard guard(lock);
      if (m.type == websocket::Message::Type::close || m.type == websocket::Message::Type::error) ++ended;
      changed.notify_all();
    });
    secure.back()->setUrl(secureUrl);
    secure.back()->start();
  }
  {
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, 10s, [&] { return ended >= 2; }));
  }
  for (auto& socket : secure) socket->stop(1000, "done");
  EXPECT_EQ(websocket::detail::caBundleLoads(), 1);
}

// The local service tells every client of a hangout that starts or ends on
// the public feed, which the service keeps subscribed.
TEST(LiveHangoutNews, NewAndClosedHangoutsReachClientsOnThePublicFeed) {
  localservice::LocalService local;
  testing::UiQueue ui;
  Executor executor{ui.poster(), 1};
  testing::FakeSession session;
  std::vector<Event> heard;
  ConnectionState state = ConnectionState::disconnected;
  auto service = std::make_unique<RealtimeService>(executor, session, local.realtime.url(), "0.4.10");
  auto events = service->events.connect([&](Event const& e) {
    if (e.type.rfind("hangout.", 0) == 0) heard.push_back(e);
  });
  auto states = service->stateChanged.connect([&](ConnectionState s) { state = s; });
  session.set(State::signedIn);
  ASSERT_TRUE(ui.drainUntil([&] { return state == ConnectionState::connected; }));
  ASSERT_TRUE(RealtimeServer::waitUntil([&] {
    for (auto const& text : local.realtime.received())
      if (text.find(R"("subscribe":{"channel":"feed:public")") != std::string::npos) return true;
    return false;
  }));

  auto const made = json::parse(local.hangouts->create("u-ann", {{"title", "News"}}).body)["data"]["id"];
  ASSERT_TRUE(ui.drainUntil([&] { return heard.size() == 1; }));
  EXPECT_EQ(heard[0].type, "hangout.new");
  EXPECT_EQ(heard[0].data["hangout_id"], made);
  local.hangouts->close(made.get<std::string>());
  ASSERT_TRUE(ui.drainUntil([&] { return heard.size() == 2; }));
  EXPECT_EQ(heard[1].type, "hangout.closed");
  EXPECT_EQ(heard[1].data["hangout_id"], made);
  service.reset();
  ui.drain();
}

}  // namespace
}  // namespace talvoro::realtime
