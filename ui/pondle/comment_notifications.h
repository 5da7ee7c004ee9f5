#pragma once
// What the comment-notification submenu of a pondle offers in each state, and
// the requests its items send.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "format/time.h"
#include "sdk/models/CommentSubscription.h"
#include "sdk/endpoint_table.h"

namespace talvoro::ui {

struct NotificationChoice {
  std::string label;
  // The request to send when the item is chosen at that moment.
  std::function<sdk::Call<sdk::models::CommentSubscriptionSuccessResponse>(format::TimePoint chosenAt)> request;
};

// Off: subscribe. On: three snoozes and mute. Snoozed or muted: unmute.
std::vector<NotificationChoice> notificationChoices(
    const std::optional<sdk::models::CommentSubscription>& subscription, const std::string& pondleId,
    format::TimePoint now);

// "Comment &notifications: on".
std::string notificationsMenuLabel(const std::optional<sdk::models::CommentSubscription>& subscription,
                                   format::TimePoint now);

// "Comment notifications snoozed until 15:30", said after a change.
std::string notificationsChangedText(const std::optional<sdk::models::CommentSubscription>& subscription,
                                     format::TimePoint now);

}  // namespace talvoro::ui
