/*
 * Turns a feed kind into its name, sign-in need, preference key and spoken texts, without keeping
 * any state.
 */
#include "ui/feed/feed_kind.h"

#include <array>

namespace talvoro::ui {

namespace {
// Indexed by the enumeration's values, so the order must match: Bookmarks is 3 and reads
// kNames[3].
constexpr std::array<std::string_view, 7> kNames = {"Following", "Popular", "Latest", "Bookmarks",
                                                     "User",      "Bubble",  "Bubbles"};
}  // namespace

std::string_view feedKindName(FeedKind kind) {
  auto const index = static_cast<int>(kind);
  // A stored int may lie outside the enumeration; 7 or -1 gives an empty name.
  if (index < 0 || index >= static_cast<int>(kNames.size())) return {};
  return kNames[static_cast<std::size_t>(index)];
}

bool feedNeedsSignIn(FeedKind kind) {
  return kind == FeedKind::Following || kind == FeedKind::Bookmarks || kind == FeedKind::Bubbles;
}

// The name is part of a stored key, so renaming a feed would lose its saved order.
std::string reversedPreferenceKey(FeedKind kind) { return "/Feeds/Reversed/" + std::string(feedKindName(kind)); }

std::string emptyFeedText(FeedKind kind) {
  switch (kind) {
    case FeedKind::Bookmarks:
      return "No bookmarks yet";
    case FeedKind::Bubble:
      return "No pondles here yet";
    case FeedKind::Bubbles:
      return "Nothing from your bubbles yet. Use Go, Bubbles to see yours or find one to join.";
    default:
      return "Nothing here yet";
  }
}

std::string orderAnnouncement(FeedKind kind, bool reversed) {
  if (kind == FeedKind::Popular) return reversed ? "Least popular first" : "Most popular first";
  return reversed ? "Oldest first" : "Newest first";
}

}  // namespace talvoro::ui
