/*
 * Checks the functions that turn conversation data into sentences, menu items, button states and
 * key actions. Small builders make the model objects, and the tests then change single fields on
 * copies to show which field drives which text. No window is created; the toolkit is needed just
 * for its key and modifier constants. Clock time is passed in as an argument, so the expected mute
 * texts don't depend on when the tests run.
 */
#include <gtest/gtest.h>
#include <wx/defs.h>

#include <nlohmann/json.hpp>

#include "format/time.h"
#include "ui/conversations/group_rules.h"

namespace talvoro::ui {
namespace {

using nlohmann::json;
using sdk::models::ConversationDetail;
using sdk::models::ConversationParticipant;
using sdk::models::GroupInvitation;
using sdk::models::Profile;

// Takes the id and the username separately, so a test can tell which one is used: chosen and
// unavailable people are looked up by "u-ana", while the row text shows "@ana".
Profile person(std::string id, std::string username, std::optional<std::string> fullName) {
  Profile p;
  p.id = std::move(id);
  p.username = std::move(username);
  p.full_name = std::move(fullName);
  return p;
}

// The id doubles as the username. With no full name given, texts fall back to that username, which
// is why later expectations read "u-ann info" or "u-ann, @u-ann".
ConversationParticipant member(std::string id, std::string role, std::optional<std::string> fullName = std::nullopt) {
  ConversationParticipant p;
  p.user_id = id;
  p.username = id;
  p.role = std::move(role);
  p.full_name = std::move(fullName);
  return p;
}

// Passing no inviter leaves invited_by empty, a case of its own: the row then ends in plain
// "invited", and the menu can't match the user as inviter.
GroupInvitation invitation(std::string user, std::optional<std::string> by) {
  GroupInvitation i;
  i.user.user_id = user;
  i.user.username = user;
  if (by) {
    sdk::models::ConversationListPerson inviter;
    inviter.user_id = *by;
    inviter.username = *by;
    i.invited_by = inviter;
  }
  return i;
}

// myRole and the role inside the user's own participant entry are set independently, and nothing
// here makes them agree. Some tests rely on that to show which of the two decides. Members may add
// people by default, so tests of the restriction must switch it off.
ConversationDetail group(std::string myRole, std::vector<ConversationParticipant> members) {
  ConversationDetail d;
  d.id = 7;
  d.type = "group";
  d.name = "Book club";
  d.my_role = std::move(myRole);
  d.participants = std::move(members);
  d.members_can_add = true;
  return d;
}

// Dereferences the parse result without a check, so it is meant for well-formed literals only.
format::TimePoint at(char const* text) { return *format::parseTimestamp(text); }

// The phrase lists added, invited and not added in that order, and a zero count drops out together
// with its comma. Three zeros give an empty phrase, which the two wrapping functions below must
// handle.
TEST(GroupRules, AddOutcomeCountsInOrderAndSkipsZeros) {
  struct Case {
    std::size_t added, invited, notAdded;
    char const* phrase;
  } const cases[] = {
      {2, 1, 0, "2 added, 1 invited"}, {0, 0, 1, "1 couldn't be added"}, {0, 0, 0, ""},
      {1, 0, 3, "1 added, 3 couldn't be added"}, {0, 2, 0, "2 invited"},
  };
  for (auto const& c : cases)
    EXPECT_EQ(conversationActions::addOutcome(c.added, c.invited, c.notAdded), c.phrase) << c.phrase;
  // The phrase follows "Group started" after a full stop and a space. When it is empty the
  // separator goes too, so no dangling ". " is left behind.
  EXPECT_EQ(groupStartedText(2, 0, 1), "Group started. 2 added, 1 couldn't be added");
  EXPECT_EQ(groupStartedText(0, 0, 0), "Group started");
  EXPECT_EQ(peopleAddedText(0, 0, 0), "Nobody added");
  EXPECT_EQ(peopleAddedText(0, 1, 0), "1 invited");
}

// The choice is a number of hours: 168 is 7 days, so 1 March 10:00 becomes 8 March 10:00. The
// start time carries .750 seconds, which rounding would push to 10:00:01; the expected 10:00:00
// shows the fraction is cut off.
TEST(GroupRules, MuteUntilIsCountedFromTheChoiceInWholeUtcSeconds) {
  auto const now = at("2024-03-01T10:00:00.750Z");
  EXPECT_EQ(conversationActions::muteUntil(168, now), "2024-03-08T10:00:00Z");
  EXPECT_EQ(conversationActions::muteUntil(1, now), "2024-03-01T11:00:00Z");
  EXPECT_EQ(conversationActions::muteBody(std::string("always")).dump(), R"({"until":"always"})");
  // An unmute always names the key, never an empty object.
  EXPECT_EQ(conversationActions::muteBody(std::nullopt).dump(), R"({"until":null})");
  EXPECT_EQ(conversationActions::muteOutcome(std::nullopt), "Unmuted");
  EXPECT_EQ(conversationActions::muteOutcome(std::string("2024-03-08T10:00:00Z")), "Muted");
  // Must stop the test on failure, because the next line reads index 2 and would run past the end
  // of a shorter array.
  ASSERT_EQ(std::size(conversationActions::kMuteChoices), 3u);
  EXPECT_STREQ(conversationActions::kMuteChoices[2].label, "For 1 &week");
}

// u-bo is both chosen and unavailable, and the reason wins over "chosen". The u-di name holds just
// spaces and one non-ASCII character with nothing to read, so the row treats it like a missing
// name and shows the handle alone.
TEST(GroupRules, PickRowsNameTheHandleAndAReasonOverChosen) {
  std::set<std::string> chosen{"u-ana", "u-bo"};
  std::map<std::string, std::string> unavailable{{"u-bo", "already invited"}};
  struct Case {
    Profile who;
    bool results;
    char const* text;
  } const cases[] = {
      {person("u-ana", "ana", "Ana Ferreira"), true, "Ana Ferreira, @ana, chosen"},
      {person("u-bo", "bo", "Bo"), true, "Bo, @bo, already invited"},
      {person("u-cy", "cy", std::nullopt), true, "@cy"},
      {person("u-di", "di", "  \xEF\xBF\xBC "), true, "@di"},
      {person("u-ana", "ana", "Ana Ferreira"), false, "Ana Ferreira, @ana"},
  };
  // Null for both collections stands for a row outside the results, which carries no state: Ana is
  // in the chosen set, yet her last case ends at "@ana".
  for (auto const& c : cases)
    EXPECT_EQ(pickRowText(c.who, c.results ? &chosen : nullptr, c.results ? &unavailable : nullptr), c.text);
}

// A count of 1 still reads "1 people", while 0 has its own sentence without the key hint.
TEST(GroupRules, PickerStatusKeepsPluralAndNamesThisSystemsKeys) {
  EXPECT_EQ(pickerFoundLine(1), "1 people found. Enter or Space chooses, Alt+Enter shows their profile.");
  EXPECT_EQ(pickerFoundLine(0), "No people found");
  auto const left = withoutSelf({person("me", "me", "Me"), person("u-a", "a", std::nullopt)}, "me");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].id, "u-a");
  EXPECT_TRUE(withoutSelf({person("me", "me", "Me")}, "me").empty());
}

