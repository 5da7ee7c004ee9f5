/*
 * Pins the sentences for notifications and reactions and the state of comment notifications. Small
 * builders make the records, and tables of cases compare the exact text. The label test wraps the
 * unread mark and the age around the same sentence, so a change of wording there shows up in both
 * tests. Reaction counts are checked as data, by changing a pondle in place and reading its map
 * back.
 */
#include "format/notification.h"

#include <gtest/gtest.h>

#include "format/pondle.h"

namespace talvoro::format {
namespace {

using sdk::models::Notification;
using sdk::models::Profile;

// No name and a blank name are different inputs: the default leaves full_name unset, while a
// caller can pass spaces to reach the fallback.
Profile person(std::string handle, std::optional<std::string> name = std::nullopt,
               std::string id = "") {
  Profile p;
  p.username = std::move(handle);
  p.full_name = std::move(name);
  p.id = std::move(id);
  return p;
}

Notification notice(std::string type, std::vector<Profile> actors) {
  Notification n;
  n.type = std::move(type);
  n.actors = std::move(actors);
  // Five minutes before the 14:30 clock of the label test. The notice also starts out read, so a
  // test has to clear read_at to get an unread one.
  n.updated_at = "2025-03-05T14:25:00Z";
  n.read_at = "2025-03-05T14:26:00Z";
  return n;
}

TEST(NotificationText, SentencesByType) {
  const Profile owl = person("owl42");
  const Profile finch = person("finch", "  ");  // a name of blanks falls back to the handle
  sdk::models::Bubble blankBubble;
  blankBubble.name = "  ";
  sdk::models::Bubble owls;
  owls.name = " Night Owls ";
  // Its author id u1 is the user id passed in the rows, except for the one that passes an empty
  // id.
  sdk::models::Pondle mine;
  mine.author = person("me", std::nullopt, "u1");
  mine.title = "   ";
  sdk::models::Pondle theirs;
  theirs.author = person("finch", "Fin Ch", "u2");
  theirs.title = " Dawn ";
  sdk::models::Pondle nameless;
  // A replacement character between spaces also counts as no name, and with no handle to fall back
  // on the author is left out of the sentence.
  nameless.author = person("", " \xEF\xBF\xBD ", "u3");
  nameless.title = "Dusk";

  struct Case {
    const char* name;
    Notification n;
    const char* userId;
    const char* text;
  };
  // Works on its own copy of the notification, so a row can set a target without touching another
  // row.
  auto with = [](Notification n, auto change) {
    change(n);
    return n;
  };
  // Two actors are both named; three become the first and a count, 3 - 1 = 2 others. Without
  // actors the sentence says Someone or turns to the request itself. A pondle is "your" when its
  // author's id equals the user id, so an empty user id gives the author's handle instead. An
  // unknown type is printed as it came, and one capital letter is enough to make a type unknown.
  const Case cases[] = {
      {"follower", notice("new_follower", {owl}), "u1", "owl42 followed you"},
      {"two actors", notice("pondle_reaction", {owl, finch}), "u1", "owl42 and finch reacted to your pondle"},
      {"three actors", notice("comment_reaction", {owl, finch, owl}), "u1", "owl42 and 2 others reacted to your comment"},
      {"nameless actor", notice("comment_reply", {person("")}), "u1", "Someone replied to your comment"},
      {"no actors", notice("message_reply", {}), "u1", "Someone replied to your message"},
      {"accepted, no actors", notice("follow_request_approved", {}), "u1", "Your follow request was accepted"},
      {"accepted", notice("follow_request_approved", {owl}), "u1", "owl42 accepted your follow request"},
      {"approved, no actors",
       with(notice("bubble_request_approved", {}), [&](Notification& n) { n.target_entities.bubble = owls; }),
       "u1", "Your request to join Night Owls was approved"},
      {"invite to blank bubble",
       with(notice("bubble_invite", {owl}), [&](Notification& n) { n.target_entities.bubble = blankBubble; }),
       "u1", "owl42 invited you to a bubble"},
      {"join request without bubble", notice("bubble_join_request", {owl}), "u1", "owl42 asked to join a bubble"},
      {"new post", with(notice("bubble_new_post", {owl}), [&](Notification& n) { n.target_entities.bubble = owls; }),
       "u1", "owl42 posted in Night Owls"},
      {"mention ignores title",
       with(notice("pondle_mention", {owl}), [&](Notification& n) { n.target_entities.pondle = theirs; }),
       "u1", "owl42 mentioned you in a pondle"},
      {"follow request", notice("follow_request_received", {owl}), "u1", "owl42 requested to follow you"},
      {"comment on own pondle, blank title",
       with(notice("pondle_comment", {owl}), [&](Notification& n) { n.target_entities.pondle = mine; }),
       "u1", "owl42 commented on your pondle"},
      {"own pondle needs a user id",
       with(notice("pondle_comment", {owl}), [&](Notification& n) { n.target_entities.pondle = mine; }),
       "", "owl42 commented on me's pondle"},
      {"comment on someone's pondle",
       with(notice("pondle_comment", {owl}), [&](Notification& n) { n.target_entities.pondle = theirs; }),
       "u1", "owl42 commented on Fin Ch's pondle \"Dawn\""},
      {"comment on a pondle whose author has no name",
       with(notice("pondle_comment", {owl}), [&](Notification& n) { n.target_entities.pondle = nameless; }),
       "u1", "owl42 commented on a pondle \"Dusk\""},
      {"comment without pondle", notice("pondle_comment", {owl}), "u1", "owl42 commented on a pondle"},
      {"unknown type", notice("bubble_closed", {owl}), "u1", "owl42 bubble_closed"},
      {"type compared exactly", notice("New_follower", {owl}), "u1", "owl42 New_follower"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(notificationText(c.n, c.userId), c.text);
  }
}

TEST(NotificationLabel, UnreadPrefixAndAge) {
  const TimePoint now = *parseTimestamp("2025-03-05T14:30:00Z");
  Notification n = notice("new_follower", {person("owl42")});
  EXPECT_EQ(notificationLabel(n, "u1", now), "owl42 followed you - 5 minutes ago");
  n.read_at.reset();
  // A missing read_at brings the prefix; the age is taken from updated_at, 14:25 to 14:30.
  EXPECT_EQ(notificationLabel(n, "u1", now), "Unread, owl42 followed you - 5 minutes ago");
  n.updated_at = "never";
  // An unreadable time leaves the age empty but keeps the separator.
  EXPECT_EQ(notificationLabel(n, "u1", now), "Unread, owl42 followed you - ");
}

TEST(Reactions, ChoiceLabel) {
  sdk::models::ReactionType like;
  like.name = "like";
  EXPECT_EQ(reactionChoice(like, 3, true), "like, 3, selected");
  EXPECT_EQ(reactionChoice(like, 0, false), "like, 0");
  // A negative count is shown as 0, while a missing one is left out together with its comma.
  EXPECT_EQ(reactionChoice(like, -4, false), "like, 0");
  EXPECT_EQ(reactionChoice(like, std::nullopt, false), "like");
  like.emoji = "\xF0\x9F\x91\x8D";
  EXPECT_EQ(reactionChoice(like, std::nullopt, true), "\xF0\x9F\x91\x8D like, selected");
}

TEST(Reactions, ApplyMyReactionKeepsCountsInStep) {
  struct Case {
    const char* name;
    std::optional<ReactionCounts> before;
    std::optional<std::string> mine;
    std::optional<std::string> next;
    ReactionCounts after;
  };
  // A change takes one from the old name and adds one to the new. An entry that reaches 0 is
  // erased, as like is in the first row, and an old name missing from the map is passed over, not
  // counted below 0. Choosing the same name again leaves 4 at 4.
  const Case cases[] = {
      {"like to love", ReactionCounts{{"like", 1}}, "like", "love", {{"love", 1}}},
      {"like removed", ReactionCounts{{"like", 1}, {"love", 2}}, "like", std::nullopt, {{"love", 2}}},
      {"same again", ReactionCounts{{"like", 4}}, "like", "like", {{"like", 4}}},
      {"first reaction, no map", std::nullopt, std::nullopt, "wow", {{"wow", 1}}},
      {"old entry missing", ReactionCounts{{"love", 1}}, "like", "love", {{"love", 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sdk::models::Pondle p;
    p.reaction_counts = c.before;
    p.my_reaction_type_name = c.mine;
    applyMyReaction(p, c.next);
    // A missing map must have been created by now, and the next line dereferences it.
    ASSERT_TRUE(p.reaction_counts.has_value());
    EXPECT_EQ(*p.reaction_counts, c.after);
    EXPECT_EQ(p.my_reaction_type_name, c.next);
  }
}

TEST(CommentNotifications, StateAndText) {
  const TimePoint now = *parseTimestamp("2025-03-05T14:30:00Z");
  const auto sub = [](bool muted, std::optional<std::string> until) {
    sdk::models::CommentSubscription s;
    s.muted = muted;
    s.muted_until = std::move(until);
    return std::optional{s};
  };
  const struct {
    const char* name;
    std::optional<sdk::models::CommentSubscription> s;
    CommentNotificationState state;
    // Null in the snoozed row, whose sentence the loop builds with clockTime.
    const char* text;
  } cases[] = {
      {"none", std::nullopt, CommentNotificationState::Off, "off"},
      {"on", sub(false, std::nullopt), CommentNotificationState::On, "on"},
      {"muted", sub(true, std::nullopt), CommentNotificationState::Muted, "muted"},
      {"snooze over", sub(false, "2025-03-05T10:00:00Z"), CommentNotificationState::On, "on"},
      {"snooze over, muted", sub(true, "2025-03-05T10:00:00Z"), CommentNotificationState::Muted, "muted"},
      {"unreadable snooze", sub(false, "soon"), CommentNotificationState::On, "on"},
      {"snoozed", sub(true, "2025-03-05T16:00:00Z"), CommentNotificationState::Snoozed, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A snooze counts while its end is after now: 16:00 against 14:30 is Snoozed although muted is
    // set. A past or unreadable end is ignored, and the muted flag decides.
    EXPECT_EQ(commentNotifications(c.s, now), c.state);
    if (c.text) {
      EXPECT_EQ(commentNotificationsText(c.s, now), c.text);
    } else {
      // Both dereferences rely on a subscription with a readable end, which the one row with a
      // null text has.
      EXPECT_EQ(commentNotificationsText(c.s, now),
                "snoozed until " + clockTime(*parseTimestamp(*c.s->muted_until), now));
    }
  }
}

}  // namespace
}  // namespace talvoro::format
