// A room host the test plays, on scripted sockets, for the network link: each
// socket the link makes is one connection with a thread of its own, as a
// network socket has, and the host answers joins as the test set it to. And
// a time for the link that moves on by itself whenever the link waits and the
// host has nothing left to say, so tests see minutes pass without sleeping.
#pragma once

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/liveroom/transport.h"
#include "platform/websocket/websocket.h"

namespace talvoro::liveroom::testing {

class ScriptedHost {
 public:
  using json = nlohmann::json;

  // One connection: its thread delivers what the host says, in order, and
  // ends it with exactly one close or error.
  struct Connection {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> work;
    bool busy = false;
    bool stopping = false;
    bool ended = false;  // the close or error was delivered
    websocket::WebSocket::Callback callback;
    std::thread thread;

    void post(std::function<void()> step) {
      std::lock_guard guard(lock);
      work.push_back(std::move(step));
      changed.notify_all();
    }
    void deliver(websocket::Message const& message) {
      {
        std::lock_guard guard(lock);
        if (ended) return;
        ended = message.type == websocket::Message::Type::close || message.type == websocket::Message::Type::error;
      }
      callback(message);
    }
    void run() {
      std::unique_lock guard(lock);
      for (;;) {
        changed.wait(guard, [&] { return stopping || !work.empty(); });
        if (work.empty()) return;
        auto step = std::move(work.front());
        work.pop_front();
        busy = true;
        guard.unlock();
        step();
        guard.lock();
        busy = false;
        changed.notify_all();
      }
    }
    bool idle() {
      std::lock_guard guard(lock);
      return work.empty() && !busy;
    }
  };

  struct State {
    std::mutex lock;
    std::vector<std::weak_ptr<Connection>> connections;
    std::weak_ptr<Connection> newest;  // the newest that joined
    int starts = 0;
    int dropsLeft = 0;  // connections dropped right after their join; -1: every one
    json joined = {{"type", "joined"}, {"self", {{"identity", "me"}, {"name", "Me"}}}, {"participants", json::array()}};
    std::vector<std::string> received;  // text messages from the link
    bool holding = false;  // joins wait for releaseJoins
    std::vector<std::pair<std::weak_ptr<Connection>, json>> held;  // and their answers
  };

  class Socket final : public websocket::WebSocket {
   public:
    explicit Socket(std::shared_ptr<State> state) : state(std::move(state)) {}
    ~Socket() override { stop(1000, "gone"); }

    void setCallback(Callback value) override { callback = std::move(value); }
    void setUrl(std::string) override {}
    void setHeaders(websocket::Headers) override {}
    void setMaxMessageSize(std::size_t) override {}
    void start() override {
      connection = std::make_shared<Connection>();
      connection->callback = callback;
      connection->thread = std::thread([c = connection.get()] { c->run(); });
      {
        std::lock_guard guard(state->lock);
        ++state->starts;
        state->connections.push_back(connection);
      }
      connection->post([c = connection.get()] { c->deliver({websocket::Message::Type::open, {}, 0, {}}); });
    }
    void stop(int code, std::string const& reason) override {
      if (!connection) return;
      connection->post([c = connection.get(), code, reason] {
        c->deliver({websocket::Message::Type::close, {}, code, reason});
      });
      {
        std::lock_guard guard(connection->lock);
        connection->stopping = true;
        connection->changed.notify_all();
      }
      connection->thread.join();
      connection.reset();
    }
    void close(int code, std::string const& reason) override {
      if (connection)
        connection->post([c = connection.get(), code, reason] {
          c->deliver({websocket::Message::Type::close, {}, code, reason});
        });
    }
    void send(std::string const& text) override {
      if (!connection) return;
      connection->post([state = state, weak = std::weak_ptr<Connection>(connection), text] {
        if (auto c = weak.lock()) answer(*state, c, text);
      });
    }
    void sendBinary(std::string const&) override {}

   private:
    // The host's side of a text from the link, on the connection's thread.
    static void answer(State& state, std::shared_ptr<Connection> const& connection, std::string const& text) {
      auto const message = json::parse(text, nullptr, false);
      bool drop = false;
      json reply;
      {
        std::lock_guard guard(state.lock);
        state.received.push_back(text);
        if (!message.is_object() || message.value("type", "") != "join") return;
        reply = state.joined;
        if (state.holding) {
          state.held.emplace_back(connection, reply);
          return;
        }
        if (state.dropsLeft != 0) {
          drop = true;
          if (state.dropsLeft > 0) --state.dropsLeft;
        } else {
          state.newest = connection;
        }
      }
      connection->deliver({websocket::Message::Type::text, reply.dump(), 0, {}});
      if (drop) connection->deliver({websocket::Message::Type::error, {}, 1006, "dropped"});
    }

    std::shared_ptr<State> state;
    Callback callback;
    std::shared_ptr<Connection> connection;
  };

  std::function<std::unique_ptr<websocket::WebSocket>()> sockets() {
    return [state = state] { return std::make_unique<Socket>(state); };
  }

