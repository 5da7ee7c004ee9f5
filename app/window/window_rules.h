// What the main window shows: tab and menu labels with their counts, the
// status line's hangout and live-updates fields, and which counts of a
// summary answer may be applied. Plain functions; the window only wires them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace talvoro::app {

// A label carrying a count: "Messages (3)" for 1 or more, the bare label
// otherwise. There is no singular form.
std::string countLabel(std::string const& bare, std::int64_t count);

// Negative counts, from the service or a realtime delta, count as 0.
inline std::int64_t clampCount(std::int64_t count) { return count < 0 ? 0 : count; }

// The realtime connection as the live-updates field sees it.
enum class LiveState { connecting, connected, disconnected };
// "Live updates on", "Live updates reconnecting…" (only after a first
// success), "Live updates off" (only while signed in), or empty.
std::string liveUpdatesText(LiveState state, bool wasLive, bool signedIn);

// The hangout session as the tab label and status field see it.
enum class HangoutPhase { disconnected, connecting, connected, reconnecting };
struct HangoutView {
  HangoutPhase phase = HangoutPhase::disconnected;
  std::string title;
  bool onStage = false;
  bool micMuted = false;
  bool handRaised = false;
  bool extrasOn = false;
};
std::string hangoutTabLabel(HangoutView const& hangout, std::int64_t liveHangouts);
std::string hangoutStatusText(HangoutView const& hangout);

// The counts a summary answer carries, absent members read as 0.
struct SummaryCounts {
  std::int64_t liveHangouts = 0;
  std::int64_t notifications = 0;
  std::int64_t messages = 0;  // unread messages plus pending invitations
  std::int64_t followRequests = 0;
};
SummaryCounts countsOf(std::optional<std::int64_t> activeHangouts, std::optional<std::int64_t> unreadNotifications,
                       std::optional<std::int64_t> unreadMessages, std::optional<std::int64_t> pendingInvitations,
                       std::optional<std::int64_t> pendingFollowRequests);
// Personal counts are applied only when the user was signed in both when the
// request left and when its answer came back; the live-hangout count always.
inline bool appliesPersonalCounts(bool signedInWhenSent, bool signedInNow) { return signedInWhenSent && signedInNow; }

// Whether the show-or-hide key shows the window: when it is hidden,
// iconized, or behind another window; it hides only the window in front.
inline bool showsOnToggle(bool shown, bool iconized, bool active) { return !shown || iconized || !active; }

// "Back 10 seconds" / "Forward 10 seconds" before the shortcut is added.
std::string skipLabelText(bool forward, int seconds);

}  // namespace talvoro::app
