// What the people picker, the new-conversation and add-people dialogs, the
// details page of a conversation, the mute choices and the Messages tab's
// actions menu decide, without widgets.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "format/time.h"
#include "sdk/models/ConversationDetail.h"
#include "sdk/models/ConversationListItem.h"
#include "sdk/models/ConversationParticipant.h"
#include "sdk/models/GroupInvitation.h"
#include "sdk/models/MyGroupInvitation.h"
#include "sdk/models/Profile.h"

namespace talvoro::ui {

namespace conversationActions {

// "2 added, 1 invited"; "1 couldn't be added"; empty when all are zero.
std::string addOutcome(std::size_t added, std::size_t invited, std::size_t notAdded);

// ---- Mute ----

struct MuteChoice {
  char const* label;  // with its mnemonic
  std::int64_t hours;
};
inline constexpr MuteChoice kMuteChoices[] = {{"For 1 &hour", 1}, {"For &8 hours", 8}, {"For 1 &week", 168}};
inline constexpr char kMuteForever[] = "Until I turn it back &on";
inline constexpr char kUnmute[] = "&Unmute";
inline constexpr char kMuteSubmenu[] = "M&ute";

// The setting a timed choice asks for: `now` plus the hours, whole seconds, UTC.
std::string muteUntil(std::int64_t hours, format::TimePoint now);
// {"until": value} or {"until": null}.
nlohmann::json muteBody(std::optional<std::string> const& until);
// "Muted" when the service holds a setting, "Unmuted" otherwise.
std::string muteOutcome(std::optional<std::string> const& mutedUntil);

}  // namespace conversationActions

// ---- The people picker ----

// "Ana Ferreira, @ana", "@ana"; with the reason (", already invited") or
// ", chosen" for the results list. The reason wins.
std::string pickRowText(sdk::models::Profile const& person, std::set<std::string> const* chosenIds,
                        std::map<std::string, std::string> const* unavailable);
// The status line after a search that found `found` people.
std::string pickerFoundLine(std::size_t found);
// The found people without the signed-in user.
std::vector<sdk::models::Profile> withoutSelf(std::vector<sdk::models::Profile> people, std::string const& me);

// What a key does on the results or the chosen list.
enum class PickKey { None, Toggle, Profile, Unchoose };
PickKey resultsKey(int keyCode, int modifiers, bool rowSelected);
PickKey chosenKey(int keyCode, int modifiers, bool rowSelected);

// The chosen people and who may not be chosen, as the picker keeps them.
class PickerModel {
 public:
  explicit PickerModel(std::map<std::string, std::string> unavailable = {}) : unavailable(std::move(unavailable)) {}

  // Chooses or unchooses a found person; the text to speak. `changed` tells
  // whether anything changed (an unavailable person changes nothing).
  std::string toggle(sdk::models::Profile const& person, bool& changed);
  // Removes the chosen person at `row`; the text to speak, empty when there
  // is no such row.
  std::string unchoose(std::size_t row);
  // Keeps the first reason given; whether the person was newly marked.
  bool markUnavailable(std::string const& userId, std::string const& reason);
  bool isChosen(std::string const& userId) const { return chosenIds.count(userId) > 0; }
  // Whether the group name box shows, when the picker has one.
  bool showsGroupName() const { return chosen.size() >= 2; }

  std::vector<sdk::models::Profile> chosen;  // in the order chosen
  std::set<std::string> chosenIds;
  std::map<std::string, std::string> unavailable;
};

// ---- New conversation and adding people ----

enum class StartStep { ChooseFirst, Direct, NameFirst, Group };
StartStep startStep(std::size_t chosen, std::string const& trimmedName);
// "Group started", or "Group started. 2 added, 1 couldn't be added".
std::string groupStartedText(std::size_t added, std::size_t invited, std::size_t notAdded);
// The phrase of an add answer, or "Nobody added".
std::string peopleAddedText(std::size_t added, std::size_t invited, std::size_t notAdded);
// Members are "already in the group", invitees "already invited" (an
// invitee who is also listed as a member reads "already invited").
std::map<std::string, std::string> addPeopleUnavailable(sdk::models::ConversationDetail const& detail);

// ---- The details page ----

bool isGroup(std::optional<sdk::models::ConversationDetail> const& detail);
bool isManager(std::optional<sdk::models::ConversationDetail> const& detail);
// The cleaned name, or "Group chat".
std::string groupName(std::optional<sdk::models::ConversationDetail> const& detail);
std::string personName(std::optional<std::string> const& fullName, std::string const& username);
// "the owner", "an admin", "a member" (any other role too).
std::string roleWithArticle(std::string const& role);
// "You, admin"; "Ana Ferreira, member".
std::string memberRowText(sdk::models::ConversationParticipant const& member, std::string const& myId);
// "Ana Ferreira, invited by Ben Adler"; "Ana Ferreira, invited".
std::string invitationRowText(sdk::models::GroupInvitation const& invitation);

struct InfoState {
  std::string title;
  std::string summary;
  bool profile = false, add = false, rename = false, photo = false, leave = false;
  bool onlyAdmins = false;         // the check box shows
  bool onlyAdminsTicked = false;   // ticked: members may not add
  bool members = false, invited = false;
  std::string muteLabel;   // "Mute…" or "Unmute…"
  std::string photoLabel;  // "Group photo…" or "Uploading photo…"
};
InfoState infoState(sdk::models::ConversationDetail const& detail, std::string const& myId,
                    std::string const& photoStatus, bool uploadingPhoto, format::TimePoint now);

enum class MemberAction { Profile, MakeAdmin, MakeMember, MakeOwner, Remove };
struct MemberMenuItem {
  MemberAction action;
  std::string label;  // names with "&" doubled
  std::string role;   // the role a Make item gives
};
std::vector<MemberMenuItem> memberMenu(sdk::models::ConversationParticipant const& member,
                                       sdk::models::ConversationDetail const& detail, std::string const& myId);

enum class InvitationMenu { None, Refuse, Cancel };
// None in a managed group; Refuse (spoken) for someone who neither manages
// the group nor sent the invitation.
InvitationMenu invitationMenu(sdk::models::GroupInvitation const& invitation,
                              sdk::models::ConversationDetail const& detail, std::string const& myId);

// The leave confirmation's message.
std::string leaveMessage(sdk::models::ConversationDetail const& detail, std::string const& myId);
// The photo removal confirmation's message.
std::string removePhotoMessage(sdk::models::ConversationDetail const& detail);
// The description the describe dialog starts with.
std::string currentPhotoDescription(sdk::models::ConversationDetail const& detail);

// ---- The Messages tab's actions menu ----

enum class ListAction { Open, MarkRead, Mute, Info, Archive, Separator, MarkAllRead, New };
struct ListMenuItem {
  ListAction action;
  std::string label;     // with its mnemonic; empty for the mute items and the separator
  std::string shortcut;  // shown after a tab
};
std::vector<ListMenuItem> listActionsMenu(sdk::models::ConversationListItem const& row, bool anyUnread);
// The joined group's name from the invitations as they stand, else "the group".
std::string invitationName(std::vector<sdk::models::MyGroupInvitation> const& invitations, std::int64_t id);

}  // namespace talvoro::ui
