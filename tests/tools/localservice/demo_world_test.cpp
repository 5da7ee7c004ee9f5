// The people mode's demo data as one world, walked the way the program reads
// it: every pondle any list shows plays a file the media host serves and is
// as long as that file; every count in a row matches the list it stands for
// (comments, the reactions the notifications tell of, followers and
// following, playlist sizes, unread notifications and follow requests); and
// the demo's times are relative to now.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/http.h"
#include "tests/tools/localservice/sign_in_by_code.h"
#include "tools/localservice/local_service.h"
#include "tools/localservice/people.h"
#include "tools/localservice/records.h"
#include "tools/localservice/routes_feeds.h"

namespace talvoro::localservice {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class DemoWorldTest : public ::testing::Test {
 protected:
  // `clock`: the wall clock the service dates its world by (the machine's
  // when empty).
  explicit DemoWorldTest(WallClock clock = {}) : lease(std::move(clock)), service(LocalService::Options{.people = true}) {
    token = testing::signInByCode(service, "walker@example.org");
    json const own = get("/profiles/me");
    me = own.is_object() ? own.value("id", "") : "";
  }

  http::Response send(std::string const& url, std::string const& range = {}) {
    http::Request request;
    request.method = "GET";
    request.url = url;
    request.headers.add("Authorization", "Bearer " + token);
    if (!range.empty()) request.headers.add("Range", range);
    request.timeout = 10s;
    return http::defaultClient().perform(request);
  }

  // The "data" of a successful answer; null after a failure is recorded.
  json get(std::string const& target) {
    auto const r = send(service.api.url() + target);
    EXPECT_EQ(r.status, 200) << target << ": " << r.body;
    auto const body = json::parse(r.body, nullptr, false);
    return r.status == 200 && body.is_object() ? body["data"] : json();
  }

  // Every item of a list paged by cursor ("next_cursor").
  std::vector<json> byCursor(std::string const& path, std::string const& limit = "limit=50") {
    std::vector<json> items;
    std::string cursor;
    for (int page = 0; page < 100; ++page) {
      json const data = get(path + "?" + limit + (cursor.empty() ? "" : "&cursor=" + cursor));
      if (!data.is_object()) break;
      for (auto const& item : data["items"]) items.push_back(item);
      if (!data.value("has_more", false) || !data.contains("next_cursor")) break;
      cursor = data["next_cursor"].get<std::string>();
    }
    return items;
  }

  // Every item of a list paged by offset, and the total the list gave.
  std::pair<std::vector<json>, std::int64_t> byOffset(std::string const& path, char const* extra = "") {
    std::vector<json> items;
    std::int64_t total = -1;
    for (std::int64_t offset = 0;; offset += 50) {
      json const data = get(path + "?limit=50&offset=" + std::to_string(offset) + extra);
      if (!data.is_object()) break;
      total = data.contains("pagination") ? data["pagination"].value("total_hits", std::int64_t{-1})
                                          : data.value("total", std::int64_t{-1});
      for (auto const& item : data["items"]) items.push_back(item);
      if (data["items"].empty() || static_cast<std::int64_t>(items.size()) >= total) break;
    }
    return {items, total};
  }

  // Each pondle row any list shows, with the list it came from.
  std::vector<std::pair<std::string, json>> pondleRows() {
    std::vector<std::pair<std::string, json>> rows;
    auto add = [&](std::string const& where, std::vector<json> const& items) {
      EXPECT_FALSE(items.empty()) << where << " lists nothing";
      for (auto const& item : items) rows.emplace_back(where, item);
    };
    for (char const* feed : {"/feeds/all", "/feeds/popular", "/feeds/following", "/feeds/bubbles"})
      add(feed, byCursor(feed, "limit=100"));
    std::set<std::string> authors;
    for (auto const& [where, row] : rows) authors.insert(row["author"].value("id", ""));
    authors.insert(me);
    for (auto const& author : authors) {
      auto const items = byCursor("/profiles/" + author + "/pondles", "limit=100");
      for (auto const& item : items) rows.emplace_back("/profiles/" + author + "/pondles", item);
    }
    for (char const* bubble : {"b-night", "b-garden"})
      add(std::string("/bubbles/") + bubble + "/feed", byCursor(std::string("/bubbles/") + bubble + "/feed"));
    add("/bookmarks", byOffset("/bookmarks").first);
    add("/search/pondles", byOffset("/search/pondles", "&q=part").first);
    add("/profiles/u-ann/pins", get("/profiles/u-ann/pins").value("items", json::array()));
    for (auto const& owner : {me, std::string("u-ann")}) {
      json const playlists = get("/profiles/" + owner + "/playlists");
      for (auto const& playlist : playlists["items"]) {
        std::string const id = playlist["public_id"];
        json const page = get("/playlists/" + id);
        for (auto const& item : page["items"]) rows.emplace_back("/playlists/" + id, item);
      }
    }
    for (auto const& n : byOffset("/notifications").first)
      if (n["target_entities"].contains("pondle")) rows.emplace_back("notification " + n.value("type", ""), n["target_entities"]["pondle"]);
    return rows;
  }