  // What a join is answered with (a "joined" or "refused" message).
  void answerJoinsWith(json answer) {
    std::lock_guard guard(state->lock);
    state->joined = std::move(answer);
  }
  // Joins are answered only once releaseJoins is called, as by a host far
  // away.
  void holdJoins() {
    std::lock_guard guard(state->lock);
    state->holding = true;
  }
  void releaseJoins() {
    std::vector<std::pair<std::weak_ptr<Connection>, json>> held;
    {
      std::lock_guard guard(state->lock);
      state->holding = false;
      held = std::exchange(state->held, {});
    }
    for (auto& [weak, reply] : held)
      if (auto c = weak.lock()) {
        {
          std::lock_guard guard(state->lock);
          state->newest = c;
        }
        c->post([c = c.get(), text = reply.dump()] { c->deliver({websocket::Message::Type::text, text, 0, {}}); });
      }
  }
  // The next `count` connections are dropped right after their join; -1:
  // every one from now on.
  void dropAfterJoin(int count) {
    std::lock_guard guard(state->lock);
    state->dropsLeft = count;
  }
  // Sends to the newest connection that joined and was not dropped.
  void send(std::string text) {
    post([text = std::move(text)](Connection& c) { c.deliver({websocket::Message::Type::text, text, 0, {}}); });
  }
  void sendBinary(std::string bytes) {
    post([bytes = std::move(bytes)](Connection& c) { c.deliver({websocket::Message::Type::binary, bytes, 0, {}}); });
  }
  // Cuts that connection without a word; returns before the link hears it.
  void drop() {
    post([](Connection& c) { c.deliver({websocket::Message::Type::error, {}, 1006, "dropped"}); });
  }

  int starts() const {
    std::lock_guard guard(state->lock);
    return state->starts;
  }
  std::vector<std::string> received() const {
    std::lock_guard guard(state->lock);
    return state->received;
  }
  // True when no connection has anything left to deliver.
  bool idle() const {
    std::vector<std::shared_ptr<Connection>> live;
    {
      std::lock_guard guard(state->lock);
      for (auto const& weak : state->connections)
        if (auto c = weak.lock()) live.push_back(std::move(c));
    }
    for (auto const& c : live)
      if (!c->idle()) return false;
    return true;
  }

 private:
  void post(std::function<void(Connection&)> step) {
    std::shared_ptr<Connection> target;
    {
      std::lock_guard guard(state->lock);
      target = state->newest.lock();
    }
    if (target) target->post([c = target.get(), step = std::move(step)] { step(*c); });
  }

  std::shared_ptr<State> state = std::make_shared<State>();
};

// The link's time: a wait ends at its deadline at once when the host is
// idle, up to a horizon; a wait past the horizon stays until woken, and the
// link is then at rest.
class VirtualTime {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  VirtualTime(ScriptedHost& host, std::chrono::milliseconds span) : host(host), horizon(start + span) {}

  // The host's sockets on this time; jitter draws 0, the shortest pauses.
  detail::NetworkOptions options() {
    detail::NetworkOptions options;
    options.socket = host.sockets();
    options.now = [this] { return now(); };
    options.waitUntil = [this](std::unique_lock<std::mutex>& held, std::condition_variable& wake, TimePoint deadline,
                               std::function<bool()> const& woken) { waitUntil(held, wake, deadline, woken); };
    options.draw = [] { return 0.0; };
    return options;
  }

  TimePoint now() const {
    std::lock_guard guard(lock);
    return current;
  }
  std::chrono::milliseconds elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now() - start);
  }
  void advance(std::chrono::milliseconds by) {
    std::lock_guard guard(lock);
    current += by;
  }
  // Lets the time run on by itself `by` further.
  void extend(std::chrono::milliseconds by) {
    std::lock_guard guard(lock);
    horizon += by;
  }

  // Waits, for real and at most `limit`, until every wait of the link lies
  // past the horizon with the host idle, and each has looked at the link
  // again since: a wait marked at rest may not have seen a change yet. A
  // wait that began meanwhile is marked afresh.
  bool rests(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto const until = std::chrono::steady_clock::now() + limit;
    std::map<std::uint64_t, std::uint64_t> marks;  // looks, by waiter
    while (std::chrono::steady_clock::now() < until) {
      bool const quiet = host.idle();
      {
        std::lock_guard guard(lock);
        bool const still = quiet && !waiters.empty() &&
                           std::all_of(waiters.begin(), waiters.end(), [](Waiter const* w) { return w->resting; });
        if (!still) {
          marks.clear();
        } else if (marks.empty() || std::any_of(waiters.begin(), waiters.end(),
                                                [&](Waiter const* w) { return !marks.count(w->id); })) {
          marks.clear();
          for (auto const* w : waiters) marks[w->id] = w->looks;
        } else if (std::all_of(waiters.begin(), waiters.end(),
                               [&](Waiter const* w) { return w->looks >= marks[w->id] + 2; })) {
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

 private:
  struct Waiter {
    std::uint64_t id = 0;
    bool resting = false;
    std::uint64_t looks = 0;
  };

  void waitUntil(std::unique_lock<std::mutex>& held, std::condition_variable& wake, TimePoint deadline,
                 std::function<bool()> const& woken) {
    Waiter me;
    {
      std::lock_guard guard(lock);
      me.id = ++waits;
      waiters.push_back(&me);
    }
    for (;;) {
      {
        std::lock_guard guard(lock);
        ++me.looks;
      }
      if (woken()) break;
      bool const quiet = host.idle();
      {
        std::lock_guard guard(lock);
        if (quiet && deadline <= horizon) {
          current = std::max(current, deadline);
          break;
        }
        me.resting = quiet;
      }
      wake.wait_for(held, std::chrono::milliseconds(1));
    }
    std::lock_guard guard(lock);
    waiters.erase(std::find(waiters.begin(), waiters.end(), &me));
  }

  ScriptedHost& host;
  mutable std::mutex lock;
  TimePoint const start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  TimePoint current = start;
  TimePoint horizon;
  std::vector<Waiter*> waiters;
  std::uint64_t waits = 0;  // ever begun, for their ids
};

}  // namespace talvoro::liveroom::testing