// Each row sends one key press to both lists. Modifiers must match exactly: Alt+Enter opens the
// profile from the results, but Alt+Shift+Enter does nothing. Space without a selected row does
// nothing, and Delete acts in the chosen list alone.
TEST(GroupRules, PickerKeys) {
  struct Case {
    int key, modifiers;
    bool selected;
    PickKey results, chosen;
  } const cases[] = {
      {WXK_SPACE, wxMOD_NONE, true, PickKey::Toggle, PickKey::Unchoose},
      {WXK_SPACE, wxMOD_NONE, false, PickKey::None, PickKey::None},
      {WXK_SPACE, wxMOD_SHIFT, true, PickKey::None, PickKey::None},
      {WXK_RETURN, wxMOD_ALT, true, PickKey::Profile, PickKey::None},
      {WXK_NUMPAD_ENTER, wxMOD_ALT, true, PickKey::Profile, PickKey::None},
      {WXK_RETURN, wxMOD_ALT | wxMOD_SHIFT, true, PickKey::None, PickKey::None},
      {WXK_RETURN, wxMOD_NONE, true, PickKey::None, PickKey::None},  // activation chooses
      {WXK_DELETE, wxMOD_NONE, true, PickKey::None, PickKey::Unchoose},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(resultsKey(c.key, c.modifiers, c.selected), c.results) << c.key << " " << c.modifiers;
    EXPECT_EQ(chosenKey(c.key, c.modifiers, c.selected), c.chosen) << c.key << " " << c.modifiers;
  }
}

