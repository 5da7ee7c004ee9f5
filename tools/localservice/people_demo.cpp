/*
 * Gives one new user a scripted welcome: a follower notification and a chat message first, a join
 * request later, both timed from the moment that user was first seen. A shared core keeps the
 * schedule; its step() sends what is due and says when to come back. A worker thread loops over
 * step(), or the owner calls it when a clock is supplied. Everything leaves through callbacks,
 * which attach() binds to the service before it registers the new-user hook, because that hook can
 * start the countdown.
 */
#include "tools/localservice/people_demo.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "realtime/event_types.h"
#include "tools/localservice/local_service.h"
#include "tools/localservice/people.h"
#include "tools/localservice/routes_window.h"

namespace talvoro::localservice {

using nlohmann::json;

// `lock` guards started, stopping, userId and seenAt. The callbacks and delays have no guard: they
// must be set before the first start() and stay unchanged after it.
struct PeopleDemo::Core {
  Publish publish;
  Notify notify;
  SetSummary setSummary;
  SummaryCounts counts;
  std::chrono::milliseconds delay;
  AskToJoin askToJoin;
  std::chrono::milliseconds joinDelay{0};
  Clock clock;  // empty: the steady clock, and a thread of its own
  std::mutex lock;
  std::condition_variable wake;
  bool started = false;
  bool stopping = false;
  std::string userId;  // the first user seen, once started
  std::chrono::steady_clock::time_point seenAt;
  std::thread worker;
  // What step() has sent, in order; only step() touches these.
  enum class Sent { nothing, message, joinRequest } sent = Sent::nothing;
  SummaryCounts grown;

  std::chrono::steady_clock::time_point now() const { return clock ? clock() : std::chrono::steady_clock::now(); }

  // The worker is created under the lock and only while `stopping` is unset, so no thread can
  // appear once stop() has raised the flag and gone on to join.
  void start(std::string const& user) {
    std::lock_guard guard(lock);
    if (started || stopping) return;
    started = true;
    userId = user;
    seenAt = now();
    if (!clock) worker = std::thread([this] { run(); });
  }

  // Raising the flag under the lock keeps the worker from missing the wake between its test and
  // its sleep. The lock is released before the join, since the worker needs it to leave its wait.
  void stop() {
    {
      std::lock_guard guard(lock);
      stopping = true;
    }
    wake.notify_all();
    if (worker.joinable()) worker.join();
  }

  void run() {
    while (auto const next = step()) {
      std::unique_lock guard(lock);
      // True means stop() was called; false means the time came, and the loop runs step() again.
      if (wake.wait_until(guard, *next, [this] { return stopping; })) return;
    }
  }

  // Sends what is due; returns when the next thing is, none when all went.
  std::optional<std::chrono::steady_clock::time_point> step() {
    std::string user;
    std::chrono::steady_clock::time_point seen;
    {
      // Copies the user and the time out, so the callbacks below run without the lock.
      std::lock_guard guard(lock);
      if (!started || stopping) return std::nullopt;
      user = userId;
      seen = seenAt;
    }
    auto const at = now();
    if (sent == Sent::nothing) {
      if (at < seen + delay) return seen + delay;
      sendOpening(user);
      sent = Sent::message;
    }
    if (sent == Sent::message && askToJoin) {
      // The join request never goes ahead of the message. With delays of 4 s and 60 s it is due at
      // 60 s; with a join delay of 0 it is due at 4 s, in the same step as the message.
      auto const due = seen + std::max(delay, joinDelay);
      if (at < due) return due;
      askJoin(user);
      sent = Sent::joinRequest;
    }
    return std::nullopt;
  }

  void sendOpening(std::string const& user) {
    grown = counts;
    ++grown.unreadNotifications;
    ++grown.unreadMessages;
    // The counts first, so the refresh the events cause finds them grown.
    setSummary(grown);
    notify(user, json{{"type", "new_follower"},
                      {"actors", json::array({json{{"id", kDemoFollowerId},
                                                   {"username", "sam"},
                                                   {"full_name", "Sam Rivera"},
                                                   {"created_at", demoDate("2026-10-01T09:00:00Z")}}})},
                      {"target", {{"type", "profile"}, {"id", kDemoFollowerId}}},
                      {"target_entities", json::object()},
                      {"updated_at", isoTime()}});
    publish(user, json{{"type", realtime::events::messageNew}, {"delta", 1}, {"conversation_id", 1}});
  }

  // A null answer sends nothing and leaves the counts alone. step() still marks the request as
  // sent, so it isn't tried again.
  void askJoin(std::string const& user) {
    json notification = askToJoin(user);
    if (notification.is_null()) return;
    ++grown.unreadNotifications;
    setSummary(grown);
    notify(user, std::move(notification));
  }
};

PeopleDemo::PeopleDemo(Publish publish, Notify notify, SetSummary setSummary, SummaryCounts const& base,
                       std::chrono::milliseconds delay, Clock clock)
    : core(std::make_shared<Core>()) {
  core->publish = std::move(publish);
  core->notify = std::move(notify);
  core->setSummary = std::move(setSummary);
  core->counts = base;
  core->delay = delay;
  core->clock = std::move(clock);
}

PeopleDemo::~PeopleDemo() { core->stop(); }

void PeopleDemo::userSeen(std::string const& userId) { core->start(userId); }

void PeopleDemo::step() { core->step(); }

std::unique_ptr<PeopleDemo> PeopleDemo::attach(LocalService& service, std::chrono::milliseconds delay,
                                               std::chrono::milliseconds joinDelay, Clock clock) {
  World& world = service.world();
  // The demo message is a real one: Ana writes in the user's conversation
  // with her, whose event and count follow from it.
  auto demo = std::make_unique<PeopleDemo>(
      [&world, talks = service.conversations.get()](std::string const& userId, json const& event) {
        // With conversations present, the event only triggers the post, and its own fields go
        // unused. If the user has no conversation with Ana, nothing is posted.
        if (talks && event.value("type", "") == realtime::events::messageNew) {
          if (auto const id = talks->directWith(userId, "c-ana"))
            talks->post(*id, "c-ana", {{"type", "text"}, {"text", "Are you around? I have news"}});
          return;
        }
        world.publish(userId, event);
      },
      [store = service.notifications](std::string const& userId, json notification) mutable {
        store.add(userId, std::move(notification));
      },
      [&api = service.api](SummaryCounts const& counts) { api.setSummary(counts); }, peopleSummary(),
      delay, std::move(clock));
  demo->core->joinDelay = joinDelay;
  demo->core->askToJoin = [bubbles = std::weak_ptr<BubbleRoutes>(service.bubbleRoutes)](std::string const& userId) {
    auto const held = bubbles.lock();
    return held ? held->demoJoinRequest(userId) : json(nullptr);
  };
  // The service may outlive the demo by a moment at exit: the hooks hold it
  // weakly.
  std::weak_ptr<Core> weak = demo->core;
  world.onNewUser([weak](std::string const& userId) {
    if (auto live = weak.lock()) live->start(userId);
  });
  return demo;
}

}  // namespace talvoro::localservice
