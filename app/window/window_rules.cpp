/*
 * Turns hangout, connection and summary values into the window's wording and numbers. Nothing here
 * keeps state between calls, so the caller passes everything in and may ask in any order. The tab
 * label falls back to the counted form when no hangout is under way, and countsOf supplies numbers
 * already clamped for such labels.
 */
#include "app/window/window_rules.h"

#include <cstdint>

#include <fmt/format.h>

namespace talvoro::app {

std::string countLabel(std::string const& bare, std::int64_t count) {
  if (count < 1) return bare;
  return fmt::format("{} ({})", bare, count);
}

std::string liveUpdatesText(LiveState state, bool wasLive, bool signedIn) {
  switch (state) {
    case LiveState::connected:
      return "Live updates on";
    case LiveState::connecting:
      return wasLive ? "Live updates reconnecting\u2026" : "";
    case LiveState::disconnected:
      return signedIn ? "Live updates off" : "";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

std::string hangoutTabLabel(HangoutView const& hangout, std::int64_t liveHangouts) {
  // Joining and reconnecting count as being in the hangout, so the title replaces the live count
  // in those phases too.
  if (hangout.phase != HangoutPhase::disconnected) return "Hangout: " + hangout.title;
  return countLabel("Hangouts", liveHangouts);
}

std::string hangoutStatusText(HangoutView const& hangout) {
  switch (hangout.phase) {
    case HangoutPhase::disconnected:
      return "";
    case HangoutPhase::connecting:
      return "Joining " + hangout.title + "\u2026";
    case HangoutPhase::reconnecting:
      return "Reconnecting to " + hangout.title + "\u2026";
    case HangoutPhase::connected:
      break;
  }
  std::string text = "In " + hangout.title;
  // The microphone is mentioned only on stage, and there it hides a raised hand. On stage, muted
  // and with extras on, a hangout titled Jazz gives "In Jazz, muted, extra sources on".
  if (hangout.onStage) {
    text += hangout.micMuted ? ", muted" : ", microphone on";
  } else if (hangout.handRaised) {
    text += ", hand raised";
  }
  if (hangout.extrasOn) text += ", extra sources on";
  return text;
}

SummaryCounts countsOf(std::optional<std::int64_t> activeHangouts, std::optional<std::int64_t> unreadNotifications,
                       std::optional<std::int64_t> unreadMessages, std::optional<std::int64_t> pendingInvitations,
                       std::optional<std::int64_t> pendingFollowRequests) {
  SummaryCounts counts;
  counts.liveHangouts = clampCount(activeHangouts.value_or(0));
  counts.notifications = clampCount(unreadNotifications.value_or(0));
  std::int64_t messages = 0;
  // A sum past the integer range saturates instead of wrapping round.
  if (__builtin_add_overflow(unreadMessages.value_or(0), pendingInvitations.value_or(0), &messages)) {
    // Addition overflows only when both operands share a sign, so the first one tells the
    // direction.
    messages = unreadMessages.value_or(0) < 0 ? 0 : INT64_MAX;
  }
  counts.messages = clampCount(messages);
  counts.followRequests = clampCount(pendingFollowRequests.value_or(0));
  return counts;
}

std::string skipLabelText(bool forward, int seconds) {
  return fmt::format("{} {} seconds", forward ? "Forward" : "Back", seconds);
}

}  // namespace talvoro::app