// The steps share one model, so their order matters: each expectation builds on who was chosen or
// marked before it. The group name field appears from the second chosen person and goes away again
// when one is left.
TEST(GroupRules, PickerModelChoosesUnchoosesAndKeepsTheFirstReason) {
  PickerModel model(std::map<std::string, std::string>{{"u-bo", "already in the group"}});
  bool changed = false;
  EXPECT_EQ(model.toggle(person("u-ana", "ana", "Ana"), changed), "Ana chosen");
  EXPECT_TRUE(changed);
  EXPECT_FALSE(model.showsGroupName());
  EXPECT_EQ(model.toggle(person("u-cy", "cy", std::nullopt), changed), "cy chosen");
  EXPECT_TRUE(model.showsGroupName());
  // Toggling an unavailable person returns the reason and leaves the chosen list alone. The flag
  // was true after the first toggle, so false here shows that toggle clears it as well as sets it.
  EXPECT_EQ(model.toggle(person("u-bo", "bo", "Bo"), changed), "Bo, already in the group");
  EXPECT_FALSE(changed);
  EXPECT_EQ(model.chosen.size(), 2u);

  // Marked after being chosen: stays chosen, only the chosen list removes them.
  EXPECT_TRUE(model.markUnavailable("u-ana", "already invited"));
  // A second mark for the same id returns false and doesn't overwrite the stored reason.
  EXPECT_FALSE(model.markUnavailable("u-ana", "something else"));
  EXPECT_EQ(model.unavailable.at("u-ana"), "already invited");
  EXPECT_EQ(model.toggle(person("u-ana", "ana", "Ana"), changed), "Ana, already invited");
  EXPECT_TRUE(model.isChosen("u-ana"));

  // The index follows the order of choosing: Ana is 0 and cy is 1. An index past the end, such as
  // 5, returns an empty text and removes nobody, so one person remains for the check after it.
  EXPECT_EQ(model.unchoose(0), "Ana removed");
  EXPECT_EQ(model.unchoose(5), "");
  EXPECT_FALSE(model.showsGroupName());
  // Removing through toggle must empty both the chosen list and the id collection; if they drifted
  // apart, isChosen and the list could disagree.
  EXPECT_EQ(model.toggle(person("u-cy", "cy", std::nullopt), changed), "cy removed");
  EXPECT_TRUE(model.chosen.empty());
  EXPECT_TRUE(model.chosenIds.empty());
}

// The number of people decides first. With nobody chosen a name doesn't help, with one person the
// name is ignored, and from two on an empty name asks for one before the group can start.
TEST(GroupRules, StartStepsBySizeAndName) {
  struct Case {
    std::size_t chosen;
    char const* name;
    StartStep step;
  } const cases[] = {
      {0, "Walks", StartStep::ChooseFirst}, {1, "", StartStep::Direct}, {1, "Ignored", StartStep::Direct},
      {2, "", StartStep::NameFirst},        {3, "Walks", StartStep::Group},
  };
  for (auto const& c : cases) EXPECT_EQ(startStep(c.chosen, c.name), c.step) << c.chosen << " " << c.name;
}

// u-ann is both a member and an invitee. Invitations are applied after members and replace the
// reason, so she reads "already invited", not "already in the group".
TEST(GroupRules, AddPeopleMarksMembersAndInviteesInviteeLast) {
  auto d = group("admin", {member("me", "admin"), member("u-ann", "member")});
  d.invitations = {invitation("u-ann", "me"), invitation("u-zed", std::nullopt)};
  auto const reasons = addPeopleUnavailable(d);
  EXPECT_EQ(reasons.at("me"), "already in the group");
  EXPECT_EQ(reasons.at("u-ann"), "already invited");
  EXPECT_EQ(reasons.at("u-zed"), "already invited");
}

