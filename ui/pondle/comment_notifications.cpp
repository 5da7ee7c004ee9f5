/*
 * Turns a pondle's comment subscription into menu choices and into the texts that describe it.
 * notificationChoices() gets the state at a given moment from the subscription and pairs each
 * label with a function that builds, but doesn't send, the matching request. The caller calls that
 * function with the time of choosing and sends the result. The two text functions share one
 * wording of the state.
 */
#include "ui/pondle/comment_notifications.h"

#include <chrono>

#include "format/notification.h"
#include "sdk/endpoints.h"
#include "sdk/models/MutePondleCommentsRequest.h"
#include "sdk/models/SubscribeToPondleRequest.h"
#include "sdk/models/UnmutePondleCommentsRequest.h"

namespace talvoro::ui {

namespace {

using format::CommentNotificationState;
namespace Comments = sdk::endpoints::Comments;

// The end time counts from the moment of choosing, not from when the menu was built: a menu made
// at 14:00 whose 1 hour item is chosen at 14:05 gives 15:05. The id is captured by value, since
// the caller's string may be gone by then.
NotificationChoice snooze(std::string label, const std::string& pondleId, int hours) {
  return {std::move(label), [pondleId, hours](format::TimePoint chosenAt) {
            sdk::models::MutePondleCommentsRequest body;
            body.until = format::isoTimestamp(chosenAt + std::chrono::hours(hours));
            return Comments::mutePondleComments(sdk::PondleId{pondleId}, body);
          }};
}

}  // namespace

std::vector<NotificationChoice> notificationChoices(
    const std::optional<sdk::models::CommentSubscription>& subscription, const std::string& pondleId,
    format::TimePoint now) {
  switch (format::commentNotifications(subscription, now)) {
    case CommentNotificationState::Off:
      return {{"&Subscribe", [pondleId](format::TimePoint) {
                 return Comments::subscribeToPondleComments(sdk::PondleId{pondleId}, sdk::models::SubscribeToPondleRequest{});
               }}};
    case CommentNotificationState::On:
      // The ampersands give the snoozes the distinct access keys 1, 2 and 4; marking the first
      // digit each time would make 1 serve two items.
      return {snooze("Snooze for &1 hour", pondleId, 1), snooze("Snooze for 1&2 hours", pondleId, 12),
              snooze("Snooze for 2&4 hours", pondleId, 24),
              {"&Mute indefinitely", [pondleId](format::TimePoint) {
                 // No end time is set in the body, which is what sets this apart from a snooze.
                 return Comments::mutePondleComments(sdk::PondleId{pondleId}, sdk::models::MutePondleCommentsRequest{});
               }}};
    case CommentNotificationState::Snoozed:
    case CommentNotificationState::Muted:
      return {{"&Unmute", [pondleId](format::TimePoint) {
                 return Comments::unmutePondleComments(sdk::PondleId{pondleId}, sdk::models::UnmutePondleCommentsRequest{});
               }}};
  }
  // Reached only by a value outside the enumerators; the caller then gets no choices.
  return {};
}

std::string notificationsMenuLabel(const std::optional<sdk::models::CommentSubscription>& subscription,
                                   format::TimePoint now) {
  return "Comment &notifications: " + format::commentNotificationsText(subscription, now);
}

// Made to be spoken, so it has neither the access-key ampersand nor the colon of the menu label.
std::string notificationsChangedText(const std::optional<sdk::models::CommentSubscription>& subscription,
                                     format::TimePoint now) {
  return "Comment notifications " + format::commentNotificationsText(subscription, now);
}

}  // namespace talvoro::ui
