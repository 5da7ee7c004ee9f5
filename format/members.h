#pragma once
// A bubble's member lists, member rows and the moderation commands with all
// their texts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/time.h"
#include "sdk/models/Bubble.h"
#include "sdk/models/BubbleMember.h"

namespace talvoro::format {

enum class MemberList : std::int32_t { Active = 0, Pending = 1, Invited = 2, Muted = 3, Banned = 4 };

enum class MemberAction : std::int32_t {
  Approve = 0,
  TurnDown = 1,
  Promote = 2,
  Demote = 3,
  Mute = 4,
  Unmute = 5,
  Remove = 6,
  Ban = 7,
  LiftBan = 8,
  CancelInvite = 9,
};

// Every text of one command for one member; the four confirmation texts are
// empty when the command runs without asking.
struct MemberActionText {
  std::string label;
  std::string confirmTitle;
  std::string confirmText;
  std::string confirmButton;
  std::string cancelButton;
  std::string done;
  std::string verb;

  bool operator==(const MemberActionText&) const = default;
};

// The status word the API filters the list by.
const char* memberListStatus(MemberList list);

// The lists to offer the user, in order.
std::vector<MemberList> memberLists(const sdk::models::Bubble& bubble, std::uint64_t pending);

// "Members", "Join requests (3)".
std::string memberListName(MemberList list, std::uint64_t count);

// What a list says when empty, or how many it holds.
std::string memberListSummary(MemberList list, std::uint64_t count);

std::string memberName(const sdk::models::BubbleMember& member);

// "Sam Lee, @samlee, moderator", "Sam Lee, @samlee, asked 2 hours ago".
std::string memberRow(const sdk::models::BubbleMember& member, TimePoint now);

// The commands the user may apply to the member, in order.
std::vector<MemberAction> memberActions(const std::optional<std::string>& myRole,
                                        const sdk::models::BubbleMember& member,
                                        const std::string& myProfileId);

MemberActionText memberActionText(MemberAction action, const std::string& name,
                                  const std::string& bubble);

// The message for a failed command.
std::string memberActionFailure(int status, const std::string& message, const MemberActionText& text,
                                const std::string& name);

}  // namespace talvoro::format
