/*
 * Decides which member lists and moderation commands a user is offered, and words the lists, rows,
 * confirmations and failures. The user's role in the bubble gates both lists and commands. A
 * command picked from the offered ones is turned into its full set of texts, and the verb in that
 * set is used again if the command fails. Nothing is stored between calls.
 */
#include "format/members.h"

#include <algorithm>
#include <cstdint>

#include "format/text.h"

namespace talvoro::format {

namespace {

// Any other role, known or not, ranks 0. Since a command needs a strictly higher rank, such a user
// can act on nobody.
int rank(std::string_view role) {
  if (role == "owner") return 2;
  if (role == "mod") return 1;
  return 0;
}

}  // namespace

const char* memberListStatus(MemberList list) {
  switch (list) {
    case MemberList::Active: return "active";
    case MemberList::Pending: return "pending";
    case MemberList::Invited: return "invited";
    case MemberList::Muted: return "muted";
    case MemberList::Banned: return "banned";
  }
  // Reached only by a value outside the enum, which then falls back to the ordinary list.
  return "active";
}

std::vector<MemberList> memberLists(const sdk::models::Bubble& bubble, std::uint64_t pending) {
  std::vector<MemberList> lists{MemberList::Active};
  // Anyone but an owner or moderator, including someone with no role, gets just the member list.
  if (!bubble.my_role || (*bubble.my_role != "owner" && *bubble.my_role != "mod")) return lists;
  // Waiting requests bring up the list whatever the visibility, so they stay reachable. In an
  // "approval" bubble it is offered even at zero: a moderator there gets Active, Pending, Muted,
  // Banned.
  if (pending != 0 || bubble.visibility == "approval") lists.push_back(MemberList::Pending);
  if (bubble.visibility == "private") lists.push_back(MemberList::Invited);
  lists.push_back(MemberList::Muted);
  lists.push_back(MemberList::Banned);
  return lists;
}

std::string memberListName(MemberList list, std::uint64_t count) {
  switch (list) {
    case MemberList::Active: return "Members";
    case MemberList::Pending:
      // Only this list carries its count in the name; the others ignore `count`.
      return count == 0 ? "Join requests" : "Join requests (" + std::to_string(count) + ")";
    case MemberList::Invited: return "Invited";
    case MemberList::Muted: return "Muted";
    case MemberList::Banned: return "Banned";
  }
  return {};
}

std::string memberListSummary(MemberList list, std::uint64_t count) {
  // Relies on Active and Banned being the first and last enumerators. A value added outside that
  // range would get an empty summary.
  const bool known = list >= MemberList::Active && list <= MemberList::Banned;
  if (!known) return {};
  if (count == 0) {
    switch (list) {
      case MemberList::Active: return "This bubble has no members yet.";
      case MemberList::Pending: return "No requests waiting.";
      case MemberList::Invited: return "Nobody has an invite waiting.";
      case MemberList::Muted: return "Nobody is muted in this bubble.";
      case MemberList::Banned: return "Nobody is banned from this bubble.";
    }
  }
  // Counts beyond the signed range are spoken as the largest count rather than a negative one.
  const auto people = static_cast<std::int64_t>(std::min<std::uint64_t>(count, INT64_MAX));
  if (list == MemberList::Pending) {
    // The verb follows the count: one person "is" waiting, several "are".
    return peopleCount(people) + (count == 1 ? " is" : " are") +
           " waiting to join. Approving lets them read and post in this bubble. Turning someone "
           "down removes their request, and they can ask again.";
  }
  return peopleCount(people);
}

std::string memberName(const sdk::models::BubbleMember& member) { return authorName(member.profile); }

std::string memberRow(const sdk::models::BubbleMember& member, TimePoint now) {
  std::string row = authorName(member.profile) + ", @" + member.profile.username;
  // For these two statuses joined_at is worded as the time of the request or invitation, and the
  // role is left out. If it can't be read, the row ends after the handle.
  if (member.status == "pending" || member.status == "invited") {
    if (const auto when = parseTimestamp(member.joined_at)) {
      row += (member.status == "pending" ? ", asked " : ", invited ") + relativeTime(*when, now);
    }
    return row;
  }
  if (member.role == "owner") row += ", owner";
  if (member.role == "mod") row += ", moderator";
  return row;
}

std::vector<MemberAction> memberActions(const std::optional<std::string>& myRole,
                                        const sdk::models::BubbleMember& member,
                                        const std::string& myProfileId) {
  if (!myRole || member.profile.id == myProfileId) return {};
  // Equal ranks are refused too, so a moderator cannot act on another moderator, nor an owner on
  // another owner.
  if (rank(*myRole) <= rank(member.role)) return {};
  // These statuses settle the choice before any role is looked at: someone banned can only have
  // the ban lifted, whatever role the record still holds.
  if (member.status == "pending") return {MemberAction::Approve, MemberAction::TurnDown};
  if (member.status == "invited") return {MemberAction::CancelInvite};
  if (member.status == "banned") return {MemberAction::LiftBan};

  std::vector<MemberAction> actions;
  if (*myRole == "owner") {
    if (member.role == "mod") actions.push_back(MemberAction::Demote);
    // Promotion needs an active plain member, so a muted one must be unmuted first. An owner
    // looking at a muted moderator gets Demote, Unmute, Remove, Ban.
    if (member.role == "member" && member.status == "active") actions.push_back(MemberAction::Promote);
  }
  actions.push_back(member.status == "muted" ? MemberAction::Unmute : MemberAction::Mute);
  actions.push_back(MemberAction::Remove);
  actions.push_back(MemberAction::Ban);
  return actions;
}

MemberActionText memberActionText(MemberAction action, const std::string& name,
                                  const std::string& bubble) {
  // The values fill MemberActionText by position: label, title, question, confirm button, cancel
  // button, done, verb. All are strings, so a swapped pair would still compile. The commands that
  // ask first are the ones whose label ends in an ellipsis.
  switch (action) {
    case MemberAction::Approve:
      return {"Approve " + name, "", "", "", "", "Approved " + name, "approve"};
    case MemberAction::TurnDown:
      return {"Turn down " + name, "", "", "", "", "Turned down " + name, "turn down"};
    case MemberAction::Promote:
      return {"Promote " + name + " to moderator", "", "", "", "", name + " is now a moderator",
              "promote"};
    case MemberAction::Demote:
      return {"Demote " + name + " to member", "", "", "", "", name + " is no longer a moderator",
              "demote"};
    case MemberAction::Mute: return {"Mute " + name, "", "", "", "", "Muted " + name, "mute"};
    case MemberAction::Unmute: return {"Unmute " + name, "", "", "", "", "Unmuted " + name, "unmute"};
    case MemberAction::Remove:
      return {"Remove " + name + "\u2026",
              "Remove member",
              "Remove " + name + " from " + bubble + "? They can rejoin on this bubble's own terms.",
              "Remove",
              "Cancel",
              "Removed " + name,
              "remove"};
    case MemberAction::Ban:
      return {"Ban " + name + "\u2026",
              "Ban member",
              "Ban " + name + " from " + bubble +
                  "? They will not be able to rejoin, ask to join, or be invited until you lift it.",
              "Ban",
              "Cancel",
              "Banned " + name,
              "ban"};
    case MemberAction::LiftBan:
      return {"Lift ban on " + name, "", "", "", "", "Lifted the ban on " + name, "lift the ban on"};
    case MemberAction::CancelInvite:
      return {"Cancel the invite for " + name + "\u2026",
              "Cancel invite",
              "Cancel the invite for " + name + "? You can invite them again later.",
              "Cancel invite",
              "Keep invite",
              "Cancelled the invite for " + name,
              "cancel the invite for"};
  }
  // A value outside the enum gets all texts empty.
  return {};
}

std::string memberActionFailure(int status, const std::string& message, const MemberActionText& text,
                                const std::string& name) {
  // The server's own words are shown only for these two statuses and only if there are any; an
  // empty message falls through to the general sentence.
  if ((status == 400 || status == 403) && !message.empty()) return message;
  if (status == 404) return name + " is no longer in that list.";
  // The verb must read well right before a name, which is why some hold several words: "Failed to
  // lift the ban on owl42. Please try again."
  return "Failed to " + text.verb + " " + name + ". Please try again.";
}

}  // namespace talvoro::format