  WallClockLease lease;
  LocalService service;
  std::string token;
  std::string me;
};

TEST_F(DemoWorldTest, EveryPondleShownPlaysAFileAsLongAsItsRowSays) {
  ASSERT_FALSE(me.empty());
  std::map<std::string, int> lengths;  // demo file name -> seconds
  {
    std::lock_guard lock(service.world().mutex);
    for (auto const& file : service.world().demoAudio) lengths[file.name] = file.seconds;
  }
  ASSERT_GE(lengths.size(), 6u) << "several lengths and formats";
  std::set<std::string> extensions;
  for (auto const& [name, seconds] : lengths) extensions.insert(name.substr(name.rfind('.')));
  EXPECT_GE(extensions.size(), 5u);

  std::set<std::string> checked;
  std::set<std::string> played;
  for (auto const& [where, row] : pondleRows()) {
    std::string const id = row["public_id"];
    if (!checked.insert(id).second) continue;
    json const audio = get("/pondles/" + id + "/audio");
    ASSERT_TRUE(audio.is_object()) << where << " " << id;
    std::string const url = audio["signedUrl"];
    auto const bytes = send(url, "bytes=0-15");
    EXPECT_EQ(bytes.status, 206) << where << " " << id << ": " << url;
    EXPECT_EQ(bytes.body.size(), 16u) << where << " " << id;
    std::string const name = url.substr(url.rfind('/') + 1);
    played.insert(name);
    auto const file = lengths.find(name);
    ASSERT_NE(file, lengths.end()) << where << " " << id << " plays " << name;
    EXPECT_EQ(row["duration_seconds"], file->second) << where << " " << id;
  }
  EXPECT_GT(checked.size(), 80u);
  EXPECT_GE(played.size(), 6u) << "the demo pondles play files of several lengths";
}

TEST_F(DemoWorldTest, EveryCountMatchesTheListItStandsFor) {
  ASSERT_FALSE(me.empty());
  // Comments: each row's count is what its thread lists.
  std::map<std::string, std::size_t> threads;
  for (auto const& [where, row] : pondleRows()) {
    std::string const id = row["public_id"];
    if (!threads.count(id)) threads[id] = byCursor("/pondles/" + id + "/comments").size();
    EXPECT_EQ(row["comment_count"], threads[id]) << where << " " << id << " \"" << row.value("title", "") << "\"";
  }

  // The notifications tell of the user's own pondle: its reactions count
  // everyone they name, its thread holds the comment they quote.
  auto const [notices, total] = byOffset("/notifications");
  ASSERT_FALSE(notices.empty());
  std::map<std::string, std::set<std::string>> reactors;
  for (auto const& n : notices) {
    std::string const type = n["type"];
    if (type == "pondle_reaction") {
      for (auto const& actor : n["actors"]) reactors[n["target"]["id"]].insert(actor["id"].get<std::string>());
    }
    if (type == "pondle_comment") {
      json const comment = get("/comments/" + n["target"]["id"].get<std::string>());
      ASSERT_TRUE(comment.is_object()) << "the comment a notification quotes is in its thread";
      EXPECT_EQ(get("/pondles/" + comment["pondle_public_id"].get<std::string>())["author"]["id"], me);
    }
  }
  ASSERT_FALSE(reactors.empty());
  for (auto const& [pondleId, who] : reactors) {
    json const pondle = get("/pondles/" + pondleId);
    EXPECT_EQ(pondle["author"]["id"], me) << "\"reacted to your pondle\" is about the user's own";
    double counted = 0;
    for (auto const& [type, count] : pondle["reaction_counts"].items()) counted += count.get<double>();
    EXPECT_GE(counted, static_cast<double>(who.size())) << pondleId;
  }

  // Followers and following of everyone met, the user and the demo follower.
  std::set<std::string> people{me, "u-ann", "u-bo", kDemoFollowerId, "u-fan-1"};
  for (auto const& person : people) {
    json const counts = get("/follows/counts/" + person);
    auto const followers = byOffset("/profiles/" + person + "/followers");
    auto const following = byOffset("/profiles/" + person + "/following");
    EXPECT_EQ(counts["follower_count"], followers.first.size()) << person;
    EXPECT_EQ(followers.second, static_cast<std::int64_t>(followers.first.size())) << person;
    EXPECT_EQ(counts["following_count"], following.first.size()) << person;
    EXPECT_EQ(following.second, static_cast<std::int64_t>(following.first.size())) << person;
  }
  bool samFollows = false;
  for (auto const& follower : byOffset("/profiles/" + me + "/followers").first)
    samFollows = samFollows || follower["id"] == kDemoFollowerId;
  EXPECT_TRUE(samFollows) << "the new follower the notifications name follows the user";

  // Playlists: each size is what the playlist lists.
  for (auto const& owner : {me, std::string("u-ann")}) {
    json const playlists = get("/profiles/" + owner + "/playlists");
    for (auto const& playlist : playlists["items"]) {
      json const shown = get("/playlists/" + playlist["public_id"].get<std::string>());
      EXPECT_EQ(playlist["item_count"], shown["items"].size()) << playlist["name"];
      EXPECT_EQ(shown["playlist"]["item_count"], shown["items"].size()) << playlist["name"];
    }
  }

  // The window's counts are the lists' own.
  std::int64_t unread = 0;
  for (auto const& n : notices) unread += n.contains("read_at") ? 0 : 1;
  EXPECT_EQ(total, static_cast<std::int64_t>(notices.size()));
  EXPECT_EQ(get("/notifications?limit=1&offset=0")["unread_count"], unread);
  auto const requests = byOffset("/follows/requests");
  EXPECT_EQ(requests.second, static_cast<std::int64_t>(requests.first.size()));
  json const summary = get("/summary");
  EXPECT_EQ(summary["unread_notifications"], unread);
  EXPECT_EQ(summary["pending_follow_requests"], requests.first.size());
}

TEST_F(DemoWorldTest, TheDemoTimesAreRelativeToNow) {
  ASSERT_FALSE(me.empty());
  auto const now = std::chrono::system_clock::now();
  std::string const soon = isoTime(now + 1min);
  std::string const hourAgo = isoTime(now - 1h);
  std::string const weekAgo = isoTime(now - 24h * 7);

  // The newest notification came minutes ago, at any hour; none is older than a week.
  auto const notices = byOffset("/notifications").first;
  ASSERT_FALSE(notices.empty());
  std::string newest;
  for (auto const& n : notices) {
    std::string const when = n["updated_at"];
    EXPECT_LE(when, soon) << n["type"];
    EXPECT_GE(when, weekAgo) << n["type"];
    newest = std::max(newest, when);
    if (n.contains("read_at")) {
      EXPECT_LE(n["read_at"].get<std::string>(), soon);
    }
  }
  EXPECT_GE(newest, hourAgo);

  // Follow requests, pondles and their comments: never ahead of now, and the
  // newest of each within the last hour or two.
  auto const requests = byOffset("/follows/requests").first;
  ASSERT_FALSE(requests.empty());
  EXPECT_GE(requests.front()["requested_at"].get<std::string>(), hourAgo);
  for (auto const& r : requests) EXPECT_LE(r["requested_at"].get<std::string>(), soon);

  auto const latest = byCursor("/feeds/all", "limit=100");
  ASSERT_FALSE(latest.empty());
  EXPECT_GE(latest.front()["created_at"].get<std::string>(), hourAgo);
  for (auto const& pondle : latest) {
    EXPECT_LE(pondle["created_at"].get<std::string>(), soon) << pondle["public_id"];
    for (auto const& comment : byCursor("/pondles/" + pondle["public_id"].get<std::string>() + "/comments")) {
      EXPECT_LE(comment["created_at"].get<std::string>(), soon) << comment["public_id"];
      EXPECT_GE(comment["created_at"].get<std::string>(), pondle["created_at"].get<std::string>())
          << comment["public_id"] << " is older than its pondle " << pondle["public_id"];
    }
  }
}

// Every moment a record of the demo world carries ("…_at"), wherever it lies
// in the answer.
void collectMoments(json const& value, std::string const& key, std::vector<std::pair<std::string, std::string>>& out) {
  if (value.is_object()) {
    for (auto const& [name, inner] : value.items()) collectMoments(inner, name, out);
  } else if (value.is_array()) {
    for (auto const& inner : value) collectMoments(inner, key, out);
  } else if (value.is_string() && key.size() > 3 && key.ends_with("_at")) {
    out.emplace_back(key, value.get<std::string>());
  }
}

// The demo is dated from the moment the service starts: on any day, the
// person who signs in joined as long ago as the demo says, and nothing the
// world shows is older than its oldest record or stands in the future. A
// date left fixed in the demo reads as ten years old by the last row.
class DemoWorldOnAnyDay : public DemoWorldTest, public ::testing::WithParamInterface<int> {
 protected:
  DemoWorldOnAnyDay() : DemoWorldTest([] { return start(); }) {}
  static std::chrono::system_clock::time_point start() {
    return std::chrono::system_clock::time_point(kDemoWrittenAt) + std::chrono::days(GetParam());
  }
  void SetUp() override { ASSERT_FALSE(me.empty()); }
};

TEST_P(DemoWorldOnAnyDay, EveryMomentStandsAsFarFromNowAsWritten) {
  auto const now = start();
  // The one who signs in joined 2026-12-01 at 09:00 as written: 14 days and 3 hours before.
  EXPECT_EQ(get("/profiles/me").value("created_at", ""), isoTime(now - std::chrono::hours(14 * 24 + 3)));
  std::vector<std::pair<std::string, std::string>> moments;
  collectMoments(get("/profiles/me"), "", moments);
  for (auto const& [where, row] : pondleRows()) collectMoments(row, "", moments);
  for (char const* list : {"/notifications", "/follows/requests", "/bubbles", "/conversations"})
    collectMoments(byOffset(list).first, "", moments);
  ASSERT_GT(moments.size(), 100u);
  std::string const oldest = isoTime(now - std::chrono::days(365 * 2));
  std::string const latest = isoTime(now + std::chrono::days(8));  // invitations and mutes run a week ahead
  for (auto const& [key, when] : moments) {
    if (when.empty()) continue;  // not known, no date to age
    EXPECT_GE(when, oldest) << key;
    EXPECT_LE(when, latest) << key;
  }
}

INSTANTIATE_TEST_SUITE_P(AsWrittenAndMonthsAndYearsLater, DemoWorldOnAnyDay, ::testing::Values(0, 35, 400, 3650));

// The demo poster posts twice and then leaves the feeds alone. Real time:
// the poster runs on its own thread; a poster that went on at this pace
// would have posted hundreds by the end.
TEST(DemoPoster, PostsTwiceAndThenNoMore) {
  LocalService service;
  seedDemoFeeds(service.feedRoutes, 1ms);
  auto const posted = [&] {
    std::lock_guard lock(service.world().mutex);
    return std::count_if(service.world().pondles.begin(), service.world().pondles.end(), [](json const& p) {
      return p.value("public_id", "").rfind("p-new-", 0) == 0;
    });
  };
  for (int i = 0; i < 400 && posted() < 2; ++i) std::this_thread::sleep_for(5ms);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(posted(), 2);
}

// A bubble row's "last post" was the time of a post its page did not show
// ("No pondles here yet"): the time is that of the newest pondle of its feed.
TEST_F(DemoWorldTest, EveryBubblesLastPostIsTheNewestOfItsFeed) {
  std::vector<json> bubbles = byCursor("/bubbles", "limit=100");
  for (auto const& mine : get("/bubbles/mine").value("items", json::array())) bubbles.push_back(mine);
  ASSERT_GT(bubbles.size(), 10u);
  std::size_t withPosts = 0;
  for (auto const& bubble : bubbles) {
    std::string const id = bubble.value("public_id", "");
    auto const feed = byCursor("/bubbles/" + id + "/feed", "limit=100");
    std::string newest;
    for (auto const& pondle : feed) newest = std::max(newest, pondle.value("created_at", std::string()));
    EXPECT_EQ(bubble.value("newest_post_at", std::string()), newest) << id;
    if (!newest.empty()) ++withPosts;
  }
  EXPECT_GE(withPosts, 2u);
}

}  // namespace
}  // namespace talvoro::localservice
