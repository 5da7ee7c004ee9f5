// The seven feeds of pondles and what each one needs and says: its name (the
// last word of its order preference), whether it needs a signed-in user, the
// text of an empty feed and the words of its two display orders.
#pragma once

#include <string>
#include <string_view>

namespace talvoro::ui {

// Stored as an int: the values are kept in preferences and passed around.
enum class FeedKind : int {
  Following = 0,
  Popular = 1,
  Latest = 2,  // every public pondle
  Bookmarks = 3,
  User = 4,     // one profile's pondles
  Bubble = 5,   // one bubble's feed
  Bubbles = 6,  // the user's bubbles together
};

// "Following" … "Bubbles"; empty for a value outside the enumeration.
std::string_view feedKindName(FeedKind kind);

// Following, Bookmarks and Bubbles load and keep up only while signed in.
bool feedNeedsSignIn(FeedKind kind);

// "/Feeds/Reversed/Latest".
std::string reversedPreferenceKey(FeedKind kind);

// What the status says when the feed has no pondles.
std::string emptyFeedText(FeedKind kind);

// What is said after the order flips: "Newest first", "Oldest first", or for
// Popular "Most popular first", "Least popular first".
std::string orderAnnouncement(FeedKind kind, bool reversed);

}  // namespace talvoro::ui
