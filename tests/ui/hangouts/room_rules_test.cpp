/*
 * Checks the decisions of the room view as plain functions: button and status texts, roster rows,
 * the strip for a person, menus, volumes, bans, and when chat or focus may move. A person is built
 * with person(), a few flags are set, and the resulting text or row is compared. Many cases are
 * tables, each row giving the inputs followed by the expected answer. Volumes are linear, with 1.0
 * as 100%, and are rounded to whole percentages on the way out.
 */
#include "ui/hangouts/room_rules.h"

#include <gtest/gtest.h>

namespace talvoro::ui {
namespace {

// The identity is built from `name` before the name is moved into the person; after the move the
// parameter could no longer be relied on.
hangout::Person person(std::string name, std::string role = "") {
  hangout::Person p;
  p.identity = "id-" + name;
  p.name = std::move(name);
  p.role = std::move(role);
  return p;
}

// Only labels are kept, so an empty string in the lists expected below stands for a separator.
std::vector<std::string> labels(std::vector<PersonMenuItem> const& items) {
  std::vector<std::string> out;
  for (auto const& item : items) out.push_back(item.label);
  return out;
}

TEST(RoomRules, PrimaryLabelAndStatusLine) {
  // The first flag picks between the microphone and the raised hand. On the stage the second flag
  // decides the wording, and off it the third does.
  EXPECT_EQ(primaryLabel(true, true, false), "Unmute microphone");
  EXPECT_EQ(primaryLabel(true, false, true), "Mute microphone");
  EXPECT_EQ(primaryLabel(false, false, true), "Lower hand");
  EXPECT_EQ(primaryLabel(false, true, false), "Raise hand");
  // The count of people matters only once connected (2). In state 0 there is no line at all, which
  // differs from an empty one.
  EXPECT_EQ(roomStatusLine(0, 3), std::nullopt);
  EXPECT_EQ(roomStatusLine(1, 3), "Connecting…");
  EXPECT_EQ(roomStatusLine(2, 3), "Connected, 3 here");
  EXPECT_EQ(roomStatusLine(3, 3), "Reconnecting…");
}

TEST(RoomRules, RosterRowsAndStateCell) {
  auto speaker = person("finch");
  speaker.onStage = true;
  speaker.muted = false;
  speaker.speaking = true;
  speaker.volume = 0.8f;
  EXPECT_EQ(format::rosterLabel(rosterEntry(speaker, false)),
            "finch, Speaker, Unmuted, Currently speaking, volume 80%");
  EXPECT_EQ(rosterStateCell(speaker), "Unmuted, speaking");

  auto listener = person("wren");
  listener.handRaised = true;
  listener.muted = true;  // a listener's mute flag is not spoken as muted
  EXPECT_EQ(rosterStateCell(listener), "Hand raised, Unmuted");
  // The same person changes from "Hand raised, Unmuted" to "Muted" just by being on the stage:
  // there the mute flag counts and the raised hand is no longer mentioned.
  listener.onStage = true;
  EXPECT_EQ(rosterStateCell(listener), "Muted");

  auto owner = person("owl", "owner");
  // The owner is never put on the stage here, so the owner flag alone must be enough for the mute
  // flag to count.
  owner.owner = true;
  owner.muted = true;
  EXPECT_EQ(rosterStateCell(owner), "Muted");

  struct Case {
    float volume;
    bool you;
    std::uint32_t percent;
  } const volumes[] = {{1.25f, false, 125}, {0.995f, false, 100}, {0.5f, true, 100}, {0.0f, false, 0}};
  for (auto const& c : volumes) {
    auto p = person("kit");
    p.volume = c.volume;
    p.you = c.you;
    EXPECT_EQ(rosterEntry(p, true).volume, c.percent) << c.volume;
  }
  auto centred = person("lark");
  centred.centred = true;
  // The person's mark appears in the row only if the second argument allows it, so the same person
  // is centred in one entry and not in the next.
  EXPECT_TRUE(rosterEntry(centred, true).centred);
  EXPECT_FALSE(rosterEntry(centred, false).centred);
}

TEST(RoomRules, PersonStripForOthersAndYourself) {
  auto me = person("me");
  me.you = true;
  me.volume = 0.4f;
  // For yourself the stored 0.4 is ignored: the strip shows 100, and the fifth value, true for
  // others, is false.
  EXPECT_EQ(personStripRow(me), (StripRow{"me (you)", 100, true, true, false, false}));
  auto other = person("finch");
  other.volume = 1.13f;
  EXPECT_EQ(personStripRow(other), (StripRow{"finch", 113, true, true, true, false}));
}

TEST(RoomRules, ChatFollowsFromTheEndUnlessTheLineWouldBeHeardTwice) {
  struct Case {
    char const* name;
    std::optional<std::size_t> selected;
    std::size_t count;
    bool focused;
    bool spoken;
    bool follows;
  };
  // `count` is taken before the new line is added, so 9 of 10 is the last row. Having nothing
  // selected counts as being at the end, even in an empty list.
  Case const cases[] = {
      {"nothing selected, nothing listed", std::nullopt, 0, false, true, true},
      {"nothing selected", std::nullopt, 10, false, true, true},
      {"on the last line", 9, 10, false, true, true},
      {"reading an older line", 4, 10, false, false, false},
      // the screen reader would read the new row after the spoken line
      {"on the last line of the focused list, a spoken line", 9, 10, true, true, false},
      {"the user's own line in the focused list", 9, 10, true, false, true},
      {"an older line of the focused list", 4, 10, true, false, false},
  };
  for (auto const& c : cases)
    EXPECT_EQ(chatFollows(c.selected, c.count, c.focused, c.spoken), c.follows) << c.name;
}

TEST(RoomRules, ThePeopleListTakesItsOwedFocusOnceItHasRows) {
  struct Case {
    bool owed;
    std::size_t rows;
    bool elsewhere;
    bool due;
  };
  // All three conditions must hold: the focus is owed, there is at least one row, and the user
  // hasn't gone elsewhere. Each failing case breaks just one of them.
  Case const cases[] = {
      {true, 1, false, true},
      {true, 0, false, false},  // still empty: a table of no rows
      {true, 3, true, false},   // the user went somewhere else meanwhile
      {false, 3, false, false},
  };
  for (auto const& c : cases)
    EXPECT_EQ(peopleFocusDue(c.owed, c.rows, c.elsewhere), c.due) << c.owed << " " << c.rows << " " << c.elsewhere;
}

TEST(RoomRules, ChatSendGuard) {
  // A message still on its way refuses even good text. The returned sentence is what the user
  // hears, and no sentence means the message may be sent.
  EXPECT_EQ(chatRefusal(true, "hi"), "Wait for the last message to send");
  EXPECT_EQ(chatRefusal(false, ""), "Write something first");
  EXPECT_EQ(chatRefusal(false, "hi"), std::nullopt);
}

TEST(RoomRules, PersonMenuByRankAndFlags) {
  auto me = person("me");
  me.you = true;
  EXPECT_EQ(labels(personMenu(me, {})), (std::vector<std::string>{"Open &profile"}));

  // The name has an ampersand on purpose. In a menu label a single one marks the mnemonic, so the
  // name's own must be doubled to be shown.
  auto mod = person("Fish & Chips", "mod");
  // A moderator looking at another moderator: no moderation, no roles.
  EXPECT_EQ(labels(personMenu(mod, {false, false, false, false})),
            (std::vector<std::string>{"Open &profile", "&Volume for Fish && Chips", "Lou&der\tCtrl+Right",
                                      "&Quieter\tCtrl+Left", "&Centred, in stereo", "", "Repor&t user…"}));
  // An admin looking at a moderator in the audience with a hand up.
  mod.handRaised = true;
  auto const admin = labels(personMenu(mod, {true, true, false, true}));
  // The first five entries, from the profile to the centring item, are the same for every other
  // person, so the comparison starts at the separator after them. A new entry among those five
  // shifts every slice like this one.
  EXPECT_EQ(std::vector<std::string>(admin.begin() + 5, admin.end()),
            (std::vector<std::string>{"", "&Bring to stage", "&Lower hand", "Remove &moderator role",
                                      "&Remove from hangout", "Ba&n from hangout…", "", "Repor&t user…"}));
  // The owner looking at an admin on the stage.
  auto adminPerson = person("heron", "admin");
  adminPerson.onStage = true;
  // The raised hand is set to show that it makes no difference on the stage: the expected list has
  // Move to audience but no Lower hand.
  adminPerson.handRaised = true;
  auto const owner = labels(personMenu(adminPerson, {true, true, true, true}));
  EXPECT_EQ(std::vector<std::string>(owner.begin() + 5, owner.end()),
            (std::vector<std::string>{"", "Move to &audience", "Remove adm&in", "&Remove from hangout",
                                      "Ba&n from hangout…", "", "Repor&t user…"}));
  // A plain moderator may remove a listener but not ban them.
  auto const plain = labels(personMenu(person("wren"), {true, false, false, false}));
  // Only the presence of single items matters here, so the list is searched instead of compared
  // whole.
  EXPECT_NE(std::find(plain.begin(), plain.end(), "&Remove from hangout"), plain.end());
  EXPECT_EQ(std::find(plain.begin(), plain.end(), "Ba&n from hangout…"), plain.end());
  // The owner looking at a member gets both role promotions.
  auto const member = labels(personMenu(person("wren", "member"), {true, true, true, true}));
  EXPECT_NE(std::find(member.begin(), member.end(), "Promote to &moderator"), member.end());
  EXPECT_NE(std::find(member.begin(), member.end(), "Make adm&in"), member.end());
  // The centring item carries the person's mark.
  auto centred = person("lark");
  centred.centred = true;
  // Index 4 is the centring item, the last of the five entries that come before the first
  // separator.
  EXPECT_TRUE(personMenu(centred, {})[4].checked);
}

TEST(RoomRules, VolumePresetsMarkOnlyAnExactMatch) {
  auto const at100 = volumePresets(percentOf(1.0f));
  ASSERT_EQ(at100.size(), 8u);
  EXPECT_EQ(at100[4].label, "100%, current");
  EXPECT_EQ(at100[0].label, "0%");
  // 113% lies between presets. None may be called current, since marking the nearest would tell
  // the user a volume that isn't set.
  for (auto const& preset : volumePresets(percentOf(1.13f))) {
    EXPECT_EQ(preset.label.find("current"), std::string::npos) << preset.label;
  }
}

TEST(RoomRules, NudgeClampsAndRounds) {
  struct Case {
    float volume;
    std::int32_t step, percent;
  } const cases[] = {{2.0f, 10, 200}, {0.0f, -10, 0}, {1.13f, 10, 123}, {0.95f, 10, 105}, {1.96f, 10, 200}};
  // The volume becomes a percentage first, then the step is added and the sum is held to 0 to 200:
  // 1.13 gives 113 + 10 = 123, while 1.96 gives 206 and stops at 200.
  for (auto const& c : cases) EXPECT_EQ(nudgedPercent(c.volume, c.step), c.percent) << c.volume;
  EXPECT_EQ(percentSentence("finch", 200), "finch, 200%");
}

TEST(RoomRules, CentringSentences) {
  EXPECT_EQ(centringSentence("finch", true, true), "finch, centred, in stereo");
  // Centring is kept while spatial audio is off but can't be heard yet, so the sentence has to add
  // the condition.
  EXPECT_EQ(centringSentence("finch", true, false), "finch, centred, in stereo, when spatial audio is on");
  EXPECT_EQ(centringSentence("finch", false, false), "finch, back in their place");
}

TEST(RoomRules, BanLengthsAndQuestion) {
  ASSERT_EQ(std::size(kBanLengths), 4u);
  EXPECT_EQ(kBanLengths[0].minutes, 10);
  EXPECT_EQ(kBanLengths[2].minutes, 1440);
  EXPECT_STREQ(kBanLengths[3].label, "Forever");
  // Forever is the absence of a length, not a large number. The order of the table matters too:
  // the ban dialog's answer is an index into it, and the view's test picks 3 for Forever.
  EXPECT_FALSE(kBanLengths[3].minutes.has_value());
  EXPECT_EQ(banQuestion("finch"), "finch will be removed and cannot rejoin while the ban lasts.");
}

}  // namespace
}  // namespace talvoro::ui
