/*
 * Pins what a bubble's member lists offer and say, given the viewer's role, the bubble's
 * visibility and a member's status. One builder makes the same person with a varying role, status
 * and id, and tables of cases pass it to the row and action functions. The action texts then feed
 * the failure messages, which take their verb phrase from them. Enum values outside the known
 * range are passed in too, to fix the fallbacks.
 */
#include "format/members.h"

#include <gtest/gtest.h>

namespace talvoro::format {
namespace {

using sdk::models::BubbleMember;
using L = MemberList;
using A = MemberAction;

// The id matters to the action test, which treats a row whose id equals the viewer's as the
// viewer's own. joined_at is two hours before the clock of the row test.
BubbleMember member(std::string role, std::string status, std::string id = "m1") {
  BubbleMember m;
  m.profile.id = std::move(id);
  m.profile.username = "samlee";
  m.profile.full_name = "Sam Lee";
  m.role = std::move(role);
  m.status = std::move(status);
  m.joined_at = "2025-03-05T12:00:00Z";
  return m;
}

TEST(MemberLists, OfferedByRoleAndVisibility) {
  struct Case {
    const char* name;
    std::optional<std::string> role;
    bool owner;
    const char* visibility;
    std::uint64_t pending;
    std::vector<MemberList> lists;
  };
  // The role decides, not is_owner: the first two rows set the flag and still get just Active.
  // Join requests are listed for approval bubbles even at 0 pending, but for public ones while
  // some wait, as with 2 against 0. Invited takes that place in private bubbles.
  const Case cases[] = {
      {"member", "member", true, "approval", 3, {L::Active}},
      {"no role", std::nullopt, true, "private", 0, {L::Active}},
      {"owner of public with requests", "owner", false, "public", 2, {L::Active, L::Pending, L::Muted, L::Banned}},
      {"owner of public", "owner", false, "public", 0, {L::Active, L::Muted, L::Banned}},
      {"mod of private", "mod", false, "private", 0, {L::Active, L::Invited, L::Muted, L::Banned}},
      {"mod of approval", "mod", false, "approval", 0, {L::Active, L::Pending, L::Muted, L::Banned}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sdk::models::Bubble b;
    b.my_role = c.role;
    b.is_owner = c.owner;
    b.visibility = c.visibility;
    EXPECT_EQ(memberLists(b, c.pending), c.lists);
  }
}

TEST(MemberLists, NamesStatusesAndSummaries) {
  EXPECT_EQ(memberListName(L::Pending, 0), "Join requests");
  EXPECT_EQ(memberListName(L::Pending, 12), "Join requests (12)");
  EXPECT_EQ(memberListName(L::Banned, 4), "Banned");
  EXPECT_EQ(memberListName(static_cast<L>(9), 1), "");
  EXPECT_STREQ(memberListStatus(L::Invited), "invited");
  // An unknown list falls back to a valid status here, while its name and summary come back empty.
  EXPECT_STREQ(memberListStatus(static_cast<L>(-1)), "active");

  EXPECT_EQ(memberListSummary(L::Pending, 1),
            "1 person is waiting to join. Approving lets them read and post in this bubble. "
            "Turning someone down removes their request, and they can ask again.");
  EXPECT_EQ(memberListSummary(L::Pending, 2).substr(0, 34), "2 people are waiting to join. Appr");
  EXPECT_EQ(memberListSummary(L::Banned, 3), "3 people");
  EXPECT_EQ(memberListSummary(L::Active, 1), "1 person");
  EXPECT_EQ(memberListSummary(L::Muted, 0), "Nobody is muted in this bubble.");
  EXPECT_EQ(memberListSummary(static_cast<L>(7), 0), "");
  // A count above the signed 64-bit range is held at 2^63 - 1 and does not turn negative.
  EXPECT_EQ(memberListSummary(L::Active, UINT64_MAX), "9223372036854775807 people");
}

TEST(MemberRows, RoleOrWaitingTime) {
  const TimePoint now = *parseTimestamp("2025-03-05T14:00:00Z");
  // Status comes before role: a pending or invited person shows how long they have waited, 12:00
  // to 14:00 giving 2 hours, and the invited row's moderator role is left out.
  const struct {
    BubbleMember m;
    const char* row;
  } cases[] = {
      {member("owner", "active"), "Sam Lee, @samlee, owner"},
      {member("mod", "muted"), "Sam Lee, @samlee, moderator"},
      {member("member", "active"), "Sam Lee, @samlee"},
      {member("member", "pending"), "Sam Lee, @samlee, asked about 2 hours ago"},
      {member("mod", "invited"), "Sam Lee, @samlee, invited about 2 hours ago"},
  };
  for (const auto& c : cases) EXPECT_EQ(memberRow(c.m, now), c.row);
  BubbleMember unreadable = member("mod", "invited");
  // With no readable time the waiting part is dropped, and the role does not come back in its
  // place.
  unreadable.joined_at = "";
  EXPECT_EQ(memberRow(unreadable, now), "Sam Lee, @samlee");
}

TEST(MemberActions, ByRankAndStatus) {
  struct Case {
    const char* name;
    std::optional<std::string> myRole;
    BubbleMember m;
    std::vector<MemberAction> actions;
  };
  // The viewer must outrank the member, so a mod gets nothing on another mod, and the id check
  // beats rank in the self row. Promote is offered to an owner on an active member, and is gone
  // once that member is muted.
  const Case cases[] = {
      {"self", "owner", member("member", "active", "me"), {}},
      {"no role", std::nullopt, member("member", "active"), {}},
      {"mod on mod", "mod", member("mod", "active"), {}},
      {"owner on active member", "owner", member("member", "active"), {A::Promote, A::Mute, A::Remove, A::Ban}},
      {"owner on muted member", "owner", member("member", "muted"), {A::Unmute, A::Remove, A::Ban}},
      {"owner on mod", "owner", member("mod", "active"), {A::Demote, A::Mute, A::Remove, A::Ban}},
      {"mod on active member", "mod", member("member", "active"), {A::Mute, A::Remove, A::Ban}},
      {"mod on pending member", "mod", member("member", "pending"), {A::Approve, A::TurnDown}},
      {"owner on invited", "owner", member("member", "invited"), {A::CancelInvite}},
      {"owner on banned", "owner", member("member", "banned"), {A::LiftBan}},
      {"member on member", "member", member("member", "active"), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(memberActions(c.myRole, c.m, "me"), c.actions);
  }
}

TEST(MemberActions, TextsAndFailures) {
  // The fields go by position: menu label, title, question, confirm, cancel, done message and the
  // phrase used in failures.
  EXPECT_EQ(memberActionText(A::Ban, "Sam Lee", "Night Owls"),
            (MemberActionText{"Ban Sam Lee\u2026", "Ban member",
                              "Ban Sam Lee from Night Owls? They will not be able to rejoin, ask to "
                              "join, or be invited until you lift it.",
                              "Ban", "Cancel", "Banned Sam Lee", "ban"}));
  EXPECT_EQ(memberActionText(A::CancelInvite, "Sam", "B"),
            (MemberActionText{"Cancel the invite for Sam\u2026", "Cancel invite",
                              "Cancel the invite for Sam? You can invite them again later.",
                              "Cancel invite", "Keep invite", "Cancelled the invite for Sam",
                              "cancel the invite for"}));
  // An action without a question leaves the four dialog fields empty and has no ellipsis in its
  // label.
  EXPECT_EQ(memberActionText(A::Promote, "Sam", "B"),
            (MemberActionText{"Promote Sam to moderator", "", "", "", "", "Sam is now a moderator",
                              "promote"}));
  EXPECT_EQ(memberActionText(static_cast<A>(10), "Sam", "B"), MemberActionText{});

  const MemberActionText lift = memberActionText(A::LiftBan, "Sam Lee", "B");
  // A 403 passes the service's sentence on if there is one. 404 and 500 ignore theirs, so gone and
  // boom do not reach the user.
  EXPECT_EQ(memberActionFailure(403, "Only owners can do that.", lift, "Sam Lee"),
            "Only owners can do that.");
  EXPECT_EQ(memberActionFailure(403, "", lift, "Sam Lee"),
            "Failed to lift the ban on Sam Lee. Please try again.");
  EXPECT_EQ(memberActionFailure(404, "gone", lift, "Sam Lee"), "Sam Lee is no longer in that list.");
  EXPECT_EQ(memberActionFailure(500, "boom", lift, "Sam Lee"),
            "Failed to lift the ban on Sam Lee. Please try again.");
}

}  // namespace
}  // namespace talvoro::format
