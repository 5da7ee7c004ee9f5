// What a person trying the program meets after signing in for the first
// time: a few seconds later one new notification and one new message arrive
// on their own realtime channel, and the unread counts grow by one each, so
// the sounds play and the counts move. A minute after sign-in a demo person
// asks to join the user's approval bubble. Nothing more comes from here.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace talvoro::localservice {

class LocalService;
struct SummaryCounts;

class PeopleDemo {
 public:
  using Publish = std::function<void(std::string const& userId, nlohmann::json const& event)>;
  using SetSummary = std::function<void(SummaryCounts const&)>;
  // Files a notification (an API record) in the user's list; the store
  // announces it on the user's channel.
  using Notify = std::function<void(std::string const& userId, nlohmann::json notification)>;
  // Files the demo join request; its notification, or null.
  using AskToJoin = std::function<nlohmann::json(std::string const& userId)>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `base`: the counts /summary answers before the demo events. With a
  // `clock`, nothing runs by itself: the owner moves it and calls step().
  PeopleDemo(Publish publish, Notify notify, SetSummary setSummary, SummaryCounts const& base,
             std::chrono::milliseconds delay = std::chrono::seconds(4), Clock clock = {});
  // Stops a countdown still running; nothing is sent after this.
  ~PeopleDemo();
  PeopleDemo(PeopleDemo const&) = delete;
  PeopleDemo& operator=(PeopleDemo const&) = delete;

  // Wires the demo into the service: the first user the API sees starts it.
  static std::unique_ptr<PeopleDemo> attach(LocalService& service,
                                            std::chrono::milliseconds delay = std::chrono::seconds(4),
                                            std::chrono::milliseconds joinDelay = std::chrono::minutes(1),
                                            Clock clock = {});

  // A user was seen for the first time; only the first one starts the
  // countdown. Any thread.
  void userSeen(std::string const& userId);
  // Sends what is due by the clock's time. One thread at a time.
  void step();

 private:
  struct Core;
  std::shared_ptr<Core> core;
};

}  // namespace talvoro::localservice
