#include "tools/localservice/people_demo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/http/http.h"
#include "tools/localservice/local_service.h"
#include "tools/localservice/routes_window.h"

namespace talvoro::localservice {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

struct Seen {
  std::mutex lock;
  std::vector<std::pair<std::string, json>> published;
  std::vector<std::pair<std::string, json>> filed;
  std::vector<SummaryCounts> summaries;
  std::size_t events() {
    std::lock_guard guard(lock);
    return published.size();
  }
};

bool waitFor(std::function<bool()> const& done) {
  auto const until = std::chrono::steady_clock::now() + 5s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

std::unique_ptr<PeopleDemo> demoInto(Seen& seen, std::chrono::milliseconds delay) {
  SummaryCounts base;
  base.activeHangouts = 1;
  base.unreadNotifications = 2;
  base.unreadMessages = 1;
  return std::make_unique<PeopleDemo>(
      [&seen](std::string const& userId, json const& event) {
        std::lock_guard guard(seen.lock);
        seen.published.emplace_back(userId, event);
      },
      [&seen](std::string const& userId, json notification) {
        std::lock_guard guard(seen.lock);
        seen.filed.emplace_back(userId, std::move(notification));
      },
      [&seen](SummaryCounts const& counts) {
        std::lock_guard guard(seen.lock);
        seen.summaries.push_back(counts);
      },
      base, delay);
}

TEST(PeopleDemo, TheFirstUserSeenGetsOneNotificationAndOneMessage) {
  Seen seen;
  auto demo = demoInto(seen, 0ms);
  demo->userSeen("u1");
  ASSERT_TRUE(waitFor([&] { return seen.events() == 1; }));
  demo->userSeen("u2");
  std::this_thread::sleep_for(100ms);
  demo.reset();

  // The notification is filed in the user's list (which announces it); the
  // message goes out as an event.
  ASSERT_EQ(seen.filed.size(), 1u);
  EXPECT_EQ(seen.filed[0].first, "u1");
  EXPECT_EQ(seen.filed[0].second["type"], "new_follower");
  EXPECT_EQ(seen.filed[0].second["target"], (json{{"type", "profile"}, {"id", "n-sam"}}));
  ASSERT_EQ(seen.published.size(), 1u);
  EXPECT_EQ(seen.published[0].first, "u1");
  EXPECT_EQ(seen.published[0].second, (json{{"type", "message.new"}, {"delta", 1}, {"conversation_id", 1}}));
  ASSERT_EQ(seen.summaries.size(), 1u);
  EXPECT_EQ(seen.summaries[0].activeHangouts, 1);
  EXPECT_EQ(seen.summaries[0].unreadNotifications, 3);
  EXPECT_EQ(seen.summaries[0].unreadMessages, 2);
}

TEST(PeopleDemo, AServiceStoppingBeforeTheDelaySendsNothingAndDoesNotWait) {
  Seen seen;
  auto demo = demoInto(seen, std::chrono::hours(1));
  demo->userSeen("u1");
  auto const before = std::chrono::steady_clock::now();
  demo.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
  EXPECT_EQ(seen.events(), 0u);
}

// Through the local service: the first signed-in request starts it, the
// event reaches the user's own channel's publisher and /summary answers the
// grown counts.
TEST(PeopleDemo, TheServiceAnswersTheGrownCountsAfterTheFirstSignIn) {
  LocalService::Options options;
  options.people = true;
  // Declared before the service, whose demo people publish from their own
  // threads until it stops.
  std::vector<std::pair<std::string, std::string>> sent;
  std::mutex sentLock;
  LocalService service(options);
  service.world().publisher([&](std::string const& userId, json const& event) {
    std::lock_guard guard(sentLock);
    sent.emplace_back(userId, event.value("type", ""));
  });
  service.world().identify([](std::string const& token) -> std::optional<Identity> {
    if (token != "at") return std::nullopt;
    return Identity{"user-1", "ada@example.com"};
  });
  auto demo = PeopleDemo::attach(service, 0ms);
  auto summary = [&](std::string const& token) {
    http::Request request;
    request.method = "GET";
    request.url = service.api.url() + "/summary";
    request.timeout = 10s;
    if (!token.empty()) request.headers.add("Authorization", "Bearer " + token);
    return json::parse(http::defaultClient().perform(request).body, nullptr, false);
  };
  EXPECT_EQ(summary("")["data"]["unread_notifications"], 2);
  EXPECT_EQ(summary("unknown")["data"]["unread_notifications"], 2);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(summary("")["data"]["unread_notifications"], 2) << "started without a signed-in user";
  summary("at");
  // The demo's own two events; the demo game table's events come beside them.
  auto demoEvents = [&] {
    std::lock_guard guard(sentLock);
    std::vector<std::pair<std::string, std::string>> told;
    for (auto const& e : sent)
      if (e.second == "notification.new" || e.second == "message.new") told.push_back(e);
    return told;
  };
  ASSERT_TRUE(waitFor([&] { return demoEvents().size() == 2; }));
  // The message is a real one: the count is what the conversation list holds.
  {
    http::Request conversations;
    conversations.url = service.api.url() + "/conversations?limit=50";
    conversations.headers.add("Authorization", "Bearer at");
    conversations.timeout = 10s;
    auto const items = json::parse(http::defaultClient().perform(conversations).body)["data"]["items"];
    std::int64_t unread = 0;
    for (auto const& item : items) unread += item["unread_count"].get<std::int64_t>();
    EXPECT_EQ(summary("at")["data"]["unread_messages"], unread);
    EXPECT_EQ(items[0]["last_message"]["preview"], "Are you around? I have news");
  }
  EXPECT_EQ(demoEvents(), (std::vector<std::pair<std::string, std::string>>{{"user-1", "notification.new"},
                                                                           {"user-1", "message.new"}}));

  // The Notifications tab lists what the event announced, unread and first.
  http::Request list;
  list.url = service.api.url() + "/notifications?limit=30&offset=0";
  list.timeout = 10s;
  list.headers.add("Authorization", "Bearer at");
  auto const page = json::parse(http::defaultClient().perform(list).body)["data"];
  auto const& newest = page["items"][0];
  EXPECT_EQ(newest["type"], "new_follower");
  EXPECT_FALSE(newest.contains("read_at"));
  EXPECT_EQ(newest["actors"][0]["full_name"], "Sam Rivera");
  EXPECT_EQ(service.notifications.of("user-1").front()["id"], newest["id"]);
  // The signed-in user's count is their list's, the new one with it.
  EXPECT_EQ(summary("at")["data"]["unread_notifications"], page["unread_count"]);
  EXPECT_EQ(page["unread_count"], service.notifications.unread("user-1"));
}

}  // namespace
}  // namespace talvoro::localservice