// The later groups are copies of the first admin group, so they inherit its three members and the
// switched-off members_can_add. Changing that group changes the expected summaries further down.
TEST(GroupRules, InfoStateOverKindsAndRoles) {
  auto const now = at("2026-12-17T10:00:00Z");
  auto admin = group("admin", {member("me", "admin"), member("u-a", "owner"), member("u-b", "member")});
  admin.members_can_add = false;
  auto s = infoState(admin, "me", "", false, now);
  EXPECT_EQ(s.title, "Book club info");
  EXPECT_EQ(s.summary, "Book club\n3 members\nYou're an admin\nOnly admins can add people");
  EXPECT_TRUE(s.add && s.rename && s.leave && s.onlyAdmins && s.onlyAdminsTicked && s.members);
  EXPECT_FALSE(s.profile || s.photo || s.invited);
  EXPECT_EQ(s.muteLabel, "Mute\u2026");

  // A member may add only where members may.
  auto plain = admin;
  // Just my_role changes; the user's own participant entry still says "admin". The summary reads
  // "You're a member", so my_role is what counts.
  plain.my_role = "member";
  s = infoState(plain, "me", "open", false, now);
  EXPECT_FALSE(s.add || s.rename || s.photo || s.onlyAdmins);
  EXPECT_TRUE(s.leave);
  EXPECT_EQ(s.summary, "Book club\n3 members\nYou're a member\nOnly admins can add people");
  plain.members_can_add = true;
  EXPECT_TRUE(infoState(plain, "me", "", false, now).add);

  // A managed group: nothing to change, even for its owner.
  auto managed = admin;
  managed.my_role = "owner";
  managed.managed = true;
  managed.muted_until = "always";
  s = infoState(managed, "me", "open", false, now);
  EXPECT_FALSE(s.add || s.rename || s.photo || s.leave || s.onlyAdmins);
  EXPECT_TRUE(s.summary.ends_with("it can't be left.\nMuted until you turn it back on"));
  EXPECT_EQ(s.muteLabel, "Unmute\u2026");

  // Photos: a pending one shows the button whatever the upload state.
  auto photo = admin;
  // A name of blanks counts as no name, so both the title and the first summary line fall back to
  // "Group chat".
  photo.name = " ";
  photo.my_pending_photo = sdk::models::GroupPhoto{};
  photo.invitations = {invitation("u-z", "me")};
  photo.muted_until = "2026-12-17T09:00:00Z";  // past
  s = infoState(photo, "me", "", true, now);
  EXPECT_EQ(s.title, "Group chat info");
  EXPECT_TRUE(s.photo && s.invited);
  EXPECT_EQ(s.photoLabel, "Uploading photo\u2026");
  // The pending photo line sits between the name and the member count. There is no mute line,
  // because 09:00 lies an hour before the given now.
  EXPECT_EQ(s.summary,
            "Group chat\nYour photo is waiting for review. Nobody else sees it until a moderator approves it.\n"
            "3 members\nYou're an admin\nOnly admins can add people");

  // A direct conversation: the other person, blocking; profile and mute only.
  ConversationDetail direct;
  // A direct conversation has no name of its own here; the title comes from the participant who
  // isn't "me".
  direct.type = "direct";
  direct.participants = {member("me", "member"), member("u-ann", "member")};
  direct.is_messaging_blocked = true;
  s = infoState(direct, "me", "open", false, now);
  EXPECT_EQ(s.title, "u-ann info");
  EXPECT_EQ(s.summary, "u-ann, @u-ann\nMessaging has been restricted due to blocking.");
  EXPECT_TRUE(s.profile);
  EXPECT_FALSE(s.add || s.rename || s.photo || s.leave || s.onlyAdmins || s.members || s.invited);
}

