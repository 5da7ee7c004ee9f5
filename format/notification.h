#pragma once
// Notification sentences and rows, reaction menu labels, the local reaction
// update and the state of a pondle's comment notifications.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "format/time.h"
#include "sdk/models/CommentSubscription.h"
#include "sdk/models/Notification.h"
#include "sdk/models/Pondle.h"
#include "sdk/models/ReactionType.h"

namespace talvoro::format {

enum class CommentNotificationState : std::int32_t { Off = 0, On = 1, Snoozed = 2, Muted = 3 };

// "owl42 and 2 others reacted to your pondle".
std::string notificationText(const sdk::models::Notification& notification, std::string_view userId);

// "Unread, owl42 followed you - 5 minutes ago".
std::string notificationLabel(const sdk::models::Notification& notification, std::string_view userId,
                              TimePoint now);

// "👍 like, 3, selected".
std::string reactionChoice(const sdk::models::ReactionType& type, std::optional<std::int64_t> count,
                           bool selected);

// Moves the user's own reaction on a pondle to `newReaction` (or removes it),
// keeping the counts in step.
void applyMyReaction(sdk::models::Pondle& pondle, const std::optional<std::string>& newReaction);

CommentNotificationState commentNotifications(
    const std::optional<sdk::models::CommentSubscription>& subscription, TimePoint now);

// "off", "on", "muted" or "snoozed until tomorrow at 08:00".
std::string commentNotificationsText(
    const std::optional<sdk::models::CommentSubscription>& subscription, TimePoint now);

// The notifications list's status: "No notifications" without rows, else
// "3 unread, 40 in all".
std::string notificationCounts(std::size_t rows, std::int64_t unread, std::int64_t total);

// "12 more notifications".
std::string moreNotifications(std::size_t added);

}  // namespace talvoro::format
