/*
 * Decides what the people picker, the conversation details page and the Messages tab's menu offer,
 * and words what they say. Apart from PickerModel, which holds the people chosen so far, the
 * functions keep no state: the model, the user's id and the current time are passed in, and text,
 * enums or plain structs come back for a view to show. The details page rests on isGroup and
 * isManager, from which infoState and the two menu functions derive what is allowed. These rules
 * only shape the interface and send nothing themselves.
 */
#include "ui/conversations/group_rules.h"

#include <wx/defs.h>

#include <algorithm>
#include <chrono>

#include <nlohmann/json.hpp>

#include "format/conversation.h"
#include "format/shortcuts.h"
#include "format/text.h"
#include "ui/conversations/conversation_rules.h"
#include "ui/games/table_rules.h"
#include "ui/pictures/photo_rules.h"

namespace talvoro::ui {

using sdk::models::ConversationDetail;
using sdk::models::ConversationParticipant;
using sdk::models::GroupInvitation;
using sdk::models::Profile;

namespace {

// Joins lines with a break between them and none at the end. Empty lines are dropped, so callers
// can pass text that may have come out empty.
void addLine(std::string& text, std::string const& line) {
  if (line.empty()) return;
  if (!text.empty()) text += '\n';
  text += line;
}

}  // namespace

namespace conversationActions {

// Zero counts are left out: 2 added, 0 invited and 1 not added gives "2 added, 1 couldn't be
// added". With three zeros the result is empty, and groupStartedText and peopleAddedText each
// handle that in their own way.
std::string addOutcome(std::size_t added, std::size_t invited, std::size_t notAdded) {
  std::string text;
  std::pair<std::size_t, char const*> const parts[] = {
      {added, "added"}, {invited, "invited"}, {notAdded, "couldn't be added"}};
  for (auto const& [count, word] : parts) {
    if (count == 0) continue;
    if (!text.empty()) text += ", ";
    text += std::to_string(count) + " " + word;
  }
  return text;
}

// The hours are added to the `now` passed in: 8 hours from 10:00 gives the timestamp for 18:00.
std::string muteUntil(std::int64_t hours, format::TimePoint now) {
  return format::isoTimestamp(now + std::chrono::hours(hours));
}

// No value is sent as an explicit null, {"until": null}, and the key is never left out. Both
// branches are wrapped in json because the conditional operator needs one common type.
nlohmann::json muteBody(std::optional<std::string> const& until) {
  return nlohmann::json{{"until", until ? nlohmann::json(*until) : nlohmann::json(nullptr)}};
}

// Only asks whether there is a value; an end time already past would still read "Muted".
std::string muteOutcome(std::optional<std::string> const& mutedUntil) { return mutedUntil ? "Muted" : "Unmuted"; }

}  // namespace conversationActions

// ---- The people picker ----

std::string pickRowText(Profile const& person, std::set<std::string> const* chosenIds,
                        std::map<std::string, std::string> const* unavailable) {
  // Cleaning can leave a name empty, so the emptiness is tested afterwards. "Ana" with username
  // "ana" reads "Ana, @ana"; without a usable name the row is just "@ana".
  std::string const name = person.full_name ? format::cleanDisplayText(*person.full_name) : std::string();
  std::string text = name.empty() ? "@" + person.username : name + ", @" + person.username;
  // A reason for being unavailable wins over "chosen", so a row never says both. Either pointer
  // may be null when a list has no use for that part.
  if (unavailable != nullptr) {
    if (auto const reason = unavailable->find(person.id); reason != unavailable->end())
      return text + ", " + reason->second;
  }
  if (chosenIds != nullptr && chosenIds->count(person.id) > 0) text += ", chosen";
  return text;
}

std::string pickerFoundLine(std::size_t found) {
  if (found == 0) return "No people found";
  // Only the key names of this system: the toolkit's Alt and Enter.
  return std::to_string(found) + " people found. Enter or Space chooses, " +
         format::writtenShortcut("Alt+Enter", format::Platform::Other) + " shows their profile.";
}

// Takes the list by value, so a caller that moves it in pays for no copy. The order of the others
// is kept.
std::vector<Profile> withoutSelf(std::vector<Profile> people, std::string const& me) {
  std::erase_if(people, [&](Profile const& p) { return p.id == me; });
  return people;
}

// Space counts only with no modifier held and Enter only with Alt alone. Plain Enter gives None,
// so it has to be handled elsewhere.
PickKey resultsKey(int keyCode, int modifiers, bool rowSelected) {
  if (!rowSelected) return PickKey::None;
  if (keyCode == WXK_SPACE && heldModifiers(modifiers) == 0) return PickKey::Toggle;
  if ((keyCode == WXK_RETURN || keyCode == WXK_NUMPAD_ENTER) && heldModifiers(modifiers) == wxMOD_ALT)
    return PickKey::Profile;
  return PickKey::None;
}

PickKey chosenKey(int keyCode, int modifiers, bool rowSelected) {
  if (!rowSelected || heldModifiers(modifiers) != 0) return PickKey::None;
  return keyCode == WXK_DELETE || keyCode == WXK_SPACE ? PickKey::Unchoose : PickKey::None;
}

// `chosen` keeps the order of choosing and `chosenIds` answers quickly whether someone is in it;
// the two must change together. `changed` stays false only for an unavailable person, whose reason
// is returned to be spoken.
std::string PickerModel::toggle(Profile const& person, bool& changed) {
  changed = false;
  std::string const name = format::authorName(person);
  if (auto const reason = unavailable.find(person.id); reason != unavailable.end()) return name + ", " + reason->second;
  changed = true;
  // insert() tests and adds in one step: second is true when the id was new. Otherwise the person
  // was already chosen and this call takes them out.
  if (chosenIds.insert(person.id).second) {
    chosen.push_back(person);
    return name + " chosen";
  }
  chosenIds.erase(person.id);
  std::erase_if(chosen, [&](Profile const& p) { return p.id == person.id; });
  return name + " removed";
}

std::string PickerModel::unchoose(std::size_t row) {
  if (row >= chosen.size()) return {};
  // A copy, because the erase below would leave a reference pointing at another person or past the
  // end, and the name is still needed for the text.
  Profile const person = chosen[row];
  chosenIds.erase(person.id);
  chosen.erase(chosen.begin() + static_cast<std::ptrdiff_t>(row));
  return format::authorName(person) + " removed";
}

// emplace keeps the first reason recorded for a person. The result is false when there already was
// one.
bool PickerModel::markUnavailable(std::string const& userId, std::string const& reason) {
  return unavailable.emplace(userId, reason).second;
}

// ---- New conversation and adding people ----

StartStep startStep(std::size_t chosen, std::string const& trimmedName) {
  // The name matters only from two people up. One person starts a direct conversation whatever was
  // typed, while two people and an empty name ask for the name first.
  if (chosen == 0) return StartStep::ChooseFirst;
  if (chosen == 1) return StartStep::Direct;
  return trimmedName.empty() ? StartStep::NameFirst : StartStep::Group;
}

std::string groupStartedText(std::size_t added, std::size_t invited, std::size_t notAdded) {
  std::string const phrase = conversationActions::addOutcome(added, invited, notAdded);
  return phrase.empty() ? "Group started" : "Group started. " + phrase;
}

std::string peopleAddedText(std::size_t added, std::size_t invited, std::size_t notAdded) {
  // Unlike groupStartedText, this has no lead sentence, so three zeros need a phrase of their own.
  std::string const phrase = conversationActions::addOutcome(added, invited, notAdded);
  return phrase.empty() ? "Nobody added" : phrase;
}

// Keyed by user id, the form in which pickRowText and PickerModel look reasons up. Invitations are
// written second, so someone in both lists reads "already invited".
std::map<std::string, std::string> addPeopleUnavailable(ConversationDetail const& detail) {
  std::map<std::string, std::string> reasons;
  for (auto const& p : detail.participants) reasons[p.user_id] = "already in the group";
  for (auto const& i : detail.invitations) reasons[i.user.user_id] = "already invited";
  return reasons;
}

// ---- The details page ----

bool isGroup(std::optional<ConversationDetail> const& detail) { return detail && detail->type == "group"; }

// A managed group has no managers here, not even its owner, and a missing role counts as none.
// Callers can therefore take true to mean a group that isn't managed.
bool isManager(std::optional<ConversationDetail> const& detail) {
  return isGroup(detail) && !detail->managed && detail->my_role &&
         (*detail->my_role == "owner" || *detail->my_role == "admin");
}

std::string groupName(std::optional<ConversationDetail> const& detail) {
  if (detail && detail->name) {
    // The name is tested after cleaning, so one that cleans down to nothing also gets the
    // fallback.
    std::string name = format::cleanDisplayText(*detail->name);
    if (!name.empty()) return name;
  }
  return "Group chat";
}

// The fallback is the bare username; callers that want the @ add it themselves.
std::string personName(std::optional<std::string> const& fullName, std::string const& username) {
  if (fullName) {
    std::string name = format::cleanDisplayText(*fullName);
    if (!name.empty()) return name;
  }
  return username;
}

std::string roleWithArticle(std::string const& role) {
  if (role == "owner") return "the owner";
  if (role == "admin") return "an admin";
  // Any role other than the two above reads as a member, so an unknown role still makes a
  // sentence.
  return "a member";
}

// The role is shown as the server's own word: the user's row in a group they own reads "You,
// owner".
std::string memberRowText(ConversationParticipant const& member, std::string const& myId) {
  std::string const who = member.user_id == myId ? "You" : personName(member.full_name, member.username);
  return who + ", " + member.role;
}

std::string invitationRowText(GroupInvitation const& invitation) {
  std::string text = personName(invitation.user.full_name, invitation.user.username);
  if (invitation.invited_by)
    return text + ", invited by " + personName(invitation.invited_by->full_name, invitation.invited_by->username);
  return text + ", invited";
}

// Builds the whole page state afresh from the detail, so nothing carries over from an earlier
// state. The order of the addLine calls is the order in which the summary is read.
InfoState infoState(ConversationDetail const& detail, std::string const& myId, std::string const& photoStatus,
                    bool uploadingPhoto, format::TimePoint now) {
  // isGroup, isManager and groupName take an optional, so the detail is wrapped once here.
  std::optional<ConversationDetail> const held(detail);
  bool const group = isGroup(held);
  bool const manager = isManager(held);
  InfoState s;
  s.title = "Conversation info";
  if (group) {
    s.title = groupName(held) + " info";
    addLine(s.summary, groupName(held));
    if (detail.photo_description && !detail.photo_description->empty())
      addLine(s.summary, "Group photo: " + format::cleanDisplayText(*detail.photo_description));
    // The wording turns on whether a photo is already on show: if so, others keep seeing that one
    // during the review, otherwise they see none.
    if (detail.my_pending_photo)
      addLine(s.summary, detail.photo_url ? "Your photo is waiting for review. Everyone in the group sees the photo on "
                                            "show until a moderator approves it."
                                          : "Your photo is waiting for review. Nobody else sees it until a moderator "
                                            "approves it.");
    if (detail.my_photo_notice.kind == "removed") addLine(s.summary, "Your photo was removed.");
    if (detail.my_photo_notice.kind == "rejected") addLine(s.summary, "Your new photo wasn't approved.");
    addLine(s.summary, format::speakCount(static_cast<std::int64_t>(detail.participants.size()), "member"));
    if (detail.my_role) addLine(s.summary, "You're " + roleWithArticle(*detail.my_role));
    addLine(s.summary, detail.members_can_add ? "Anyone in it can add people" : "Only admins can add people");
    if (detail.managed)
      addLine(s.summary,
              "Run from outside the app: people, roles and the name can't be changed here, and it can't be left.");
  } else {
    // Adds a line for each participant except the user and names the page after them. If nobody
    // else is listed, the title stays "Conversation info".
    for (auto const& p : detail.participants) {
      if (p.user_id == myId) continue;
      std::string const name = personName(p.full_name, p.username);
      s.title = name + " info";
      addLine(s.summary, name + ", @" + p.username);
    }
    if (detail.is_messaging_blocked) addLine(s.summary, "Messaging has been restricted due to blocking.");
  }
  // "always" is a word and not a timestamp, so it is tested before parsing. A time that can't be
  // parsed or has passed adds no line: muted until 9:00 says nothing at 10:00.
  if (detail.muted_until && *detail.muted_until == "always") {
    addLine(s.summary, "Muted until you turn it back on");
  } else if (detail.muted_until) {
    if (auto const until = format::parseTimestamp(*detail.muted_until); until && *until > now)
      addLine(s.summary, "Muted until " + format::messageTime(*until, now));
  }

  // The managed test is needed for members_can_add, which says nothing about it; isManager already
  // rules managed groups out.
  bool const canAdd = group && !detail.managed && (manager || detail.members_can_add);
  s.profile = !group;
  s.add = canAdd;
  s.rename = manager;
  // A photo waiting for review counts as having one, just like the photo on show.
  s.photo = manager && photoMenuShown(photoStatus, detail.my_pending_photo.has_value() || detail.photo_url.has_value());
  s.photoLabel = uploadingPhoto ? "Uploading photo\u2026" : "Group photo\u2026";
  s.leave = group && !detail.managed;
  s.onlyAdmins = manager;
  // The tick is the reverse of the field: members_can_add false means the box is ticked.
  s.onlyAdminsTicked = !detail.members_can_add;
  s.members = group;
  s.invited = group && !detail.invitations.empty();
  // Uses the same `now` as the summary, so both judge the mute at the same moment.
  s.muteLabel = format::isMuted(detail.muted_until, now) ? "Unmute\u2026" : "Mute\u2026";
  return s;
}

// The user's own row offers only the profile, so nobody changes their own role or removes
// themselves here. Others get the role entries only when the user is a manager: an admin opening a
// plain member sees the profile, "Make an admin" and "Remove". The third field carries the role to
// set and is empty for the other actions.
std::vector<MemberMenuItem> memberMenu(ConversationParticipant const& member, ConversationDetail const& detail,
                                       std::string const& myId) {
  std::optional<ConversationDetail> const held(detail);
  if (member.user_id == myId) return {{MemberAction::Profile, "View your &profile", ""}};
  // An ampersand in a menu label marks the access key. Unescaped, one in a person's name would
  // vanish and underline a letter.
  std::string const name = escapeAmpersands(personName(member.full_name, member.username));
  std::vector<MemberMenuItem> items{{MemberAction::Profile, "View " + name + "'s &profile", ""}};
  if (!isManager(held)) return items;
  if (member.role != "admin") items.push_back({MemberAction::MakeAdmin, "Make " + name + " an admin", "admin"});
  if (member.role != "member") items.push_back({MemberAction::MakeMember, "Make " + name + " a member", "member"});
  // Only the owner can hand ownership on. A missing my_role compares unequal, so it offers
  // nothing.
  if (member.role != "owner" && detail.my_role == std::optional<std::string>("owner"))
    items.push_back({MemberAction::MakeOwner, "Make " + name + " the owner", "owner"});
  if (member.role != "owner")
    items.push_back({MemberAction::Remove, "&Remove " + name + " from the group\u2026", ""});
  return items;
}

// Managers and the person who sent the invitation may cancel it; anyone else gets Refuse. In a
// managed group the answer is None even for the inviter.
InvitationMenu invitationMenu(GroupInvitation const& invitation, ConversationDetail const& detail,
                              std::string const& myId) {
  if (detail.managed) return InvitationMenu::None;
  // The test on myId keeps an unknown user from matching an inviter whose id is empty as well.
  bool const inviter = invitation.invited_by && !myId.empty() && invitation.invited_by->user_id == myId;
  if (!isManager(std::optional<ConversationDetail>(detail)) && !inviter) return InvitationMenu::Refuse;
  return InvitationMenu::Cancel;
}

std::string leaveMessage(ConversationDetail const& detail, std::string const& myId) {
  // Pointers into detail.participants, valid because the detail isn't changed during the call.
  std::vector<ConversationParticipant const*> others;
  for (auto const& p : detail.participants)
    if (p.user_id != myId) others.push_back(&p);
  std::string text;
  if (others.empty()) {
    text = "You're the last one in it. ";
  } else if (detail.my_role == std::optional<std::string>("owner")) {
    // Names the first admin in participant order, or the first other person if there is no admin.
    // With Ben a member and Cleo an admin after him, Cleo is named. `others` isn't empty in this
    // branch, so front() is valid.
    auto const admin = std::find_if(others.begin(), others.end(), [](auto const* p) { return p->role == "admin"; });
    auto const* next = admin != others.end() ? *admin : others.front();
    text = personName(next->full_name, next->username) + " will become the owner. ";
  }
  return text + "Someone would have to add you again for you to come back.";
}

std::string removePhotoMessage(ConversationDetail const& detail) {
  // With no photo on show, the one being removed can only be the one waiting.
  if (!detail.photo_url) return "It's waiting for review, so nobody else has seen it.";
  std::string text = "Everyone in the group sees that you removed it.";
  if (detail.my_pending_photo) text += " Your photo waiting for review goes too.";
  return text;
}

std::string currentPhotoDescription(ConversationDetail const& detail) {
  // The waiting photo comes first even when it has no description: the result is then empty and
  // not the text of the photo on show.
  if (detail.my_pending_photo) return detail.my_pending_photo->description.value_or("");
  return detail.photo_description.value_or("");
}

// ---- The Messages tab's actions menu ----

std::vector<ListMenuItem> listActionsMenu(sdk::models::ConversationListItem const& row, bool anyUnread) {
  // Open, Mute, Info, Archive and New are there for any row. Reading this row depends on its own
  // count, "Mark all read" on the flag from the caller, so a read row can still offer the latter.
  std::vector<ListMenuItem> items{{ListAction::Open, "&Open", "Enter"}};
  if (row.unread_count > 0) items.push_back({ListAction::MarkRead, "&Mark conversation as read", ""});
  // The label is left empty because the view puts its own mute items in this place.
  items.push_back({ListAction::Mute, "", ""});
  items.push_back({ListAction::Info, "Conversation &info\u2026", ""});
  items.push_back({ListAction::Archive, "&Archive conversation\u2026", "Delete"});
  items.push_back({ListAction::Separator, "", ""});
  if (anyUnread) items.push_back({ListAction::MarkAllRead, "Mark a&ll read", ""});
  items.push_back({ListAction::New, "&New conversation\u2026", "Ctrl+Shift+N"});
  return items;
}

std::string invitationName(std::vector<sdk::models::MyGroupInvitation> const& invitations, std::int64_t id) {
  for (auto const& i : invitations) {
    if (i.conversation_id != id) continue;
    if (i.name) {
      std::string name = format::cleanDisplayText(*i.name);
      if (!name.empty()) return name;
    }
    // The id has matched, so the search ends even if the name was missing or empty, and the
    // general wording is used.
    break;
  }
  return "the group";
}

}  // namespace talvoro::ui