// The user's own row says "You" in place of a name. Role matching is case-sensitive, and an
// unrecognised role such as "Owner" falls back to "a member".
TEST(GroupRules, RowsAndRoles) {
  EXPECT_EQ(memberRowText(member("me", "admin"), "me"), "You, admin");
  EXPECT_EQ(memberRowText(member("u-a", "member", "Ana"), "me"), "Ana, member");
  auto by = invitation("u-z", "u-b");
  by.invited_by->full_name = "Bo";
  EXPECT_EQ(invitationRowText(by), "u-z, invited by Bo");
  EXPECT_EQ(invitationRowText(invitation("u-z", std::nullopt)), "u-z, invited");
  for (auto const& [role, phrase] : std::map<std::string, std::string>{
           {"owner", "the owner"}, {"admin", "an admin"}, {"member", "a member"}, {"Owner", "a member"}})
    EXPECT_EQ(roleWithArticle(role), phrase) << role;
}

// Keeps the ampersands in the labels, so comparing the result checks access keys and escaping as
// well as wording and order.
std::vector<std::string> labels(std::vector<MemberMenuItem> const& items) {
  std::vector<std::string> out;
  for (auto const& i : items) out.push_back(i.label);
  return out;
}

// In wxWidgets menu labels a single & marks the access key and && shows a literal ampersand. The
// name "Ann & Co" must therefore appear doubled, or it would claim an access key of its own.
TEST(GroupRules, MemberMenusByRole) {
  auto owned = group("owner", {member("me", "owner"), member("u-a", "admin", "Ann & Co"), member("u-m", "member", "Mo")});
  EXPECT_EQ(labels(memberMenu(owned.participants[1], owned, "me")),
            (std::vector<std::string>{"View Ann && Co's &profile", "Make Ann && Co a member", "Make Ann && Co the owner",
                                      "&Remove Ann && Co from the group\u2026"}));
  // Index 2 is the "Make Ann && Co the owner" item of the list just compared, so this depends on
  // that order.
  EXPECT_EQ(memberMenu(owned.participants[1], owned, "me")[2].role, "owner");
  EXPECT_EQ(labels(memberMenu(owned.participants[0], owned, "me")), (std::vector<std::string>{"View your &profile"}));

  auto administered = owned;
  administered.my_role = "admin";
  administered.participants[0].role = "admin";
  administered.participants[1].role = "owner";
  EXPECT_EQ(labels(memberMenu(administered.participants[2], administered, "me")),
            (std::vector<std::string>{"View Mo's &profile", "Make Mo an admin", "&Remove Mo from the group\u2026"}));
  // The owner's row: no removal and no ownership item.
  EXPECT_EQ(labels(memberMenu(administered.participants[1], administered, "me")),
            (std::vector<std::string>{"View Ann && Co's &profile", "Make Ann && Co an admin", "Make Ann && Co a member"}));

  // A managed group leaves just the profile item even for its owner, the same menu a plain member
  // gets.
  auto managed = owned;
  managed.managed = true;
  EXPECT_EQ(memberMenu(managed.participants[2], managed, "me").size(), 1u);
  auto plain = owned;
  plain.my_role = "member";
  EXPECT_EQ(memberMenu(plain.participants[2], plain, "me").size(), 1u);
}

// Cancel is for the inviter or someone who manages the group; others get Refuse, also when the
// inviter is unknown. Managed comes before both: at the end the user is admin and inviter, yet the
// result is None.
TEST(GroupRules, InvitationMenusByManagerAndInviter) {
  auto d = group("member", {member("me", "member")});
  EXPECT_EQ(invitationMenu(invitation("u-z", "me"), d, "me"), InvitationMenu::Cancel);
  EXPECT_EQ(invitationMenu(invitation("u-z", "u-b"), d, "me"), InvitationMenu::Refuse);
  EXPECT_EQ(invitationMenu(invitation("u-z", std::nullopt), d, "me"), InvitationMenu::Refuse);
  d.my_role = "admin";
  EXPECT_EQ(invitationMenu(invitation("u-z", "u-b"), d, "me"), InvitationMenu::Cancel);
  d.managed = true;
  EXPECT_EQ(invitationMenu(invitation("u-z", "me"), d, "me"), InvitationMenu::None);
}

