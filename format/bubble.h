#pragma once
// Letter avatars and the words and decisions of the bubble (community) screens.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "format/time.h"
#include "sdk/models/Bubble.h"

namespace talvoro::format {

// Index 0 to 7 into the avatar palette, from the person's id.
int avatarTint(std::string_view id);

// The first character (with its combining marks, modifiers or flag pair) of
// the display name, else of the handle; may be empty.
std::string avatarInitial(const std::optional<std::string>& name, std::string_view handle);

struct BubbleTier {
  const char* id;
  const char* label;
  const char* description;
};

inline constexpr BubbleTier kBubbleTiers[3] = {
    {"public", "Public", "Anyone can find, view, and join this bubble."},
    {"approval", "Approval", "Anyone can find it; you approve who joins."},
    {"private", "Private", "Hidden from discovery. Invite only."},
};

enum class MembershipAction : std::int32_t { Join = 0, CancelRequest = 1, Leave = 2, Owner = 3 };

// Why a bubble's pondles are hidden from the user.
struct FeedLock {
  std::string title;
  std::string detail;

  bool operator==(const FeedLock&) const = default;
};

const BubbleTier& bubbleTier(const std::string& visibility);
bool standingMember(const sdk::models::Bubble& b);
bool canPost(const sdk::models::Bubble& b);
MembershipAction membershipAction(const sdk::models::Bubble& b);
std::string joinLabel(const sdk::models::Bubble& b);
std::string membershipLabel(const sdk::models::Bubble& b);
std::string joinOutcome(const sdk::models::Bubble& b);
std::optional<FeedLock> feedLock(const sdk::models::Bubble& b);

// "Night Owls, invited, 1 member, by Sam Lee, last post 3 days ago".
std::string bubbleRow(const sdk::models::Bubble& b, TimePoint now, bool invited);

// Several lines joined by newlines.
std::string bubbleSummary(const sdk::models::Bubble& b);

// The share address of a bubble; empty when the build has no share-link host.
std::string bubbleLink(const std::string& publicId);

std::string bubbleLoadFailure(int status, const std::string& message);
std::string bubbleLimitMessage(const std::string& code, std::int64_t limit);
std::string tierChangeNotice(const std::string& visibility);
bool managesBubble(const sdk::models::Bubble& b);
bool canInvite(const sdk::models::Bubble& b);

namespace detail {
// The share address on `host`: "https://" + host + "/b/" + id; empty without a host.
std::string bubbleLinkOn(std::string_view host, const std::string& publicId);
}  // namespace detail

}  // namespace talvoro::format
