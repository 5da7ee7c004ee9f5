// The games engine against the local service's games host: players signed
// in by the e-mailed code, each with an API client and a realtime
// connection, answers run on a queue in place of the GUI thread, and a
// clock the test moves.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/api_client.h"
#include "base/executor.h"
#include "platform/http/http.h"
#include "realtime/realtime_service.h"
#include "sdk/endpoints.h"
#include "tests/support/fake_session.h"
#include "tests/support/manual_time.h"
#include "tests/support/ui_queue.h"
#include "tools/localservice/local_service.h"

namespace talvoro::testing {

struct Player {
  Player(Executor& executor, localservice::LocalService& service, std::string const& email, bool realtimeUp)
      : api(executor, session, api::ApiConfig{service.api.url(), "key", "desktop/0.4.10 (linux)"}),
        realtime(executor, session, realtimeUp ? service.realtime.url() : "ws://127.0.0.1:9/connection/websocket",
                 "0.4.10") {
    session.token = signIn(service, email);
    session.failure.reset();
    session.set(auth::AuthState::signedIn);
    auto const identity = service.auth.identify(session.token);
    if (identity) id = identity->id;
  }

  static std::string signIn(localservice::LocalService& service, std::string const& email) {
    auto post = [&](std::string const& path, nlohmann::json body) {
      http::Request request;
      request.method = "POST";
      request.url = service.auth.url() + path;
      request.body = body.dump();
      request.headers = {{"Content-Type", "application/json"}};
      request.timeout = std::chrono::seconds(10);
      return nlohmann::json::parse(http::defaultClient().perform(request).body, nullptr, false);
    };
    post("/auth/v1/otp", {{"email", email}});
    auto const link = service.auth.lastLink();
    if (!link) return {};
    auto const answer = post("/auth/v1/verify", {{"type", "email"}, {"email", email}, {"token", link->emailCode}});
    return answer.is_object() ? answer.value("access_token", "") : "";
  }

  // A blocking request as this player, from the test's thread.
  nlohmann::json perform(sdk::Request const& request) {
    auto answer = api.perform(request, session.token);
    return answer.ok() ? answer.value() : nlohmann::json{{"error", answer.error().message}};
  }
  // An endpoint's call as this player, read as its record; a failure fails the test.
  template <typename Answer>
  Answer read(sdk::Call<Answer> const& call) {
    auto answer = api.perform(call, session.token);
    EXPECT_TRUE(answer.ok()) << (answer.ok() ? std::string() : answer.error().message);
    return answer.ok() ? std::move(answer).value() : Answer{};
  }
  nlohmann::json actAt(std::string const& tableId, nlohmann::json action, std::int64_t basedOn) {
    static int n = 0;
    return perform(sdk::endpoints::Games::actAtGameTable(
        sdk::TableId{tableId}, nlohmann::json{{"client_id", "test-" + std::to_string(++n)}, {"based_on_seq", basedOn}, {"action", action}}));
  }

  FakeSession session{auth::AuthState::signedOut, std::nullopt};
  api::ApiClient api;
  realtime::RealtimeService realtime;
  std::string id;
};

class GameHostTest : public ::testing::Test {
 protected:
  using Clock = std::chrono::steady_clock;

  GameHostTest() { service.games->botDelay(std::chrono::milliseconds(0)); }
  ~GameHostTest() override {
    players.clear();
    queue.drain();
  }

  Player& player(std::string const& email, bool realtimeUp = true) {
    players.push_back(std::make_unique<Player>(executor, service, email, realtimeUp));
    return *players.back();
  }

  // The clock the sessions read; it moves only when a test moves it.
  TimeSource& clock() { return time; }

  bool until(std::function<bool()> const& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return queue.drainUntil(done, limit);
  }
  void settle(std::chrono::milliseconds span = std::chrono::milliseconds(150)) {
    queue.drainUntil([] { return false; }, span);
  }
  // Every request the player's client sent so far has been answered and its
  // answer taken in or dropped: the one worker sends requests in order and
  // the queue hands answers over in order, so one sent now comes back last.
  // What a test asserts did not happen has then had every chance to.
  void answered(Player& who) {
    bool back = false;
    who.api.call(sdk::endpoints::Games::games({.renderer = 1}), CancelToken(),
                 [&](Result<sdk::models::GameCatalogResponse>) { back = true; });
    ASSERT_TRUE(until([&] { return back; }));
  }

  // The requests to a path, with their query and body.
  std::vector<localservice::RecordedRequest> requestsTo(std::string const& method, std::string const& path) const {
    std::vector<localservice::RecordedRequest> found;
    for (auto const& request : service.api.requests())
      if (request.method == method && request.path == path) found.push_back(request);
    return found;
  }

  // Whether the realtime server saw a subscription of the channel.
  bool subscribed(std::string const& channel) const {
    for (auto const& frame : service.realtime.received())
      if (frame.find("\"subscribe\"") != std::string::npos && frame.find(channel) != std::string::npos) return true;
    return false;
  }

  localservice::LocalService service;
  UiQueue queue;
  // One worker, so that requests are sent in the order they were made.
  Executor executor{queue.poster(), 1};
  ManualTime time;
  std::vector<std::unique_ptr<Player>> players;
};

}  // namespace talvoro::testing
