/*
 * Turns notification records into spoken sentences and tells the state of a pondle's comment
 * notifications. The actors become one subject, the record's type picks the sentence around it,
 * and the row label adds the unread mark and the age. The state and its wording both rest on one
 * snooze check, so they agree for the same subscription and time. Of the public functions only
 * applyMyReaction changes what it is given.
 */
#include "format/notification.h"

#include "format/text.h"

namespace talvoro::format {

namespace {

// The person's cleaned name, else the cleaned handle, else "Someone". A name
// that is only blanks or replacement characters counts as no name.
std::string displayName(const sdk::models::Profile& profile) {
  std::string name = authorName(profile);
  return name.empty() ? "Someone" : name;
}

// Names at most two people. Three actors give "Ana and 2 others"; two have their own branch, so
// the plural "others" is never used for one person.
std::string who(const std::vector<sdk::models::Profile>& actors) {
  if (actors.empty()) return "Someone";
  if (actors.size() == 1) return displayName(actors[0]);
  if (actors.size() == 2) return displayName(actors[0]) + " and " + displayName(actors[1]);
  return displayName(actors[0]) + " and " + std::to_string(actors.size() - 1) + " others";
}

// An absent or unreadable end time counts as no snooze, and so does an end equal to now. The end
// is written to until only when the result is true, and until may be null.
bool snoozeRunning(const sdk::models::CommentSubscription& subscription, TimePoint now,
                   TimePoint* until) {
  if (!subscription.muted_until) return false;
  const auto end = parseTimestamp(*subscription.muted_until);
  if (!end || *end <= now) return false;
  if (until) *until = *end;
  return true;
}

}  // namespace

std::string notificationText(const sdk::models::Notification& notification, std::string_view userId) {
  const std::string actor = who(notification.actors);
  const bool noActors = notification.actors.empty();
  const auto& pondle = notification.target_entities.pondle;
  const auto& bubbleRecord = notification.target_entities.bubble;

  std::string title;
  if (pondle) {
    const std::string trimmed = detail::trimBlanks(pondle->title);
    // The title brings its own leading space and quotes, so the sentences below append it directly
    // and read well when it stays empty.
    if (!trimmed.empty()) title = " \"" + trimmed + "\"";
  }
  std::string bubble = bubbleRecord ? detail::trimBlanks(bubbleRecord->name) : std::string{};
  if (bubble.empty()) bubble = "a bubble";

  const std::string& type = notification.type;
  if (type == "new_follower") return actor + " followed you";
  if (type == "pondle_comment") {
    // The empty check comes first so that a caller without a user id never matches a pondle whose
    // author id is empty too.
    if (pondle && !userId.empty() && pondle->author.id == userId) {
      return actor + " commented on your pondle" + title;
    }
    if (pondle) {
      const std::string author = authorName(pondle->author);
      // An author without a usable name falls through to "a pondle", which avoids a bare "'s
      // pondle".
      if (!author.empty()) return actor + " commented on " + author + "'s pondle" + title;
    }
    return actor + " commented on a pondle" + title;
  }
  if (type == "pondle_mention") return actor + " mentioned you in a pondle";
  if (type == "pondle_reaction") return actor + " reacted to your pondle";
  if (type == "comment_reaction") return actor + " reacted to your comment";
  if (type == "comment_reply") return actor + " replied to your comment";
  if (type == "message_reply") return actor + " replied to your message";
  if (type == "bubble_join_request") return actor + " asked to join " + bubble;
  if (type == "bubble_request_approved") {
    // Without actors the subject would be "Someone", so the approval is told from the user's side
    // instead. The follow approval below does the same.
    if (noActors) return "Your request to join " + bubble + " was approved";
    return actor + " approved your request to join " + bubble;
  }
  if (type == "bubble_invite") return actor + " invited you to " + bubble;
  if (type == "bubble_new_post") return actor + " posted in " + bubble;
  if (type == "follow_request_received") return actor + " requested to follow you";
  if (type == "follow_request_approved") {
    if (noActors) return "Your follow request was accepted";
    return actor + " accepted your follow request";
  }
  // A type not handled above is still told, with its raw name after the actor.
  return actor + " " + type;
}

std::string notificationLabel(const sdk::models::Notification& notification, std::string_view userId,
                              TimePoint now) {
  std::string label = notification.read_at ? std::string{} : std::string("Unread, ");
  label += notificationText(notification, userId) + " - ";
  if (const auto updated = parseTimestamp(notification.updated_at)) {
    label += relativeTime(*updated, now);
  }
  return label;
}

std::string reactionChoice(const sdk::models::ReactionType& type, std::optional<std::int64_t> count,
                           bool selected) {
  std::string label = type.emoji && !type.emoji->empty() ? *type.emoji + " " + type.name : type.name;
  // An absent count is left out, but a count of 0 is spoken as ", 0".
  if (count) label += ", " + countDigits(*count);
  if (selected) label += ", selected";
  return label;
}

void applyMyReaction(sdk::models::Pondle& pondle, const std::optional<std::string>& newReaction) {
  if (!pondle.reaction_counts) pondle.reaction_counts.emplace();
  auto& counts = *pondle.reaction_counts;
  if (pondle.my_reaction_type_name) {
    // The old reaction is taken off before the new one is added, so choosing the same one again
    // changes nothing: a count of 1 is erased, then starts at 0 and becomes 1 again. An old name
    // missing from the counts is skipped.
    const auto old = counts.find(*pondle.my_reaction_type_name);
    if (old != counts.end()) {
      old->second -= 1;
      if (old->second <= 0) counts.erase(old);
    }
  }
  if (newReaction) counts[*newReaction] += 1;  // a missing entry starts at 0
  // Set last, because the old name is still needed above to lower its count.
  pondle.my_reaction_type_name = newReaction;
}

CommentNotificationState commentNotifications(
    const std::optional<sdk::models::CommentSubscription>& subscription, TimePoint now) {
  if (!subscription) return CommentNotificationState::Off;
  // A running snooze wins over the muted flag. Once it has ended, the flag alone decides between
  // Muted and On. commentNotificationsText tests in the same order, and the two must stay alike.
  if (snoozeRunning(*subscription, now, nullptr)) return CommentNotificationState::Snoozed;
  return subscription->muted ? CommentNotificationState::Muted : CommentNotificationState::On;
}

std::string commentNotificationsText(
    const std::optional<sdk::models::CommentSubscription>& subscription, TimePoint now) {
  if (!subscription) return "off";
  TimePoint until{};
  if (snoozeRunning(*subscription, now, &until)) return "snoozed until " + clockTime(until, now);
  return subscription->muted ? "muted" : "on";
}

std::string notificationCounts(std::size_t rows, std::int64_t unread, std::int64_t total) {
  // The number of rows decides here, not the total: no rows gives "No notifications" even when
  // total is above 0.
  if (rows == 0) return "No notifications";
  return std::to_string(unread) + " unread, " + std::to_string(total) + " in all";
}

std::string moreNotifications(std::size_t added) { return std::to_string(added) + " more notifications"; }

}  // namespace talvoro::format
