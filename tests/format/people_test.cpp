/*
 * Pins how people are named, how follow relations are worded, how a profile is summed up and which
 * profile edits are refused. The first test sends names through the JSON reader, since its
 * treatment of unseen characters is part of what is checked; the others set the fields directly.
 * The editor tests keep a saved set of fields, change a copy and pass both on, so that an
 * untouched field can be told from an edited one. The last test switches the locale of the whole
 * process and puts it back.
 */
#include "format/people.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "base/bounded_json.h"
#include "format/conversation.h"
#include "format/text.h"
#include "sdk/models/Profile.h"

#include "tests/support/temp_dir.h"

namespace talvoro::format {
namespace {

// A name made only of characters no one sees reads as no name once the
// service's text is read, so every place that names a person falls back to
// the handle instead of showing and speaking a blank.
TEST(PersonName, ANameLeftBlankByTheReaderShowsTheHandle) {
  struct Case {
    char const* fullName;  // as the service sends it, JSON-escaped
    std::string name;      // what is shown
  };
  // The raw strings keep their backslashes, so it is the JSON parser that decodes them. Fillers,
  // zero-width characters and tag characters vanish, also inside a word as in Anna, while the line
  // separator U+2028 becomes a space, as in Olive Wren.
  Case const cases[] = {
      {R"(\u3164)", ""},
      {R"(\u3164 \u3164)", ""},
      {R"(\u115f\u1160\uffa0)", ""},
      {R"(\u200b\u2060\ufeff)", ""},
      {R"(\udb40\udc41\udb40\udc42)", ""},  // tag characters
      {R"(An\u200bna)", "Anna"},
      {R"(\ufeffOlive\u2028Wren)", "Olive Wren"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.fullName);
    // fullName is pasted in without further escaping, which works because it already is JSON text.
    auto const json = parseBoundedJson(std::string(R"({"id":"p1","username":"owl42","full_name":")") + c.fullName +
                                       R"("})");
    auto const profile = json.get<sdk::models::Profile>();
    std::string const shown = c.name.empty() ? "owl42" : c.name;
    EXPECT_EQ(authorName(profile), shown);
    EXPECT_EQ(senderName(profile), shown);
    // These two put an @ before a handle that stands in for a name; the two above show it bare.
    EXPECT_EQ(profileName(profile.full_name, profile.username), c.name.empty() ? "@owl42" : c.name);
    EXPECT_EQ(nameAndHandle(profile.full_name, profile.username), c.name.empty() ? "@owl42" : c.name + ", @owl42");
  }
}

TEST(Follow, StatusActionAndRows) {
  // For none, the second argument picks between asking to follow and following directly.
  EXPECT_EQ(followAction("none", true), "Request to follow");
  EXPECT_EQ(followAction("none", false), "Follow");
  EXPECT_EQ(followAction("pending", false), "Cancel follow request");
  EXPECT_EQ(followAction("following", true), "Unfollow");

  sdk::models::RelationshipStatus r;
  EXPECT_EQ(followStatus(std::nullopt), "none");
  r.follow_status = "pending";
  EXPECT_EQ(followStatus(r), "pending");
  r.is_following = true;
  // follow_status still says pending here, so is_following wins over it.
  EXPECT_EQ(followStatus(r), "following");

  struct Case {
    const char* name;
    std::optional<std::string> fullName;
    std::optional<bool> following;
    std::optional<std::string> status;
    bool isUser;
    const char* row;
  };
  // The following flag must be present before a relation is shown: the first row is pending, yet
  // gives the name alone. The user's own row says you even with the flag set. A name of spaces and
  // a replacement character gives way to the bare handle.
  const Case cases[] = {
      {"no following flag", "Sam Lee", std::nullopt, "pending", false, "Sam Lee"},
      {"user's own row", "Sam Lee", true, std::nullopt, true, "Sam Lee, you"},
      {"following", "Sam Lee", true, std::nullopt, false, "Sam Lee, Following"},
      {"requested", "Sam Lee", false, "pending", false, "Sam Lee, Requested"},
      {"not following", "Sam Lee", false, std::nullopt, false, "Sam Lee, Not following"},
      {"blank name", " \xEF\xBF\xBD ", false, std::nullopt, false, "samlee, Not following"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sdk::models::FollowListItem item;
    item.username = "samlee";
    item.full_name = c.fullName;
    item.is_following = c.following;
    item.follow_status = c.status;
    EXPECT_EQ(followRow(item, c.isUser), c.row);
  }
}

TEST(Follow, NamesCountsAndSummaries) {
  EXPECT_EQ(profileName(std::nullopt, "samlee"), "@samlee");
  EXPECT_EQ(profileName(" Sam ", "samlee"), "Sam");
  // U+FFFD and U+FFFC count as blank even without a space around them.
  EXPECT_EQ(nameAndHandle("\xEF\xBF\xBD\xEF\xBF\xBC", "samlee"), "@samlee");
  EXPECT_EQ(nameAndHandle("Sam Lee", "samlee"), "Sam Lee, @samlee");
  EXPECT_EQ(followersLabel(1), "1 follower");
  EXPECT_EQ(followersLabel(12), "12 followers");
  // This wording stays the same for one and for many, unlike the followers label.
  EXPECT_EQ(followingLabel(1), "1 following");
  EXPECT_EQ(followingLabel(12), "12 following");
  EXPECT_EQ(followListSummary(FollowListKind::Followers, 0), "No followers yet");
  EXPECT_EQ(followListSummary(FollowListKind::Followers, 3), "3 followers");
  EXPECT_EQ(followListSummary(FollowListKind::Following, 0), "Not following anyone");
  EXPECT_EQ(followListSummary(FollowListKind::Following, 1), "Following 1 person");
  EXPECT_EQ(followListSummary(FollowListKind::Following, 7), "Following 7 people");
  EXPECT_EQ(morePeople(0), "No more people");
  EXPECT_EQ(morePeople(1), "1 more person");
  // Counts below 0 from the service are 0.
  EXPECT_EQ(morePeople(-2), "No more people");
  EXPECT_EQ(followersLabel(-5), "0 followers");
  EXPECT_EQ(followingLabel(-5), "0 following");
  EXPECT_EQ(followListSummary(FollowListKind::Followers, -5), "No followers yet");
  EXPECT_EQ(followListSummary(FollowListKind::Following, -1), "Not following anyone");
  EXPECT_EQ(followRequestsSummary(-2), "No follow requests. People who ask to follow you appear here.");
  EXPECT_EQ(followRequestsSummary(0), "No follow requests. People who ask to follow you appear here.");
  EXPECT_EQ(followRequestsSummary(2), "2 follow requests");

  sdk::models::FollowRequestListItem request;
  request.username = "samlee";
  request.full_name = "Sam Lee";
  request.requested_at = "2025-03-03T12:00:00Z";
  const TimePoint now = *parseTimestamp("2025-03-05T12:00:00Z");
  EXPECT_EQ(followRequestRow(request, now), "Sam Lee, @samlee, asked 2 days ago");
  // An unreadable time drops the asked part and its comma, not the row.
  request.requested_at = "?";
  EXPECT_EQ(followRequestRow(request, now), "Sam Lee, @samlee");
}

TEST(ProfileSummary, LinesInOrder) {
  sdk::models::ProfileDetail d;
  d.username = "samlee";
  d.full_name = "Sam Lee";
  d.pronouns = "they/them";
  d.created_at = "2025-03-03T12:00:00Z";
  d.website = "https://sam.example";
  // The object replacement character and the outer spaces must be gone from the last line of the
  // summary.
  d.bio = " \xEF\xBF\xBC Walks at night. ";
  ProfileSummaryOptions o;
  o.now = *parseTimestamp("2025-03-05T12:00:00Z");
  o.self = true;
  // The empty note must not leave an empty line behind.
  o.notes = {"Your photo was removed.", ""};
  o.counts = FollowCounts{12, 3};
  // The order of the lines is the function's own, not that of the assignments above: notes come
  // right after the name, and the bio comes last, set apart by a blank line.
  EXPECT_EQ(profileSummary(d, o),
            "Sam Lee, @samlee (you)\nYour photo was removed.\nPronouns: they/them\n"
            "12 followers, 3 following\nJoined 2 days ago\nWebsite: https://sam.example\n\n"
            "Walks at night.");

  sdk::models::ProfileDetail other;
  other.username = "finch";
  ProfileSummaryOptions card;
  // No display name, counts or join date are set, so the summary comes down to the handle and the
  // relation lines.
  card.relationship = sdk::models::RelationshipStatus{};
  card.relationship->is_following = true;
  card.relationship->is_followed_by = true;
  EXPECT_EQ(profileSummary(other, card), "@finch\nFollows you");
  // Adds the viewer's side of the relation; the other person's side was shown without it.
  card.followState = true;
  EXPECT_EQ(profileSummary(other, card), "@finch\nYou follow them\nFollows you");
  // Cleared so that the pending request is what is left to report. The block, set below, must come
  // out ahead of both follow lines.
  card.relationship->is_following = false;
  card.relationship->follow_status = "pending";
  card.relationship->is_blocked = true;
  EXPECT_EQ(profileSummary(other, card),
            "@finch\nYou've blocked this person\nYou've asked to follow them\nFollows you");
}

TEST(ProfileEditor, FieldsAndChanges) {
  sdk::models::ProfileDetail d;
  d.username = "samlee";
  d.bio = "Hi";
  // The fields go by position: username, display name, pronouns, bio, website. Those unset in the
  // profile become empty strings.
  EXPECT_EQ(profileFields(d), (ProfileFields{"samlee", "", "", "Hi", ""}));

  const ProfileFields saved{"samlee", "Sam", "they", "Hi", "sam.example"};
  ProfileFields edited = saved;
  edited.bio = "";
  edited.pronouns = "she";
  const auto request = profileChanges(saved, edited);
  EXPECT_EQ(request.pronouns, "she");
  // The bio did change, to empty, and still is not in the request, just like the untouched fields.
  // profileProblem is what reports a cleared field; without that check the clearing would be lost
  // unnoticed.
  EXPECT_FALSE(request.bio.has_value());
  EXPECT_FALSE(request.username.has_value());
  EXPECT_FALSE(request.full_name.has_value());
  EXPECT_FALSE(request.website.has_value());
}

TEST(ProfileEditor, FirstProblem) {
  const ProfileFields saved{"samlee", "Sam", "they", "Hi", "sam.example"};
  std::string emoji60;  // 60 emoji of four bytes: 120 units
  for (int i = 0; i < 60; ++i) emoji60 += "\xF0\x9F\x98\x80";
  struct Case {
    const char* name;
    // Applied to a fresh copy of saved, so one row's edit does not carry over to the next.
    std::function<void(ProfileFields&)> change;
    std::optional<ProfileProblem> problem;
  };
  const ProfileProblem badName{"username", "A username needs 3 to 20 letters, numbers or underscores."};
  const ProfileProblem badDisplay{"full_name", "A display name needs 2 to 50 characters."};
  const ProfileProblem longBio{"bio", "A bio can be up to 240 characters."};
  const ProfileProblem badSite{"website", "A website needs to start with https://."};
  // Lengths are counted in UTF-16 units, not bytes: 120 letters and 60 emoji make 120 + 60 * 2 =
  // 240 and pass, and one letter more makes 241 and fails. Emptying a field that had a value gets
  // its own message, ahead of the length rule. A website may come without a scheme, but a
  // recognised scheme has to be https in lower case.
  const Case cases[] = {
      {"nothing changed", [](ProfileFields&) {}, std::nullopt},
      {"username ab", [](ProfileFields& f) { f.username = "ab"; }, badName},
      {"username abc", [](ProfileFields& f) { f.username = "abc"; }, std::nullopt},
      {"username a_b_c", [](ProfileFields& f) { f.username = "a_b_c"; }, std::nullopt},
      {"username a-b-c", [](ProfileFields& f) { f.username = "a-b-c"; }, badName},
      {"username with a high byte", [](ProfileFields& f) { f.username = "caf\xC3\xA9"; }, badName},
      {"username of 21", [](ProfileFields& f) { f.username = std::string(21, 'a'); }, badName},
      {"display name removed", [](ProfileFields& f) { f.fullName = ""; },
       ProfileProblem{"full_name", "Your display name can't be removed yet, only changed."}},
      {"display name of 1", [](ProfileFields& f) { f.fullName = "S"; }, badDisplay},
      {"display name of 50", [](ProfileFields& f) { f.fullName = std::string(50, 's'); }, std::nullopt},
      {"display name of 51", [](ProfileFields& f) { f.fullName = std::string(51, 's'); }, badDisplay},
      {"pronouns removed", [](ProfileFields& f) { f.pronouns = ""; },
       ProfileProblem{"pronouns", "Your pronouns can't be removed yet, only changed."}},
      {"pronouns of 33", [](ProfileFields& f) { f.pronouns = std::string(33, 'p'); },
       ProfileProblem{"pronouns", "Pronouns can be up to 32 characters."}},
      {"bio removed", [](ProfileFields& f) { f.bio = ""; },
       ProfileProblem{"bio", "Your bio can't be removed yet, only changed."}},
      {"bio of 240", [](ProfileFields& f) { f.bio = std::string(240, 'b'); }, std::nullopt},
      {"bio of 241", [](ProfileFields& f) { f.bio = std::string(241, 'b'); }, longBio},
      {"bio of 120 and 60 emoji", [&](ProfileFields& f) { f.bio = std::string(120, 'b') + emoji60; },
       std::nullopt},
      {"bio of 121 and 60 emoji", [&](ProfileFields& f) { f.bio = std::string(121, 'b') + emoji60; },
       longBio},
      {"accented letters count once",
       [](ProfileFields& f) {
         f.bio.clear();
         // Two bytes but one unit, so these 480 bytes count as 240, exactly the limit.
         for (int i = 0; i < 240; ++i) f.bio += "\xC3\xA9";
       },
       std::nullopt},
      {"website removed", [](ProfileFields& f) { f.website = ""; },
       ProfileProblem{"website", "Your website can't be removed yet, only changed."}},
      {"website without scheme", [](ProfileFields& f) { f.website = "sam.example/x"; }, std::nullopt},
      {"website on http", [](ProfileFields& f) { f.website = "http://sam.example"; }, badSite},
      {"website on HTTPS", [](ProfileFields& f) { f.website = "HTTPS://sam.example"; }, badSite},
      {"website on https", [](ProfileFields& f) { f.website = "https://sam.example"; }, std::nullopt},
      {"digit first is no scheme", [](ProfileFields& f) { f.website = "1x://sam.example"; }, std::nullopt},
      {"scheme at the start", [](ProfileFields& f) { f.website = "://sam.example"; }, std::nullopt},
      {"first problem wins",
       [](ProfileFields& f) {
         // Too short for a username, while the website below has a refused scheme. The username's
         // problem is the one returned.
         f.username = "x";
         f.website = "ftp://a";
       },
       badName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileFields edited = saved;
    c.change(edited);
    EXPECT_EQ(profileProblem(saved, edited), c.problem);
  }
  // A saved username that would fail today is not re-checked when unchanged.
  const ProfileFields old{"a-b", "Sam", "", "", ""};
  // The empty fields matter here too: equal on both sides, they are not taken for removals.
  EXPECT_EQ(profileProblem(old, old), std::nullopt);
}

}  // namespace
// Under a single-byte locale the C library calls the bytes of many UTF-8
// letters letters of their own ("\xC3\xAA" is "ê" in UTF-8 and two Latin-1
// letters), so a check that asks it would let them through.
TEST(ProfileEditor, UsernameIsAsciiUnderAnyLocale) {
  // Holds the generated locale, so it has to exist while setlocale loads from it.
  testing::TempDir dir;
  const std::string command = "localedef -i en_US -f ISO-8859-1 '" + (dir.path() / "latin1").string() +
                              "' >/dev/null 2>&1";
  // A machine where localedef is missing or cannot build the locale skips the test instead of
  // failing it.
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef could not make a single-byte locale";
  ::setenv("LOCPATH", dir.path().c_str(), 1);
  // Copied into a string because a later setlocale call may overwrite what the returned pointer
  // refers to.
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  // LOCPATH has to be set before this call, as it is what leads the C library to latin1 in the
  // temporary directory.
  ASSERT_NE(std::setlocale(LC_CTYPE, "latin1"), nullptr);
  const ProfileFields saved{"samlee", "Sam", "", "", ""};
  // The names are 5, 4 and 6 bytes long, inside the limit of 3 to 20, so a refusal has to come
  // from the characters and not from the length.
  for (const char* name : {"caf\xC3\xAA", "caf\xE9", "\xC3\xBA\xC3\xBA\xC3\xBA"}) {
    SCOPED_TRACE(name);
    ProfileFields edited = saved;
    edited.username = name;
    const auto problem = profileProblem(saved, edited);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->field, "username");
  }
  // The locale belongs to the whole process, so tests that run later would otherwise keep the
  // Latin-1 one.
  std::setlocale(LC_CTYPE, before.c_str());
  ::unsetenv("LOCPATH");
}

}  // namespace talvoro::format
