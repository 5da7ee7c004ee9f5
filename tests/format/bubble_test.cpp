#include "format/bubble.h"

#include <gtest/gtest.h>

namespace talvoro::format {
namespace {

using sdk::models::Bubble;

Bubble bubble(std::string visibility, std::optional<std::string> role = std::nullopt,
              std::optional<std::string> status = std::nullopt, bool owner = false) {
  Bubble b;
  b.name = " Night Owls ";
  b.visibility = std::move(visibility);
  b.my_role = std::move(role);
  b.my_status = std::move(status);
  b.is_owner = owner;
  b.member_count = 12;
  return b;
}

TEST(Avatar, TintFromTheLastHexDigit) {
  const struct {
    const char* id;
    int tint;
  } cases[] = {
      {"", 0},          {"5", 5},
      {"f", 7},         {"A", 2},
      {"user_42", 0},   {"ab-cd-xyz", 5},
      {"123e4567-e89b-12d3-a456-426614174003", 3},
      {"0123456789abcdef", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(avatarTint(c.id), c.tint) << c.id;
}

TEST(Avatar, InitialKeepsTheWholeCharacter) {
  const struct {
    const char* name;
    std::optional<std::string> display;
    const char* handle;
    std::string initial;
  } cases[] = {
      {"accent after blanks", "  \xC3\xA9mile", "x", "\xC3\xA9"},
      {"absent name", std::nullopt, "bob", "b"},
      {"blank name", " \xC2\xA0\xE3\x80\x80", " bob", "b"},
      {"both blank", " ", "\t", ""},
      {"flag", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7x", "x", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"},
      {"skin tone", "\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBDhi", "x", "\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD"},
      {"joined emoji", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBBz", "x",
       "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"},
      {"combining accent", "e\xCC\x81tienne", "x", "e\xCC\x81"},
      {"devanagari sign", "\xE0\xA4\x95\xE0\xA4\xBF\xE0\xA4\xB8", "x", "\xE0\xA4\x95\xE0\xA4\xBF"},
      {"cut-short sequence", "\xE2\x82", "x", "\xE2"},
      {"stray continuation byte", "\x80" "a", "x", "\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(avatarInitial(c.display, c.handle), c.initial) << c.name;
}

TEST(Membership, ActionsLabelsAndLocks) {
  struct Case {
    const char* name;
    Bubble b;
    MembershipAction action;
    const char* label;
    std::optional<FeedLock> lock;
  };
  const FeedLock pending{"Your request is pending approval",
                         "You'll see posts here once a moderator approves your request."};
  const FeedLock invited{"You're invited to this bubble", "Join to see posts."};
  const FeedLock approval{"Request to join to see posts",
                          "Posts in this bubble are visible to members only."};
  const FeedLock inviteOnly{"This bubble is invite only", "Posts are visible to members only."};
  const Case cases[] = {
      {"pending with a role", bubble("approval", "member", "pending"), MembershipAction::CancelRequest,
       "Cancel request", pending},
      {"muted without role", bubble("private", std::nullopt, "muted"), MembershipAction::Leave,
       "Leave bubble", std::nullopt},
      {"muted owner flag", bubble("private", std::nullopt, "muted", true), MembershipAction::Owner, "",
       std::nullopt},
      {"member", bubble("public", "member", "active"), MembershipAction::Leave, "Leave bubble",
       std::nullopt},
      {"owner role", bubble("approval", "owner"), MembershipAction::Owner, "", approval},
      {"invited to approval", bubble("approval", std::nullopt, "invited"), MembershipAction::Join,
       "Join", invited},
      {"banned from approval", bubble("approval", std::nullopt, "banned"), MembershipAction::Join,
       "Request to join", approval},
      {"outsider of private", bubble("private"), MembershipAction::Join, "Join", inviteOnly},
      {"member of private without status", bubble("private", "member"), MembershipAction::Leave,
       "Leave bubble", inviteOnly},
      {"public pending", bubble("public", std::nullopt, "pending"), MembershipAction::CancelRequest,
       "Cancel request", std::nullopt},
      {"other visibility word", bubble("Private"), MembershipAction::Join, "Join", inviteOnly},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(membershipAction(c.b), c.action);
    EXPECT_EQ(membershipLabel(c.b), c.label);
    EXPECT_EQ(feedLock(c.b), c.lock);
  }
}

TEST(Membership, TestsOfRoleAndStatus) {
  EXPECT_TRUE(standingMember(bubble("public", std::nullopt, "muted")));
  EXPECT_FALSE(standingMember(bubble("public", std::nullopt, "pending")));
  EXPECT_TRUE(canPost(bubble("public", "member")));
  EXPECT_FALSE(canPost(bubble("public", std::nullopt, "muted")));
  EXPECT_FALSE(managesBubble(bubble("private", std::nullopt, std::nullopt, true)));
  EXPECT_FALSE(canInvite(bubble("approval", "owner")));
  EXPECT_TRUE(canInvite(bubble("private", "mod")));
  EXPECT_FALSE(canInvite(bubble("private", "Mod")));
  EXPECT_EQ(joinOutcome(bubble("public", std::nullopt, "pending")), "Request sent");
  EXPECT_EQ(joinOutcome(bubble("public", "member", "active")), "Joined Night Owls");
  EXPECT_STREQ(bubbleTier("").label, "Public");
  EXPECT_STREQ(bubbleTier("approval").label, "Approval");
}

TEST(BubbleWords, RowAndSummary) {
  const TimePoint now = *parseTimestamp("2025-03-08T12:00:00Z");
  Bubble b = bubble("private", "member", "active");
  b.member_count = 1;
  b.owner = sdk::models::Profile{};
  b.owner->username = "samlee";
  b.owner->full_name = "Sam Lee";
  b.newest_post_at = "2025-03-05T12:00:00Z";
  EXPECT_EQ(bubbleRow(b, now, true), "Night Owls, invited, 1 member, by Sam Lee, last post 3 days ago");
  b.newest_post_at = "soon";
  EXPECT_EQ(bubbleRow(b, now, false), "Night Owls, 1 member, by Sam Lee");
  b.description = " Late walks ";
  EXPECT_EQ(bubbleSummary(b),
            "Night Owls\nA bubble by Sam Lee (@samlee)\nPrivate bubble\n1 member\nLate walks\n"
            "You're a member.");

  Bubble owned = bubble("public", std::nullopt, std::nullopt, true);
  EXPECT_EQ(bubbleSummary(owned),
            "Night Owls\nPublic bubble: Anyone can find, view, and join this bubble.\n12 members\n"
            "You own this bubble.");
  EXPECT_EQ(bubbleSummary(bubble("approval", std::nullopt, "banned")),
            "Night Owls\nApproval bubble\n12 members\nYou're banned from this bubble.");
}

TEST(BubbleWords, Messages) {
  EXPECT_EQ(bubbleLoadFailure(404, "ignored"),
            "This bubble isn't available. It may have been closed or removed.");
  EXPECT_EQ(bubbleLoadFailure(500, "Server error"),
            "Couldn't load this bubble: Server error. Press Ctrl+R to try again.");
  EXPECT_EQ(bubbleLoadFailure(500, "Is this a bubble?"),
            "Couldn't load this bubble: Is this a bubble? Press Ctrl+R to try again.");
  EXPECT_EQ(bubbleLimitMessage("BUBBLE_PRIVATE_LIMIT_REACHED", 1),
            "Your plan allows 1 approval or private bubble. Archive one to make room, upgrade for "
            "more, or set this bubble to public.");
  EXPECT_EQ(bubbleLimitMessage("BUBBLE_PRIVATE_LIMIT_REACHED", 0),
            "Approval and private bubbles need a paid plan. Upgrade to make one, or set this bubble "
            "to public.");
  EXPECT_EQ(bubbleLimitMessage("OTHER", 0), "Your plan does not allow any bubbles. Upgrade to make one.");
  EXPECT_EQ(bubbleLimitMessage("OTHER", 3),
            "Your plan allows 3 bubbles. Archive one to make room, or upgrade for more.");
  EXPECT_EQ(tierChangeNotice("public"),
            "Anyone will be able to find this bubble, read it, and join it. Its current members stay.");
  EXPECT_EQ(detail::bubbleLinkOn("share.example", "abc?x"), "https://share.example/b/abc?x");
  EXPECT_EQ(detail::bubbleLinkOn("", "abc"), "");
}

}  // namespace
}  // namespace talvoro::format
