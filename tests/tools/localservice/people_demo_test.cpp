#include "tools/localservice/people_demo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/http/http.h"
#include "tests/tools/localservice/sign_in_by_code.h"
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

std::unique_ptr<PeopleDemo> demoInto(Seen& seen, std::chrono::milliseconds delay, PeopleDemo::Clock clock = {}) {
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
      base, delay, std::move(clock));
}

TEST(PeopleDemo, TheFirstUserSeenGetsOneNotificationAndOneMessage) {
  Seen seen;
  auto const start = std::chrono::steady_clock::now();
  std::chrono::seconds elapsed{0};
  auto demo = demoInto(seen, 4s, [&] { return start + elapsed; });
  demo->userSeen("u1");
  elapsed += 4s;
  demo->step();
  ASSERT_EQ(seen.events(), 1u);
  demo->userSeen("u2");
  elapsed += 1h;
  demo->step();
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
  auto const start = std::chrono::steady_clock::now();
  std::atomic<std::int64_t> elapsed{0};  // seconds
  auto demo = PeopleDemo::attach(service, 0ms, 1min, [&] { return start + std::chrono::seconds(elapsed.load()); });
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
  elapsed += 3600;
  demo->step();
  EXPECT_EQ(summary("")["data"]["unread_notifications"], 2) << "started without a signed-in user";
  summary("at");
  demo->step();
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

// The whole demo world as main() runs it, over half an hour of a clock the
// test moves a second at a time: after the first sign-in a few things
// arrive, each in a second of its own, and then the demo people only
// answer what the user writes to them.
class CalmDemoTest : public ::testing::Test {
 protected:
  CalmDemoTest()
      : service([this] {
          LocalService::Options options;
          options.people = true;
          options.demoClock = [this] { return start + std::chrono::seconds(elapsed.load()); };
          return options;
        }()) {
    service.world().publisher([this](std::string const& userId, json const& event) {
      std::lock_guard guard(lock);
      heard.push_back({elapsed.load(), userId, event});
    });
    demo = PeopleDemo::attach(service, 4s, 1min, [this] { return start + std::chrono::seconds(elapsed.load()); });
    token = testing::signInByCode(service, "new@example.com");
    call("GET", "/summary");  // the first signed-in request
    me = userOfToken();
  }
  ~CalmDemoTest() override { demo.reset(); }

  json call(std::string const& method, std::string const& target, json const& body = nullptr) {
    http::Request request;
    request.method = method;
    request.url = service.api.url() + target;
    request.timeout = 10s;
    request.headers.add("Authorization", "Bearer " + token);
    if (!body.is_null()) {
      request.headers.add("Content-Type", "application/json");
      request.body = body.dump();
    }
    return json::parse(http::defaultClient().perform(request).body, nullptr, false);
  }
  std::string userOfToken() {
    RecordedRequest request;
    request.headers = {{"Authorization", "Bearer " + token}};
    return service.world().caller(request).value_or("");
  }
  // Moves the clock on a second at a time up to `second` after sign-in.
  void until(int second) {
    while (elapsed.load() < second) {
      ++elapsed;
      service.stepDemo();
      demo->step();
    }
  }
  std::int64_t directWith(std::string const& who) { return *service.conversations->directWith(me, who); }
  std::int64_t groupNamed(std::string const& name) {
    auto const list = call("GET", "/conversations?limit=50");
    for (auto const& item : list["data"]["items"])
      if (item.value("title", "") == name) return item["id"];
    return 0;
  }

  // What reached the user that the program speaks or counts, with the second
  // it came in: a message from someone else, a notification, an invitation.
  struct Heard {
    int second;
    std::string userId;
    json event;
  };
  std::vector<std::pair<int, std::string>> told(int from = 0) {
    std::lock_guard guard(lock);
    std::vector<std::pair<int, std::string>> out;
    for (auto const& h : heard) {
      if (h.userId != me || h.second < from) continue;
      std::string const type = h.event.value("type", "");
      if (type == "message.new" && h.event.value("delta", 0) < 1) continue;
      if (type == "message.new" || type == "notification.new" || type == "conversation.invitations")
        out.emplace_back(h.second, type == "message.new" ? h.event["message"]["content"].value("text", "(voice)") : type);
    }
    return out;
  }

  std::chrono::steady_clock::time_point const start = std::chrono::steady_clock::time_point{} + 1h;
  std::atomic<int> elapsed{0};
  // Declared before the service, whose threads publish until it stops.
  std::mutex lock;
  std::vector<Heard> heard;
  LocalService service;
  std::unique_ptr<PeopleDemo> demo;
  std::string token, me;
};

TEST_F(CalmDemoTest, AFewThingsArriveAfterTheFirstSignInThenNothingUnasked) {
  until(120);
  auto const opening = told();
  EXPECT_EQ(opening, (std::vector<std::pair<int, std::string>>{
                         {4, "notification.new"},
                         {4, "Are you around? I have news"},
                         {45, "Morning! Did you hear the new episode?"},
                         {60, "notification.new"},
                         {75, "conversation.invitations"},
                         {90, "I recorded a bit of the river walk, listen later"},
                     }));
  auto const unread = call("GET", "/summary")["data"]["unread_messages"];

  // Half an hour more: the demo people say nothing unasked, and the
  // Messages count stays.
  until(120 + 30 * 60);
  EXPECT_EQ(told(121), (std::vector<std::pair<int, std::string>>{}));
  EXPECT_EQ(call("GET", "/summary")["data"]["unread_messages"], unread);
}

TEST_F(CalmDemoTest, TheDemoPeopleAnswerWhatTheUserWritesToThem) {
  until(120);
  auto const ana = std::to_string(directWith("c-ana"));
  auto const club = std::to_string(groupNamed("Book club"));
  ASSERT_NE(club, "0");
  ASSERT_EQ(call("POST", "/conversations/" + ana + "/messages", {{"text_content", "Hi Ana"}})
                .value("success", false),
            true);
  until(200);
  ASSERT_EQ(call("POST", "/conversations/" + club + "/messages", {{"text_content", "Hello all"}})
                .value("success", false),
            true);
  until(200 + 30 * 60);
  auto const answers = told(121);
  ASSERT_EQ(answers.size(), 2u) << "one answer to each message, and nothing else";
  EXPECT_EQ(answers[0].first, 123);
  EXPECT_EQ(answers[1].first, 203);
}

}  // namespace
}  // namespace talvoro::localservice
