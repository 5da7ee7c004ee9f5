/*
 * Checks the rules behind the bubble screens as plain functions: what a page offers a viewer,
 * which text a failure shows, what a form sends, and when a list loads more. No window or server
 * is involved; models and errors go in, and values or texts come out. Most tests are tables whose
 * rows hold the input beside the expected result, with one loop running them all. A new rule
 * usually means a new row.
 */
#include "ui/bubbles/bubble_rules.h"

#include <gtest/gtest.h>

#include <functional>

namespace talvoro::ui {
namespace {

namespace models = sdk::models;

// The baseline sets no role and no membership status, so a test starts from a viewer outside the
// bubble and changes just what it is about.
models::Bubble bookClub(std::string visibility) {
  models::Bubble b;
  b.public_id = "b-1";
  b.name = "Book club";
  b.visibility = std::move(visibility);
  b.member_count = 12;
  return b;
}

TEST(BubblePage, RenderOverViewerStates) {
  // set turns the baseline bubble into the case's bubble, and check looks at the page made from
  // it. requests is the number of join requests waiting.
  struct Case {
    char const* name;
    std::function<void(models::Bubble&)> set;
    bool signedIn;
    std::uint64_t requests;
    std::function<void(BubblePage const&)> check;
  };
  const Case cases[] = {
      {"public signed out: summary, link and feed only", [](models::Bubble&) {}, false, 0,
       [](BubblePage const& p) {
         // Comparing the whole page also pins each field not set here to its default, so a button
         // that wrongly appears for a signed-out viewer fails this case.
         BubblePage want;
         want.title = "Book club";
         want.summary = "Book club\nPublic bubble\n12 members";
         want.membershipLabel = "Join";
         want.membersLabel = "Members";
         want.copyLink = true;
         want.feed = true;
         EXPECT_EQ(p, want);
       }},
      {"approval signed out: the lock asks to sign in", [](models::Bubble& b) { b.visibility = "approval"; }, false, 0,
       [](BubblePage const& p) {
         EXPECT_EQ(p.lock,
                   "Request to join to see posts. Posts in this bubble are visible to members only. Sign in to join "
                   "this bubble. Use File, Sign in.");
         EXPECT_FALSE(p.feed);
         // The label may still be filled in while the membership button is off; the flag decides,
         // not the text.
         EXPECT_FALSE(p.membership);
         EXPECT_TRUE(p.copyLink);
       }},
      {"owner of a private bubble",
       [](models::Bubble& b) {
         b.visibility = "private";
         b.is_owner = true;
         b.my_role = "owner";
         b.my_status = "active";
       },
       true, 0,
       [](BubblePage const& p) {
         // An owner gets no membership button, and a private bubble gets no copy link although the
         // loop says a share host exists.
         EXPECT_FALSE(p.membership);
         EXPECT_TRUE(p.edit);
         EXPECT_FALSE(p.report);
         EXPECT_FALSE(p.copyLink);
         EXPECT_TRUE(p.invite);
         EXPECT_TRUE(p.feed);
         EXPECT_NE(p.summary.find("Private bubble: Hidden from discovery. Invite only."), std::string::npos);
       }},
      {"muted without a role",
       [](models::Bubble& b) { b.my_status = "muted"; }, true, 0,
       [](BubblePage const& p) {
         // Being muted still counts as being a member: the viewer can leave, see members and set
         // notifications, but not post.
         EXPECT_EQ(p.membershipLabel, "Leave bubble");
         EXPECT_TRUE(p.membership);
         EXPECT_TRUE(p.members);
         EXPECT_TRUE(p.notify);
         EXPECT_FALSE(p.post);
         EXPECT_NE(p.summary.find("You're muted here"), std::string::npos);
       }},
      {"invited to approval: Join and Decline invite",
       [](models::Bubble& b) {
         b.visibility = "approval";
         b.my_status = "invited";
       },
       true, 0,
       [](BubblePage const& p) {
         // An invited viewer joins directly even though the bubble needs approval, and the lock
         // text changes to match.
         EXPECT_EQ(p.membershipLabel, "Join");
         EXPECT_TRUE(p.decline);
         EXPECT_EQ(p.lock, "You're invited to this bubble. Join to see posts.");
       }},
      {"moderator with one request",
       [](models::Bubble& b) {
         b.my_role = "mod";
         b.my_status = "active";
         b.notify_new_posts = true;
       },
       true, 1,
       [](BubblePage const& p) {
         // The waiting count becomes part of the button's label, in the singular for one.
         EXPECT_EQ(p.membersLabel, "Members, 1 join request");
         EXPECT_TRUE(p.notifyOn);
         EXPECT_TRUE(p.managesFeed);
         EXPECT_TRUE(p.post);
         EXPECT_EQ(p.membershipLabel, "Leave bubble");
       }},
      {"an ampersand in the name stays in the title",
       [](models::Bubble& b) { b.name = " Knit & Purl "; }, true, 0,
       [](BubblePage const& p) { EXPECT_EQ(p.title, "Knit & Purl"); }},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh bubble, so changes from one row cannot leak into the next. The final
    // argument says that a share host is known.
    auto b = bookClub("public");
    c.set(b);
    c.check(bubblePage(b, c.signedIn, c.requests, true));
  }
}

TEST(BubblePage, NoShareHostNoCopyLink) {
  // Without a host no link can be made: the button would copy nothing.
  EXPECT_FALSE(bubblePage(bookClub("public"), true, 0, false).copyLink);
}

// The server's own message is shown for 400 and 403. A 404 has a fixed text, and the other rows,
// among them status 0 for no connection, use the fallback even when a message came along.
TEST(BubblePage, RefusalTexts) {
  struct Case {
    int status;
    char const* message;
    char const* expected;
  };
  const Case cases[] = {
      {403, "You are banned from this bubble", "You are banned from this bubble"},
      {409, "", "Failed to join this bubble. Please try again."},
      {400, "Bad", "Bad"},
      {404, "Not found", "This bubble is no longer available."},
      {500, "Boom", "Failed to join this bubble. Please try again."},
      {0, "You're offline", "Failed to join this bubble. Please try again."},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(pageRefusal(Error{c.status, "x", c.message, ""}, "Failed to join this bubble. Please try again."),
              c.expected)
        << c.status;
  }
}

// Leaving closes the page if the bubble was private, while a public one stays open. Cancelling a
// request keeps even a private bubble's page open, and declining an invite closes the page even
// when the bubble was not private.
TEST(BubblePage, LeavingClosesOrReloads) {
  struct Case {
    Leaving kind;
    bool wasPrivate;
    bool closes;
    char const* said;
  };
  const Case cases[] = {
      {Leaving::Leave, false, false, "Left Book club"},
      {Leaving::Leave, true, true, "Left Book club"},
      {Leaving::CancelRequest, true, false, "Request cancelled"},
      {Leaving::DeclineInvite, false, true, "Invite declined"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(leavingCloses(c.kind, c.wasPrivate), c.closes);
    EXPECT_EQ(leftText(c.kind, "Book club"), c.said);
  }
  // With no requests waiting, no particular list is asked for; with some, the members screen opens
  // on the pending ones.
  EXPECT_EQ(firstMemberList(0), std::nullopt);
  EXPECT_EQ(firstMemberList(2), format::MemberList::Pending);
}

TEST(BubbleForms, Bodies) {
  // An empty description is left out of a create body, unlike in the update body below.
  EXPECT_EQ(nlohmann::json(createBody("Garden", "public", "")), (nlohmann::json{{"name", "Garden"}, {"visibility", "public"}}));
  EXPECT_EQ(nlohmann::json(createBody("Garden", "private", "Seeds")),
            (nlohmann::json{{"name", "Garden"}, {"visibility", "private"}, {"description", "Seeds"}}));
  // The update writer would leave an unset description out; a cleared one must clear.
  EXPECT_EQ(updateBody("Garden", "approval", "").dump(),
            R"({"description":null,"name":"Garden","visibility":"approval"})");
  EXPECT_EQ(updateBody("Garden", "approval", "Seeds")["description"], "Seeds");
}

// An error is a plan limit by its code, not its status: 403 with BUBBLE_PRIVATE_LIMIT_REACHED
// counts, 403 with FORBIDDEN does not. A limit keeps its code so that the matching text can be
// chosen; other failures carry an empty code.
TEST(BubbleForms, SaveFailurePlan) {
  struct Case {
    Error error;
    SaveFailure expected;
  };
  std::string const fallback = "Failed to create the bubble. Please try again.";
  // An empty message falls back in both groups. Of the failures that are not limits, the 400 rows
  // may show the server's words, while the 403 and the network error use the fallback despite
  // having a message.
  const Case cases[] = {
      {{403, "BUBBLE_PRIVATE_LIMIT_REACHED", "Limit", ""}, {true, "BUBBLE_PRIVATE_LIMIT_REACHED", "Limit"}},
      {{409, "BUBBLE_LIMIT_REACHED", "", ""}, {true, "BUBBLE_LIMIT_REACHED", fallback}},
      {{400, "INVALID", "Name too long", ""}, {false, "", "Name too long"}},
      {{400, "INVALID", "", ""}, {false, "", fallback}},
      {{403, "FORBIDDEN", "No", ""}, {false, "", fallback}},
      {{0, "network", "You're offline", ""}, {false, "", fallback}},
  };
  for (auto const& c : cases) EXPECT_EQ(saveFailure(c.error, fallback), c.expected) << c.error.code;
  // The second argument is the allowance for all bubbles, the third the one for approval or
  // private bubbles. An allowance of 0 gets its own wording about a paid plan instead of "allows
  // 0".
  EXPECT_EQ(limitText("BUBBLE_PRIVATE_LIMIT_REACHED", 5, 0),
            "Approval and private bubbles need a paid plan. Upgrade to make one, or set this bubble to public.");
  EXPECT_EQ(limitText("BUBBLE_LIMIT_REACHED", 5, 0), "Your plan allows 5 bubbles. Archive one to make room, or upgrade for more.");
  EXPECT_EQ(limitText("BUBBLE_PRIVATE_LIMIT_REACHED", 5, 2),
            "Your plan allows 2 approval or private bubbles. Archive one to make room, upgrade for more, or set this "
            "bubble to public.");
  // Here a 403 does show the server's message, unlike when saving the form.
  EXPECT_EQ(archiveFailure({403, "FORBIDDEN", "Only the owner can archive", ""}), "Only the owner can archive");
  EXPECT_EQ(archiveFailure({500, "x", "Boom", ""}), "Failed to archive the bubble. Please try again.");
}

TEST(BubbleForms, InviteSummary) {
  // The helper already returns the full "Couldn't invite Bob: ..." sentence, so the summary has
  // only to join the parts with ". ".
  auto const bob = inviteFailure("Bob", "Bob is banned from this bubble");
  struct Case {
    std::vector<std::string> invited, failed;
    // The first flag says that something failed, the second that at least one person was invited.
    // A mixed result sets both.
    InviteSummary expected;
  };
  const Case cases[] = {
      {{"Ann"}, {}, {"Invited Ann", false, true}},
      {{"Ann", "Cy"}, {}, {"Invited 2 people", false, true}},
      {{"Ann"}, {bob}, {"Invited Ann. Couldn't invite Bob: Bob is banned from this bubble", true, true}},
      {{}, {bob, inviteFailure("Cy", "No")}, {bob + ". Couldn't invite Cy: No", true, false}},
  };
  // One success is named and several are counted, but failures are spelled out one by one.
  for (auto const& c : cases) EXPECT_EQ(inviteSummary(c.invited, c.failed), c.expected) << c.expected.text;
}

// Compares the items now shown with those wanted and returns the smallest set of steps used here.
// With equal lengths only differing texts are replaced in place, which leaves the selection alone:
// "Join requests (3)" to "(2)" is a single SetText. A different length clears, refills and selects
// again.
TEST(MemberLists, FillChoiceChangesOnlyWhatDiffers) {
  using S = ChoiceStep;
  struct Case {
    char const* name;
    std::vector<std::string> items;
    // The selection is an index, with -1 for none.
    int selection;
    std::vector<std::string> wanted;
    int chosen;
    std::vector<ChoiceStep> expected;
  };
  const Case cases[] = {
      {"empty choice fills and selects", {}, -1, {"Members", "Muted"}, 0,
       {{S::Clear, 0, ""}, {S::Append, 0, "Members"}, {S::Append, 1, "Muted"}, {S::Select, 0, ""}}},
      {"unchanged choice is left alone", {"Members", "Muted"}, 1, {"Members", "Muted"}, 1, {}},
      {"a count changes one item's text", {"Members", "Join requests (3)", "Muted"}, 1,
       {"Members", "Join requests (2)", "Muted"}, 1, {{S::SetText, 1, "Join requests (2)"}}},
      {"a different length starts again", {"Members", "Join requests", "Muted"}, 1, {"Members", "Muted"}, 0,
       {{S::Clear, 0, ""}, {S::Append, 0, "Members"}, {S::Append, 1, "Muted"}, {S::Select, 0, ""}}},
  };
  for (auto const& c : cases) EXPECT_EQ(fillChoice(c.items, c.selection, c.wanted, c.chosen), c.expected) << c.name;
}

// The space in the id "b 1" must reach the path as %20. Remove and CancelInvite send the same
// DELETE, so the two differ on screen but not on the wire.
TEST(MemberLists, ActionRequests) {
  using A = format::MemberAction;
  struct Case {
    A action;
    char const* method;
    char const* path;
  };
  const Case cases[] = {
      {A::Approve, "POST", "/bubbles/b%201/members/u-2/approve"},
      {A::TurnDown, "POST", "/bubbles/b%201/members/u-2/reject"},
      {A::Promote, "POST", "/bubbles/b%201/members/u-2/promote"},
      {A::Demote, "POST", "/bubbles/b%201/members/u-2/demote"},
      {A::Mute, "POST", "/bubbles/b%201/members/u-2/mute"},
      {A::Unmute, "POST", "/bubbles/b%201/members/u-2/unmute"},
      {A::Remove, "DELETE", "/bubbles/b%201/members/u-2"},
      {A::Ban, "POST", "/bubbles/b%201/members/u-2/ban"},
      {A::LiftBan, "POST", "/bubbles/b%201/members/u-2/unban"},
      {A::CancelInvite, "DELETE", "/bubbles/b%201/members/u-2"},
  };
  for (auto const& c : cases) {
    auto const request = memberActionRequest(c.action, "b 1", "u-2");
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.path, c.path);
  }
  // A 403 message stands on its own; other failures are wrapped in a sentence that tells how to
  // try again.
  EXPECT_EQ(memberListFailure({403, "FORBIDDEN", "Only moderators can see this list", ""}),
            "Only moderators can see this list");
  EXPECT_EQ(memberListFailure({500, "x", "Server error", ""}),
            "Couldn't load this list: Server error. Press Ctrl+R to try again.");
}

// An answer is accepted if no later load has been applied yet, not just if it is the newest.
// Arrivals 1, 3, 2 apply 1 and 3 and drop 2, which would put older rows back.
TEST(BubbleLists, OverlappingLoadsApplyNoOlderAnswer) {
  struct Case {
    char const* name;
    std::vector<int> arrivals;  // load numbers (1-based) in the order their answers come
    std::vector<bool> applied;
  };
  const Case cases[] = {
      {"in order", {1, 2, 3}, {true, true, true}},
      {"the older arrives last and is dropped", {2, 1}, {true, false}},
      {"a middle one after the newest", {1, 3, 2}, {true, true, false}},
  };
  for (auto const& c : cases) {
    LoadOrder order;
    // All loads are started before any answer comes in, so they overlap. Numbers count from 1.
    for (std::size_t i = 0; i < c.arrivals.size(); ++i) order.start();
    std::vector<bool> got;
    for (int n : c.arrivals) got.push_back(order.accept(static_cast<std::uint64_t>(n)));
    EXPECT_EQ(got, c.applied) << c.name;
  }
}

// Reaching the last row fetches the next page: row 24 of 25 does, row 23 does not. It also takes
// that more rows exist and that no load is running. An empty list at row 0 fetches too.
TEST(BubbleLists, BrowseGatesAndTexts) {
  struct Case {
    std::size_t row, rows;
    bool more, loading, fetches;
  };
  const Case cases[] = {
      {24, 25, true, false, true},  {23, 25, true, false, false}, {24, 25, false, false, false},
      {24, 25, true, true, false},  {0, 0, true, false, true},
  };
  for (auto const& c : cases) EXPECT_EQ(fetchesNextPage(c.row, c.rows, c.more, c.loading), c.fetches) << c.row;
  EXPECT_EQ(browseStatus(25, true), "25 bubbles, more available");
  EXPECT_EQ(browseStatus(31, false), "31 bubbles");
  EXPECT_EQ(browseStatus(0, false), "No bubbles to show yet.");
  EXPECT_EQ(moreBubblesText(25), "25 more bubbles");
  EXPECT_EQ(moreBubblesText(1), "1 more bubble");
  EXPECT_EQ(moreBubblesText(0), "No more bubbles");
  EXPECT_EQ(yourBubblesStatus(1), "1 bubble");
  // Only the first 32 characters are compared, so the advice after them can change without
  // breaking this.
  EXPECT_EQ(yourBubblesStatus(0).substr(0, 32), "You're not in any bubbles yet. A");
  EXPECT_EQ(listLoadFailure("your bubbles", "You're offline or the server can't be reached"),
            "Couldn't load your bubbles: You're offline or the server can't be reached. Press Ctrl+R to try again.");
  EXPECT_EQ(invitesLabel(2), "Invites (2)");
}

}  // namespace
}  // namespace talvoro::ui