// An admin is preferred as successor: Ada is named although Mo comes earlier in the list. Once Ada
// is a member too, list order decides and Mo is named.
TEST(GroupRules, LeaveMessages) {
  constexpr char kBack[] = "Someone would have to add you again for you to come back.";
  auto owned = group("owner", {member("me", "owner"), member("u-mo", "member", "Mo"), member("u-ada", "admin", "Ada")});
  EXPECT_EQ(leaveMessage(owned, "me"), std::string("Ada will become the owner. ") + kBack);
  owned.participants[2].role = "member";
  EXPECT_EQ(leaveMessage(owned, "me"), std::string("Mo will become the owner. ") + kBack);
  // The user's own entry is never the successor.
  auto first = group("owner", {member("me", "admin"), member("u-mo", "member", "Mo")});
  // The user's own entry is an admin here and would win by the admin preference if it weren't
  // skipped by id.
  EXPECT_EQ(leaveMessage(first, "me"), std::string("Mo will become the owner. ") + kBack);
  auto plain = owned;
  plain.my_role = "member";
  EXPECT_EQ(leaveMessage(plain, "me"), kBack);
  EXPECT_EQ(leaveMessage(group("owner", {member("me", "owner")}), "me"), std::string("You're the last one in it. ") + kBack);
}

// Walks through three states: a shown photo, a shown photo plus a pending one, and a pending one
// alone. While a pending photo exists the description is empty, even though "A lake" is still
// stored for the shown photo.
TEST(GroupRules, PhotoRemovalAndDescriptionTexts) {
  auto d = group("owner", {});
  d.photo_url = "https://img/p.jpg";
  d.photo_description = "A lake";
  EXPECT_EQ(removePhotoMessage(d), "Everyone in the group sees that you removed it.");
  EXPECT_EQ(currentPhotoDescription(d), "A lake");
  d.my_pending_photo = sdk::models::GroupPhoto{};
  EXPECT_EQ(removePhotoMessage(d), "Everyone in the group sees that you removed it. Your photo waiting for review goes too.");
  EXPECT_EQ(currentPhotoDescription(d), "");  // the pending photo has none
  d.photo_url.reset();
  EXPECT_EQ(removePhotoMessage(d), "It's waiting for review, so nobody else has seen it.");
}

// With unread messages both mark-read items are present; with none, both are gone. The separator
// stays in either case, because New still follows it.
TEST(GroupRules, ListActionsMenuFollowsUnreadCounts) {
  sdk::models::ConversationListItem row;
  row.unread_count = 3;
  auto items = listActionsMenu(row, true);
  std::vector<ListAction> actions;
  for (auto const& i : items) actions.push_back(i.action);
  EXPECT_EQ(actions, (std::vector<ListAction>{ListAction::Open, ListAction::MarkRead, ListAction::Mute, ListAction::Info,
                                              ListAction::Archive, ListAction::Separator, ListAction::MarkAllRead,
                                              ListAction::New}));
  EXPECT_EQ(items.back().shortcut, "Ctrl+Shift+N");
  row.unread_count = 0;
  // Without this the second menu's actions would be appended to the first's.
  actions.clear();
  for (auto const& i : listActionsMenu(row, false)) actions.push_back(i.action);
  EXPECT_EQ(actions, (std::vector<ListAction>{ListAction::Open, ListAction::Mute, ListAction::Info, ListAction::Archive,
                                              ListAction::Separator, ListAction::New}));
}

// The name is trimmed, so " Night owls " loses its outer blanks. An invitation without a name and
// an id that matches no invitation give the same fallback, "the group".
TEST(GroupRules, JoinedNameFromTheInvitationsAsTheyStand) {
  sdk::models::MyGroupInvitation named, unnamed;
  named.conversation_id = 1;
  named.name = " Night owls ";
  unnamed.conversation_id = 2;
  EXPECT_EQ(invitationName({named, unnamed}, 1), "Night owls");
  EXPECT_EQ(invitationName({named, unnamed}, 2), "the group");
  EXPECT_EQ(invitationName({named}, 3), "the group");
}

}  // namespace
}  // namespace talvoro::ui
