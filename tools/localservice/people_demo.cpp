#include "tools/localservice/people_demo.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "tools/localservice/local_service.h"
#include "tools/localservice/people.h"
#include "tools/localservice/routes_window.h"

namespace talvoro::localservice {

using nlohmann::json;

struct PeopleDemo::Core {
  Publish publish;
  Notify notify;
  SetSummary setSummary;
  SummaryCounts counts;
  std::chrono::milliseconds delay;
  AskToJoin askToJoin;
  std::chrono::milliseconds joinDelay{0};
  std::mutex lock;
  std::condition_variable wake;
  bool started = false;
  bool stopping = false;
  std::thread worker;

  void start(std::string const& userId) {
    std::lock_guard guard(lock);
    if (started || stopping) return;
    started = true;
    worker = std::thread([this, userId] { run(userId); });
  }

  void stop() {
    {
      std::lock_guard guard(lock);
      stopping = true;
    }
    wake.notify_all();
    if (worker.joinable()) worker.join();
  }

  void run(std::string const& userId) {
    {
      std::unique_lock guard(lock);
      if (wake.wait_for(guard, delay, [this] { return stopping; })) return;
    }
    SummaryCounts grown = counts;
    ++grown.unreadNotifications;
    ++grown.unreadMessages;
    // The counts first, so the refresh the events cause finds them grown.
    setSummary(grown);
    notify(userId, json{{"type", "new_follower"},
                        {"actors", json::array({json{{"id", kDemoFollowerId},
                                                     {"username", "sam"},
                                                     {"full_name", "Sam Rivera"},
                                                     {"created_at", "2026-10-01T09:00:00Z"}}})},
                        {"target", {{"type", "profile"}, {"id", kDemoFollowerId}}},
                        {"target_entities", json::object()},
                        {"updated_at", isoTime()}});
    publish(userId, json{{"type", "message.new"}, {"delta", 1}, {"conversation_id", 1}});
    if (!askToJoin) return;
    {
      std::unique_lock guard(lock);
      if (wake.wait_for(guard, joinDelay > delay ? joinDelay - delay : std::chrono::milliseconds(0),
                        [this] { return stopping; }))
        return;
    }
    json notification = askToJoin(userId);
    if (notification.is_null()) return;
    ++grown.unreadNotifications;
    setSummary(grown);
    notify(userId, std::move(notification));
  }
};

PeopleDemo::PeopleDemo(Publish publish, Notify notify, SetSummary setSummary, SummaryCounts const& base,
                       std::chrono::milliseconds delay)
    : core(std::make_shared<Core>()) {
  core->publish = std::move(publish);
  core->notify = std::move(notify);
  core->setSummary = std::move(setSummary);
  core->counts = base;
  core->delay = delay;
}

PeopleDemo::~PeopleDemo() { core->stop(); }

void PeopleDemo::userSeen(std::string const& userId) { core->start(userId); }

std::unique_ptr<PeopleDemo> PeopleDemo::attach(LocalService& service, std::chrono::milliseconds delay,
                                               std::chrono::milliseconds joinDelay) {
  World& world = service.world();
  // The demo message is a real one: Ana writes in the user's conversation
  // with her, whose event and count follow from it.
  auto demo = std::make_unique<PeopleDemo>(
      [&world, talks = service.conversations.get()](std::string const& userId, json const& event) {
        if (talks && event.value("type", "") == "message.new") {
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
      delay);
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
