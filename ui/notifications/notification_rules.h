// The notifications list's decisions without widgets: what a notification
// opens, which actions its menu offers, and how pages and the user's own
// actions change the rows and the counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/models/Notification.h"
#include "sdk/models/Pondle.h"

namespace talvoro::ui {

inline constexpr std::int64_t kNotificationPageSize = 30;

enum class NotificationOpens { Nothing, Pondle, Profile, Bubble, BubbleJoinRequests };

struct NotificationTarget {
  NotificationOpens opens = NotificationOpens::Nothing;
  std::string id;  // the pondle's public id, the profile id or the bubble's public id
  // The pondle to show at once when the notification carries that very pondle;
  // otherwise the pondle page fetches it by id.
  std::optional<sdk::models::Pondle> pondle;
};

NotificationTarget notificationTarget(sdk::models::Notification const& notification);

enum class NotificationAction { Open, AcceptRequest, DeclineRequest, MarkRead, Delete, Separator, MarkAllRead };

struct NotificationMenuItem {
  NotificationAction action;
  std::string label;
  std::string shortcut;  // shown beside the label; empty for none

  friend bool operator==(NotificationMenuItem const&, NotificationMenuItem const&) = default;
};

// The actions menu for the selected row (null: none) and the unread count.
std::vector<NotificationMenuItem> notificationMenu(sdk::models::Notification const* selected, std::int64_t unread);

// Whether the notification is a follow request that can be answered from it.
bool answersFollowRequest(sdk::models::Notification const& notification);

// The server's counts, kept in step with the user's own actions; none goes
// below 0.
struct NotificationCounts {
  std::int64_t total = 0;
  std::int64_t unread = 0;
  std::int64_t nextOffset = 0;  // where the next page starts

  friend bool operator==(NotificationCounts const&, NotificationCounts const&) = default;
};

struct NotificationPage {
  std::vector<sdk::models::Notification> items;
  std::int64_t offset = 0;  // as requested
  std::int64_t total = 0;
  std::int64_t unread = 0;
};

// Applies an answered page: a first page (`reset`) replaces the rows; rows
// whose id is listed already are skipped. Returns how many rows were added.
std::size_t applyNotificationPage(std::vector<sdk::models::Notification>& rows, NotificationCounts& counts,
                                  NotificationPage page, bool reset);

// The row with that id, compared byte for byte; null when none.
sdk::models::Notification* findNotification(std::vector<sdk::models::Notification>& rows, std::string const& id);

// A confirmed mark-read: the row, when still listed and unread, becomes read.
void markNotificationRead(std::vector<sdk::models::Notification>& rows, NotificationCounts& counts,
                          std::string const& id);

// A confirmed mark-all-read.
void markAllNotificationsRead(std::vector<sdk::models::Notification>& rows, NotificationCounts& counts);

// A confirmed delete: every row with that id goes and the counts follow.
void removeNotification(std::vector<sdk::models::Notification>& rows, NotificationCounts& counts,
                        std::string const& id);

}  // namespace talvoro::ui
