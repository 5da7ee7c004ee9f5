#include "ui/notifications/notification_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/notification.h"

namespace talvoro::ui {
namespace {

using sdk::models::Notification;

Notification notice(std::string id, bool read = false) {
  Notification n;
  n.id = std::move(id);
  n.type = "new_follower";
  n.target.type = "profile";
  n.target.id = "p1";
  n.updated_at = "2025-03-05T14:25:00Z";
  if (read) n.read_at = "2025-03-05T14:26:00Z";
  return n;
}

sdk::models::Pondle pondle(std::string id) {
  sdk::models::Pondle p;
  p.public_id = std::move(id);
  p.title = "Full record";
  return p;
}

TEST(NotificationRules, WhatANotificationOpens) {
  struct Case {
    char const* name;
    Notification n;
    NotificationOpens opens;
    std::string id;
    bool fullPondle;  // the carried record rather than one holding only the id
  };
  auto with = [](std::string type, std::string targetType, std::string targetId, auto change) {
    Notification n = notice("n1");
    n.type = std::move(type);
    n.target.type = std::move(targetType);
    n.target.id = std::move(targetId);
    change(n.target_entities);
    return n;
  };
  auto none = [](auto&) {};
  sdk::models::Comment comment;
  comment.pondle_public_id = "pc";
  sdk::models::Bubble bubble;
  bubble.public_id = "b9";
  using O = NotificationOpens;
  std::vector<Case> const cases{
      {"pondle record", with("pondle_reaction", "pondle", "t1", [&](auto& e) { e.pondle = pondle("p1"); }), O::Pondle,
       "p1", true},
      {"pondle by target id", with("pondle_reaction", "pondle", "t1", none), O::Pondle, "t1", false},
      {"pondle without any id", with("pondle_reaction", "pondle", "", none), O::Nothing, "", false},
      {"comment's pondle", with("comment", "comment", "c1", [&](auto& e) { e.comment = comment; }), O::Pondle, "pc",
       false},
      {"comment's pondle, another pondle carried",
       with("comment", "comment", "c1",
            [&](auto& e) {
              e.comment = comment;
              e.pondle = pondle("p1");
            }),
       O::Pondle, "pc", false},
      {"comment's pondle is the carried one",
       with("comment", "comment", "c1",
            [&](auto& e) {
              e.comment = comment;
              e.pondle = pondle("pc");
            }),
       O::Pondle, "pc", true},
      {"comment without its record", with("comment", "comment", "c1", [&](auto& e) { e.pondle = pondle("p1"); }),
       O::Pondle, "p1", true},
      {"comment with nothing", with("comment", "comment", "c1", none), O::Nothing, "", false},
      {"profile", with("new_follower", "profile", "u7", none), O::Profile, "u7", false},
      {"profile without id", with("new_follower", "profile", "", none), O::Nothing, "", false},
      {"bubble record", with("bubble_invite", "bubble", "t2", [&](auto& e) { e.bubble = bubble; }), O::Bubble, "b9",
       false},
      {"bubble by target id", with("bubble_invite", "bubble", "t2", none), O::Bubble, "t2", false},
      {"join request", with("bubble_join_request", "bubble", "t2", [&](auto& e) { e.bubble = bubble; }),
       O::BubbleJoinRequests, "b9", false},
      {"bubble without id", with("bubble_invite", "bubble", "", none), O::Nothing, "", false},
      {"unknown target", with("mystery", "hangout", "h1", none), O::Nothing, "", false},
      {"type compared exactly", with("pondle_reaction", "Pondle", "t1", none), O::Nothing, "", false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    auto const target = notificationTarget(c.n);
    EXPECT_EQ(target.opens, c.opens);
    EXPECT_EQ(target.id, c.id);
    if (c.opens != O::Pondle) {
      EXPECT_FALSE(target.pondle.has_value());
      continue;
    }
    ASSERT_TRUE(target.pondle.has_value());
    EXPECT_EQ(target.pondle->public_id, c.id);
    EXPECT_EQ(target.pondle->title == "Full record", c.fullPondle);
  }
}

TEST(NotificationRules, ActionsMenu) {
  using A = NotificationAction;
  Notification request = notice("n1");
  request.type = "follow_request_received";
  request.target.id = "u5";
  Notification requestWithoutId = request;
  requestWithoutId.target.id.clear();
  Notification const read = notice("n2", true);
  struct Case {
    char const* name;
    Notification const* selected;
    std::int64_t unread;
    std::vector<A> actions;
  };
  for (auto const& c : std::vector<Case>{
           {"unread follow request", &request, 3,
            {A::Open, A::AcceptRequest, A::DeclineRequest, A::MarkRead, A::Delete, A::Separator, A::MarkAllRead}},
           {"request without requester", &requestWithoutId, 0, {A::Open, A::MarkRead, A::Delete}},
           {"read row, nothing unread", &read, 0, {A::Open, A::Delete}},
           {"read row, others unread", &read, 2, {A::Open, A::Delete, A::Separator, A::MarkAllRead}},
           {"no row, unread left", nullptr, 1, {A::MarkAllRead}},
           {"no row, nothing unread", nullptr, 0, {}},
       }) {
    std::vector<A> actions;
    for (auto const& item : notificationMenu(c.selected, c.unread)) actions.push_back(item.action);
    EXPECT_EQ(actions, c.actions) << c.name;
  }
  auto const full = notificationMenu(&request, 1);
  std::vector<std::pair<std::string, std::string>> labels;
  for (auto const& item : full) labels.emplace_back(item.label, item.shortcut);
  EXPECT_EQ(labels, (std::vector<std::pair<std::string, std::string>>{{"&Open", "Enter"},
                                                                     {"&Accept follow request", ""},
                                                                     {"De&cline follow request", ""},
                                                                     {"&Mark read", ""},
                                                                     {"&Delete", ""},
                                                                     {"", ""},
                                                                     {"Mark a&ll read", ""}}));
}

std::vector<std::string> ids(std::vector<Notification> const& rows) {
  std::vector<std::string> out;
  for (auto const& n : rows) out.push_back(n.id);
  return out;
}

TEST(NotificationRules, PagesReplaceOrExtendAndSkipListedIds) {
  std::vector<Notification> rows{notice("old")};
  NotificationCounts counts;
  EXPECT_EQ(applyNotificationPage(rows, counts, {{notice("a"), notice("b"), notice("a")}, 0, 40, 5}, true), 2u);
  EXPECT_EQ(ids(rows), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(counts, (NotificationCounts{40, 5, 30}));

  // A next page of repeats adds nothing, yet the offset moves on by a page.
  EXPECT_EQ(applyNotificationPage(rows, counts, {{notice("b"), notice("a")}, 30, 40, 4}, false), 0u);
  EXPECT_EQ(counts, (NotificationCounts{40, 4, 60}));
  EXPECT_EQ(applyNotificationPage(rows, counts, {{notice("c"), notice("b")}, 60, 41, 4}, false), 1u);
  EXPECT_EQ(ids(rows), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(format::moreNotifications(12), "12 more notifications");
}

TEST(NotificationRules, OwnActionsKeepCountsInStepAndNeverBelowZero) {
  struct Case {
    char const* name;
    NotificationCounts before;
    std::function<void(std::vector<Notification>&, NotificationCounts&)> act;
    NotificationCounts after;
    std::vector<std::string> rows;
  };
  std::vector<Case> const cases{
      {"delete unread", {10, 2, 30}, [](auto& r, auto& c) { removeNotification(r, c, "u"); }, {9, 1, 29}, {"r"}},
      {"delete read", {10, 2, 30}, [](auto& r, auto& c) { removeNotification(r, c, "r"); }, {9, 2, 29}, {"u"}},
      {"delete at zero", {0, 0, 0}, [](auto& r, auto& c) { removeNotification(r, c, "u"); }, {0, 0, 0}, {"r"}},
      {"delete gone row", {10, 2, 30}, [](auto& r, auto& c) { removeNotification(r, c, "x"); }, {10, 2, 30},
       {"u", "r"}},
      {"mark read", {10, 2, 30}, [](auto& r, auto& c) { markNotificationRead(r, c, "u"); }, {10, 1, 30}, {"u", "r"}},
      {"mark read at zero", {10, 0, 30}, [](auto& r, auto& c) { markNotificationRead(r, c, "u"); }, {10, 0, 30},
       {"u", "r"}},
      {"mark a read row", {10, 2, 30}, [](auto& r, auto& c) { markNotificationRead(r, c, "r"); }, {10, 2, 30},
       {"u", "r"}},
      {"mark all", {10, 7, 30}, [](auto& r, auto& c) { markAllNotificationsRead(r, c); }, {10, 0, 30}, {"u", "r"}},
  };
  for (auto const& c : cases) {
    std::vector<Notification> rows{notice("u"), notice("r", true)};
    NotificationCounts counts = c.before;
    c.act(rows, counts);
    EXPECT_EQ(counts, c.after) << c.name;
    EXPECT_EQ(ids(rows), c.rows) << c.name;
  }
  std::vector<Notification> rows{notice("u"), notice("u"), notice("r", true)};
  NotificationCounts counts{3, 1, 30};
  removeNotification(rows, counts, "u");  // every row with the id goes, counted once
  EXPECT_EQ(ids(rows), (std::vector<std::string>{"r"}));
  EXPECT_EQ(counts, (NotificationCounts{2, 0, 29}));
  markNotificationRead(rows, counts, "r");
  markAllNotificationsRead(rows, counts);
  EXPECT_TRUE(rows[0].read_at.has_value());
}

TEST(NotificationRules, CountsText) {
  EXPECT_EQ(format::notificationCounts(0, 3, 40), "No notifications");
  EXPECT_EQ(format::notificationCounts(2, 3, 40), "3 unread, 40 in all");
}

}  // namespace
}  // namespace talvoro::ui
