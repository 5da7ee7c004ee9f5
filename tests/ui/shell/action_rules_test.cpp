/*
 * Checks the rules behind a pondle's actions, its edit and report requests, the audience tiers and
 * playlist membership. The request builders only return a method, path and body, so these are
 * compared directly and nothing is sent. pondle() and reason() build the models, with untidy text
 * or missing parts where a rule has to cope with them. The tier rows tested near the end are the
 * same numbers the edit cases pass as the chosen audience.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/models/ReportReason.h"
#include "ui/shell/add_to_playlist_rules.h"
#include "ui/shell/more_actions_rules.h"
#include "ui/shell/report_rules.h"
#include "ui/shell/visibility_tiers.h"

namespace talvoro::ui {
namespace {

using sdk::models::Pondle;
using sdk::models::PondleBubble;
using sdk::models::ReportReason;

// The title starts with U+FFFD, the replacement character, and ends in a space and a tab; the
// bubble's name has stray whitespace too. A test that expects "Walk" or "Hikers" therefore also
// proves that names are tidied before they are shown.
Pondle pondle(std::string author, bool inBubble, std::string visibility = "public") {
  Pondle p;
  p.public_id = "p1";
  p.title = "\xEF\xBF\xBD Walk \t";
  p.author.id = std::move(author);
  p.visibility = std::move(visibility);
  if (inBubble) p.bubble = PondleBubble{" Hikers\n", "b1"};
  return p;
}

// Being signed in is checked before anything else, and ownership before the manage flag.
// RemoveFromBubble needs the flag, a bubble and another author all at once. In the last case both
// ids are empty: a bare comparison would call them equal and offer Edit and Delete. The lists are
// compared in order, so moving an item fails too.
TEST(MoreActions, ItemsFollowSignInOwnershipAndBubble) {
  using enum MoreAction;
  struct Case {
    char const* name;
    bool signedIn;
    std::string userId;
    std::string author;
    bool manages;
    bool inBubble;
    std::vector<MoreAction> items;
  } const cases[] = {
      {"signed out or restoring: nothing, not even the separator", false, "u1", "u1", true, true, {}},
      {"own pondle", true, "u1", "u1", false, false, {AddToPlaylist, Pin, SaveAudio, Edit, Delete}},
      {"own pondle in a managed bubble: never remove or report", true, "u1", "u1", true, true,
       {AddToPlaylist, Pin, SaveAudio, Edit, Delete}},
      {"another's with the flag and a bubble", true, "u1", "u2", true, true, {AddToPlaylist, RemoveFromBubble, Report}},
      {"flag without a bubble", true, "u1", "u2", true, false, {AddToPlaylist, Report}},
      {"bubble without the flag", true, "u1", "u2", false, true, {AddToPlaylist, Report}},
      {"no user id: never own, also when the author id is empty", true, "", "", false, false, {AddToPlaylist, Report}},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(moreActions(c.signedIn, c.userId, pondle(c.author, c.inBubble), c.manages), c.items) << c.name;
  }
}

// The input holds the title, the tier row, whether the user touched the choice, then explicit and
// AI. "friends" is not a known tier, so its row is 0, the same as public. Sending that row while
// the choice is untouched would make the pondle public on a mere title change, so visibility is
// left out until the user picks.
TEST(PondleEdit, RequestBody) {
  struct Case {
    char const* name;
    bool inBubble;
    char const* stored;
    PondleEditInput input;
    char const* body;  // empty: nothing is sent
  } const cases[] = {
      {"outside a bubble the tier goes even unchanged", false, "followers", {" Walk  ", 2, false, true, false},
       R"({"is_ai":false,"is_explicit":true,"title":"Walk","visibility":"followers"})"},
      {"in a bubble no audience", true, "public", {"Walk", 0, true, false, true},
       R"({"is_ai":true,"is_explicit":false,"title":"Walk"})"},
      {"an unknown stored audience is kept while the choice is untouched", false, "friends", {"New", 0, false},
       R"({"is_ai":false,"is_explicit":false,"title":"New"})"},
      {"an unknown stored audience changes once the user picks", false, "friends", {"New", 0, true},
       R"({"is_ai":false,"is_explicit":false,"title":"New","visibility":"public"})"},
      {"no selection counts as the first tier", false, "private", {"T", -1, true},
       R"({"is_ai":false,"is_explicit":false,"title":"T","visibility":"public"})"},
      {"blank title sends nothing", false, "public", {" \t\n ", 0, false}, ""},
  };
  for (auto const& c : cases) {
    auto const request = pondleEditRequest(pondle("u1", c.inBubble, c.stored), c.input);
    // An empty expected body marks a case without a request. The loop must move on here, because
    // the lines below dereference the optional.
    if (std::string(c.body).empty()) {
      EXPECT_FALSE(request) << c.name;
      continue;
    }
    ASSERT_TRUE(request) << c.name;
    EXPECT_EQ(request->method, "PATCH");
    EXPECT_EQ(request->path, "/pondles/p1");
    // This compares the exact text, so the order of the keys counts; the expected bodies list them
    // alphabetically.
    EXPECT_EQ(request->body->dump(), c.body) << c.name;
  }
}

TEST(PondleEdit, QuestionsShowCleanedNames) {
  EXPECT_EQ(deletePondleQuestion(pondle("u1", false)), "Delete \"Walk\"? This can't be undone.");
  EXPECT_EQ(removePondleQuestion(pondle("u2", true)),
            "Remove \"Walk\" from Hikers? Its author isn't told, and this can't be undone.");
  // Without a bubble there is no name to show, so the question says "this bubble" instead.
  EXPECT_EQ(removePondleQuestion(pondle("u2", false)),
            "Remove \"Walk\" from this bubble? Its author isn't told, and this can't be undone.");
}

ReportReason reason(std::string id, bool active, std::vector<std::string> types, std::optional<std::string> text) {
  ReportReason r;
  r.id = std::move(id);
  r.is_active = active;
  r.label = "Spam";
  r.description = std::move(text);
  r.target_types = std::move(types);
  return r;
}

// Reason 2 is inactive, 3 has the wrong case in "Pondle" and 4 is for another kind. That leaves 1
// and 5, in the order given.
TEST(ReportRules, OnlyActiveReasonsForTheKindInServerOrder) {
  std::vector<ReportReason> const all{reason("1", true, {"pondle", "comment"}, {}),
                                      reason("2", false, {"pondle"}, {}), reason("3", true, {"Pondle"}, {}),
                                      reason("4", true, {"profile"}, {}), reason("5", true, {"pondle"}, {})};
  std::vector<std::string> ids;
  for (auto const& r : reasonsFor(all, "pondle")) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "5"}));
  EXPECT_TRUE(reasonsFor(all, "bubble").empty());
}

// A missing description and an empty one both give the label alone, with no trailing full stop.
// Column 1 is the description, and it stays blank when there is none.
TEST(ReportRules, RowText) {
  EXPECT_EQ(reasonRowText(reason("1", true, {}, "Unwanted ads")), "Spam. Unwanted ads");
  EXPECT_EQ(reasonRowText(reason("1", true, {}, "")), "Spam");
  EXPECT_EQ(reasonRowText(reason("1", true, {}, std::nullopt)), "Spam");
  EXPECT_EQ(reasonCellText(reason("1", true, {}, std::nullopt), 1), "");
}

// Digits after an optional minus are read up to the first other character, so "12abc" gives 12.
// Reading starts at the very first character, so " 7" gives nothing. 9223372036854775808 is one
// more than INT64_MAX and must give nothing rather than the nearest number that fits.
TEST(ReportRules, ReasonNumberFromTheStartOfTheId) {
  struct Case {
    char const* id;
    std::optional<std::int64_t> number;
  } const cases[] = {{"12", 12},
                     {"12abc", 12},
                     {"-3", -3},
                     {"9223372036854775807", INT64_MAX},
                     {"9223372036854775808", std::nullopt},
                     {"abc", std::nullopt},
                     {" 7", std::nullopt},
                     {"", std::nullopt}};
  for (auto const& c : cases) EXPECT_EQ(reasonNumber(c.id), c.number) << c.id;
}

// Only the ends are trimmed: "a\nb\t" loses its tab but keeps the inner line break, written as an
// escape in the JSON. Details that are blank after trimming drop the free_text key altogether. The
// reason goes as a number, the target id as a string.
TEST(ReportRules, ReportBodyTrimsDetailsAndLeavesBlankOnesOut) {
  struct Case {
    char const* details;
    char const* body;
  } const cases[] = {
      {" x ", R"({"free_text":"x","reason_id":4,"target_id":"42","target_type":"message"})"},
      {"a\nb\t", R"({"free_text":"a\nb","reason_id":4,"target_id":"42","target_type":"message"})"},
      {" \n\t ", R"({"reason_id":4,"target_id":"42","target_type":"message"})"},
  };
  for (auto const& c : cases) {
    auto const request = reportRequest("message", "42", 4, c.details);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/reports");
    EXPECT_EQ(request.body->dump(), c.body) << c.details;
  }
}

TEST(ReportRules, DetailsAreCutAtWholeCharacters) {
  EXPECT_EQ(capCharacters("abc", 5), "abc");
  EXPECT_EQ(capCharacters("abcdef", 3), "abc");
  // Two-byte and four-byte characters count once each and are never split.
  EXPECT_EQ(capCharacters("\xC3\xA9\xC3\xA9\xF0\x9F\x8E\xB5x", 3), "\xC3\xA9\xC3\xA9\xF0\x9F\x8E\xB5");
  EXPECT_EQ(capCharacters(std::string(1200, 'a'), kReportDetailsLimit).size(), 1000u);
}

// Keys must match exactly, including case and spaces. Row 0 means either public or unknown, so the
// row alone can't tell the two apart.
TEST(VisibilityTiers, ExactKeysOnlyAndRowZeroOtherwise) {
  struct Case {
    char const* key;
    int row;
  } const cases[] = {{"followers", 2}, {"private", 4}, {"public", 0}, {"friends", 0},
                     {"Private", 0},   {" private", 0}, {"", 0},     {"authenticated", 1}, {"unlisted", 3}};
  for (auto const& c : cases) EXPECT_EQ(visibilityIndex(c.key), c.row) << c.key;
  std::vector<std::string> labels;
  for (auto const& tier : kVisibilityTiers) labels.emplace_back(tier.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Public", "Logged-in users", "Followers", "Unlisted", "Private"}));
  EXPECT_STREQ(visibilityAt(-1).key, "public");
}

// applyMembership changes the membership it is given and returns the text to speak, so the steps
// on road depend on their order: its count goes from 1 to 2 and back to 1.
TEST(PlaylistMemberships, RowsRequestsAndConfirmedToggles) {
  sdk::models::PlaylistMembership road;
  road.public_id = "pl1";
  road.name = "Road trips ";
  road.item_count = 1;
  EXPECT_EQ(membershipRowText(road), "Road trips, 1 pondle");

  auto const add = membershipRequest(road, "p1", true);
  EXPECT_EQ(add.method, "POST");
  EXPECT_EQ(add.path, "/playlists/pl1/items");
  EXPECT_EQ(add.body->dump(), R"({"pondle_public_id":"p1"})");
  // Removing puts the pondle's id in the path, where a space must become %20. Adding puts it in
  // the body.
  auto const remove = membershipRequest(road, "p 1", false);
  EXPECT_EQ(remove.method, "DELETE");
  EXPECT_EQ(remove.path, "/playlists/pl1/items/p%201");

  EXPECT_EQ(applyMembership(road, true), "Added to Road trips");
  EXPECT_TRUE(road.contains);
  EXPECT_EQ(road.item_count, 2);
  EXPECT_EQ(applyMembership(road, false), "Removed from Road trips");
  EXPECT_FALSE(road.contains);
  EXPECT_EQ(road.item_count, 1);

  sdk::models::Playlist made;
  made.public_id = "pl1";
  made.name = "Mix";
  made.visibility = "private";
  made.is_owner = true;
  auto const membership = membershipOf(made);
  EXPECT_EQ(membership.public_id, "pl1");
  EXPECT_EQ(membership.visibility, "private");
  EXPECT_TRUE(membership.is_owner);
  // A playlist just turned into a membership starts without the pondle.
  EXPECT_FALSE(membership.contains);
}

}  // namespace
}  // namespace talvoro::ui
