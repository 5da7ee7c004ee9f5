/*
 * Checks the rules behind the people pages as plain calls: records and page state go in, and
 * button visibility, labels, sentences, paging numbers or follow outcomes come out, with no window
 * and no service involved. Larger tests run a table of cases through one function and name the
 * current case with SCOPED_TRACE, so a failure points at its row. The profile cases start from a
 * fresh viewer() state, change it and read what renderProfile returns. Time is part of that state
 * and fixed, so sentences such as "Joined 7 days ago" don't depend on the clock.
 */
#include "ui/people/people_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "tests/ui/people/pin_record.h"

namespace talvoro::ui {
namespace {

namespace models = sdk::models;

// Joined exactly seven days before now(), hence "Joined 7 days ago" in the summaries. Bio,
// website, photo and approval are left unset, so each case adds just the field it is about.
models::ProfileDetail person() {
  models::ProfileDetail d;
  d.id = "u-sam";
  d.username = "samlee";
  d.full_name = "Sam Lee";
  d.created_at = "2026-12-10T12:00:00Z";
  return d;
}

// A fixed moment. The optional is dereferenced unchecked, which is fine only while the literal
// parses.
format::TimePoint now() { return *format::parseTimestamp("2026-12-17T12:00:00Z"); }

// A page whose profile has arrived but nothing else: relationship, counts and own photos stay
// empty, which the rules treat as not known yet, not as false or zero.
ProfilePageState viewer(bool self, bool signedIn) {
  ProfilePageState state;
  state.self = self;
  state.signedIn = signedIn;
  state.detail = person();
  state.now = now();
  return state;
}

// Value-initialised, so the flags are false, and can_message and the approval are absent. Absent
// differs from false: the cases below show Message for an absent can_message and not for a false
// one.
models::RelationshipStatus relation() { return models::RelationshipStatus{}; }

TEST(ProfilePage, InitialButtonsPerViewer) {
  struct Case {
    bool self, signedIn;
    InitialButtons expected;
  };
  const Case cases[] = {
      {false, false, {false, false, false}},  // signed out: only the lists and playlists
      {true, true, {false, true, false}},     // own page: edit, no follow, no more
      {false, true, {true, false, true}},
  };
  for (auto const& c : cases) {
    // Prints the two flags as digits, so "01" is a signed-in viewer on someone else's page.
    SCOPED_TRACE(::testing::Message() << c.self << c.signedIn);
    auto got = initialButtons(c.self, c.signedIn);
    EXPECT_EQ(got.follow, c.expected.follow);
    EXPECT_EQ(got.edit, c.expected.edit);
    EXPECT_EQ(got.more, c.expected.more);
  }
}

TEST(ProfilePage, RenderOverViewerRelationshipAndProfile) {
  // Each case gets its own state, that of a signed-in viewer on another person's page. The setter
  // changes that state or replaces it altogether, as the first two cases do, and check looks only
  // at what the case is about.
  struct Case {
    char const* name;
    std::function<void(ProfilePageState&)> set;
    std::function<void(ProfileRender const&)> check;
  };
  const Case cases[] = {
      {"signed out: no follow change, no relationship lines, no (you)",
       [](ProfilePageState& s) { s = viewer(false, false); },
       [](ProfileRender const& r) {
         // keep is a third answer besides show and hide: rendering leaves the button as it is.
         // Follow starts hidden for a signed-out viewer according to initialButtons, so keep means
         // it stays hidden.
         EXPECT_EQ(r.follow, Visibility::keep);
         EXPECT_EQ(r.message, Visibility::keep);
         EXPECT_EQ(r.photo, Visibility::keep);
         EXPECT_EQ(r.summary, "Sam Lee, @samlee\nJoined 7 days ago");
         EXPECT_EQ(r.title, "Sam Lee");
       }},
      {"own page", [](ProfilePageState& s) { s = viewer(true, true); },
       [](ProfileRender const& r) {
         // Cuts the summary at its first line break and compares that line alone.
         EXPECT_EQ(r.summary.substr(0, r.summary.find('\n')), "Sam Lee, @samlee (you)");
         EXPECT_EQ(r.follow, Visibility::keep);
         EXPECT_EQ(r.photo, Visibility::hide);  // until the own photo state is known
       }},
      {"blocked",
       [](ProfilePageState& s) {
         s.relationship = relation();
         s.relationship->is_blocked = true;
         // Set against the block on purpose: the block has to win, or a blocked person would still
         // get a Message button.
         s.relationship->can_message = true;
       },
       [](ProfileRender const& r) {
         EXPECT_EQ(r.follow, Visibility::hide);
         EXPECT_EQ(r.message, Visibility::hide);
         // The line breaks on both sides make sure the sentence stands on a line of its own, with
         // more text after it.
         EXPECT_NE(r.summary.find("\nYou've blocked this person\n"), std::string::npos);
       }},
      {"can_message false never shows Message",
       [](ProfilePageState& s) {
         s.relationship = relation();
         s.relationship->can_message = false;
       },
       [](ProfileRender const& r) {
         // keep, not hide: without a block, a refused message leaves the button untouched, while
         // Follow is shown as usual.
         EXPECT_EQ(r.message, Visibility::keep);
         EXPECT_EQ(r.follow, Visibility::show);
       }},
      {"can_message absent shows Message", [](ProfilePageState& s) { s.relationship = relation(); },
       [](ProfileRender const& r) { EXPECT_EQ(r.message, Visibility::show); }},
      {"no relationship keeps Message hidden", [](ProfilePageState&) {},
       [](ProfileRender const& r) { EXPECT_EQ(r.message, Visibility::keep); }},
      {"counts 1 and 12",
       [](ProfilePageState& s) { s.counts = models::FollowCounts{1, 12}; },
       [](ProfileRender const& r) {
         EXPECT_EQ(r.followersLabel, "1 follower");
         EXPECT_EQ(r.followingLabel, "12 following");
         EXPECT_NE(r.summary.find("\n1 follower, 12 following\n"), std::string::npos);
       }},
      {"no counts", [](ProfilePageState&) {},
       [](ProfileRender const& r) {
         // Unknown counts give the bare words. A zero here would claim something the page doesn't
         // know yet.
         EXPECT_EQ(r.followersLabel, "Followers");
         EXPECT_EQ(r.followingLabel, "Following");
       }},
      {"approval from the profile", [](ProfilePageState& s) { s.detail->require_follow_approval = true; },
       [](ProfileRender const& r) { EXPECT_EQ(r.followLabel, "Request to follow"); }},
      {"the relationship's approval wins over the profile's",
       [](ProfilePageState& s) {
         s.detail->require_follow_approval = true;
         s.relationship = relation();
         // An explicit false in the relationship overrides a true in the profile. The profile's
         // value decides only when there is no relationship, as in the case before.
         s.relationship->require_follow_approval = false;
       },
       [](ProfileRender const& r) { EXPECT_EQ(r.followLabel, "Follow"); }},
      {"pending request",
       [](ProfilePageState& s) {
         s.relationship = relation();
         s.relationship->follow_status = "pending";
       },
       [](ProfileRender const& r) { EXPECT_EQ(r.followLabel, "Cancel follow request"); }},
      {"following, and follows back",
       [](ProfilePageState& s) {
         s.relationship = relation();
         s.relationship->is_following = true;
         s.relationship->is_followed_by = true;
       },
       [](ProfileRender const& r) {
         EXPECT_EQ(r.followLabel, "Unfollow");
         // Being followed back is told in the summary, because no button expresses it.
         EXPECT_NE(r.summary.find("\nFollows you\n"), std::string::npos);
         EXPECT_EQ(r.summary.find("You follow them"), std::string::npos);  // the button says it
       }},
      {"failed load keeps the title",
       [](ProfilePageState& s) {
         s.detail.reset();
         // A missing profile has two meanings, told apart by this field: with an error the summary
         // reports the failure, and without one it says "Loading…", as in the next case.
         s.loadError = "Not found";
       },
       [](ProfileRender const& r) {
         EXPECT_EQ(r.summary, "Couldn't load this profile: Not found");
         // No title means that the page keeps the one it has.
         EXPECT_FALSE(r.title.has_value());
       }},
      {"still loading", [](ProfilePageState& s) { s.detail.reset(); },
       [](ProfileRender const& r) { EXPECT_EQ(r.summary, "Loading…"); }},
      {"name of replacement characters only",
       [](ProfilePageState& s) { s.detail->full_name = "\xEF\xBF\xBD"; },
       [](ProfileRender const& r) {
         // A name with nothing readable in it counts as no name. The user name takes its place in
         // the title and in the first line, where it must not appear a second time.
         EXPECT_EQ(r.title, "@samlee");
         EXPECT_EQ(r.summary.substr(0, r.summary.find('\n')), "@samlee");
       }},
      {"bio after a blank line below the website",
       [](ProfilePageState& s) {
         s.detail->website = "https://sam.example";
         s.detail->bio = "Hi";
       },
       [](ProfileRender const& r) {
         // Fixes the order of the parts: name, joining date and website on lines that follow each
         // other, then an empty line and the bio.
         EXPECT_EQ(r.summary, "Sam Lee, @samlee\nJoined 7 days ago\nWebsite: https://sam.example\n\nHi");
       }},
      {"photo description once the relationship is settled",
       [](ProfilePageState& s) {
         s.detail->avatar_url = "https://img.example/a.webp";
         // The outer spaces are there to be trimmed: the line must read "Profile photo: A dog".
         s.detail->avatar_description = " A dog ";
         s.relationship = relation();
       },
       [](ProfileRender const& r) { EXPECT_NE(r.summary.find("\nProfile photo: A dog\n"), std::string::npos); }},
      {"photo description hidden while the relationship loads",
       [](ProfilePageState& s) {
         s.detail->avatar_url = "https://img.example/a.webp";
         s.detail->avatar_description = "A dog";
         // Photo and description are both known here, yet the line must wait: the relationship
         // still loading may turn out to be a block.
         s.relationshipPending = true;
       },
       [](ProfileRender const& r) { EXPECT_EQ(r.summary.find("Profile photo"), std::string::npos); }},
      {"photo description of replacement characters only",
       [](ProfilePageState& s) {
         s.detail->avatar_url = "https://img.example/a.webp";
         s.detail->avatar_description = "\xEF\xBF\xBC\xEF\xBF\xBD";
       },
       [](ProfileRender const& r) { EXPECT_EQ(r.summary.find("Profile photo"), std::string::npos); }},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    ProfilePageState state = viewer(false, true);
    c.set(state);
    c.check(renderProfile(state));
  }
}

TEST(ProfilePage, OwnPhotoButtonNotesAndLabel) {
  models::ProfileAvatar active;
  active.public_id = "a1";
  active.status = "active";
  // A copy that differs from the active photo in its status only.
  models::ProfileAvatar waiting = active;
  waiting.status = "pending";
  // The first four fields go into the own-photo record, the last two are what must come out. An
  // empty notice adds no note.
  struct Case {
    char const* status;
    bool current, pending;
    char const* notice;
    Visibility photo;
    std::vector<std::string> notes;
  };
  // The button is hidden in one combination only: uploads closed with neither a current nor a
  // waiting photo. With either photo it stays, even when uploads are closed. The note about a
  // waiting photo depends on the current one: with it everyone sees the old photo, without it
  // nobody sees any.
  const Case cases[] = {
      {"open", false, false, "", Visibility::show, {}},
      {"paused", false, false, "", Visibility::show, {}},
      {"closed", false, false, "removed", Visibility::hide, {"Your photo was removed."}},
      {"closed", true, false, "rejected", Visibility::show, {"Your new photo wasn't approved."}},
      {"open", true, true, "",
       Visibility::show,
       {"Your new photo is waiting for review. Everyone sees your current photo until a moderator approves it."}},
      {"closed", false, true, "",
       Visibility::show,
       {"Your new photo is waiting for review. Nobody else sees it until a moderator approves it."}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.status << c.current << c.pending << c.notice);
    ProfilePageState state = viewer(true, true);
    models::OwnProfileAvatars own;
    own.upload_status = c.status;
    own.notice.kind = c.notice;
    if (c.current) own.current = active;
    if (c.pending) own.pending = waiting;
    state.ownPhotos = own;
    EXPECT_EQ(renderProfile(state).photo, c.photo);
    EXPECT_EQ(photoNotes(state), c.notes);
  }
  ProfilePageState state = viewer(true, true);
  // The own photos are still unset here: the label follows the uploading flag alone.
  state.uploading = true;
  EXPECT_EQ(renderProfile(state).photoLabel, "Uploading photo…");
  state.uploading = false;
  EXPECT_EQ(renderProfile(state).photoLabel, "Profile photo…");
}

TEST(ProfilePage, SignalsFillTheRelationship) {
  // A signal before the relationship has loaded makes one with only that field set.
  auto blocked = withBlocked(std::nullopt, true);
  models::RelationshipStatus expected{};
  expected.is_blocked = true;
  // Compares the whole record, so a signal that touched any other field would fail here.
  EXPECT_EQ(blocked, expected);

  auto following = withFollowStatus(std::nullopt, "following");
  // The flag and the status text are two forms of the same fact and must change together;
  // otherwise readers of one would contradict readers of the other.
  EXPECT_TRUE(following.is_following);
  EXPECT_EQ(following.follow_status, "following");
  EXPECT_FALSE(following.is_blocked);

  auto known = relation();
  known.is_followed_by = true;
  known.is_following = true;
  auto none = withFollowStatus(known, "none");
  EXPECT_FALSE(none.is_following);
  EXPECT_EQ(none.follow_status, "none");
  EXPECT_TRUE(none.is_followed_by);  // the rest stays as the server said
  // Starts from someone already followed: the new pending status must not be read back as
  // following because of the old flag.
  EXPECT_EQ(format::followStatus(withFollowStatus(known, "pending")), "pending");
}

TEST(ProfilePage, PictureAllowedAndSavedEdit) {
  auto blocked = relation();
  blocked.is_blocked = true;
  // With no relationship known the first argument decides: true holds the picture back and false
  // allows it. Once a relationship is there, a block forbids the picture.
  EXPECT_FALSE(photoAllowed(true, std::nullopt));
  EXPECT_TRUE(photoAllowed(false, std::nullopt));
  EXPECT_TRUE(photoAllowed(false, relation()));
  EXPECT_FALSE(photoAllowed(false, blocked));

  auto detail = person();
  detail.avatar_url = "https://img.example/a.webp";
  // The name is left unset: what the server returns for an edited field replaces the old value
  // even when it is absent. "Sam Lee" must therefore disappear, or a name the user has cleared
  // would stay on the page.
  models::Profile saved;
  saved.id = "u-sam";
  saved.username = "sam_l";
  saved.bio = "New bio";
  applySavedProfile(detail, saved);
  EXPECT_EQ(detail.username, "sam_l");
  EXPECT_EQ(detail.bio, "New bio");
  EXPECT_FALSE(detail.full_name.has_value());
  EXPECT_EQ(detail.avatar_url, "https://img.example/a.webp");  // not one of the edited fields
}

TEST(ProfilePage, CaretStaysOrGoesToTheNewEnd) {
  // Takes the old position and the length of the new text and returns the smaller one: 5 in 20
  // stays 5, and 30 in 20 becomes 20, so the caret never lies behind the text.
  EXPECT_EQ(caretAfter(5, 20), 5);
  EXPECT_EQ(caretAfter(30, 20), 20);
  EXPECT_EQ(caretAfter(0, 0), 0);
}

TEST(Pictures, DescriptionRemovalAndUploadTexts) {
  models::ProfileAvatar current;
  current.status = "active";
  current.description = "Old";
  models::ProfileAvatar pending;
  pending.status = "pending";
  pending.description = "New";
  models::OwnProfileAvatars both;
  both.current = current;
  both.pending = pending;
  models::OwnProfileAvatars onlyPending;
  onlyPending.pending = pending;
  models::OwnProfileAvatars onlyCurrent;
  onlyCurrent.current = current;

  // With two photos the waiting one is described, not the one everyone sees. With none the text is
  // empty.
  EXPECT_EQ(currentPhotoDescription(both), "New");
  EXPECT_EQ(currentPhotoDescription(onlyCurrent), "Old");
  EXPECT_EQ(currentPhotoDescription(std::nullopt), "");
  // The message depends on which photos exist: the sentence about the initial needs a current
  // photo, and a waiting one adds that it goes too. A waiting photo alone has its own sentence, as
  // nobody else loses sight of anything.
  EXPECT_EQ(photoRemovalMessage(both),
            "Everyone sees your initial instead. Your new photo waiting for review goes too.");
  EXPECT_EQ(photoRemovalMessage(onlyPending), "It's waiting for review, so nobody else has seen it.");
  EXPECT_EQ(photoRemovalMessage(onlyCurrent), "Everyone sees your initial instead.");

  EXPECT_EQ(uploadedText("active"), "Photo updated");
  EXPECT_EQ(uploadedText("pending"), "Photo sent for review");
  EXPECT_EQ(describedText(""), "Description cleared");
  EXPECT_EQ(describedText("A dog"), "Description saved");

  // The error code decides, not the HTTP status: both refusals are 403. The match is
  // case-sensitive, and any error without one of these codes gives no new status.
  EXPECT_EQ(uploadStatusAfter(Error{403, "AVATAR_UPLOADS_PAUSED", "Paused", ""}), "paused");
  EXPECT_EQ(uploadStatusAfter(Error{403, "AVATAR_UPLOADS_CLOSED", "Closed", ""}), "closed");
  EXPECT_EQ(uploadStatusAfter(Error{403, "avatar_uploads_paused", "x", ""}), std::nullopt);
  EXPECT_EQ(uploadStatusAfter(Error{0, "network", "x", ""}), std::nullopt);
}

// Goes through JSON as a server answer would, so the model's own parsing is covered too.
models::PinnedPondleItem pin(std::string id, bool hidden) {
  return testing::pinRecord(id, hidden, "u-sam", "samlee").get<models::PinnedPondleItem>();
}

TEST(Pins, SplitAndNote) {
  // Hidden pins are only counted; the shown ones keep their order, so p3 moves up to index 1
  // behind p1.
  auto split = splitPins({pin("p1", false), pin("p2", true), pin("p3", false)});
  ASSERT_EQ(split.shown.size(), 2u);
  EXPECT_EQ(split.shown[0].public_id, "p1");
  EXPECT_EQ(split.shown[1].public_id, "p3");
  EXPECT_EQ(split.shown[1].title, "Pin p3");
  EXPECT_EQ(split.shown[1].duration_seconds, 42);  // every key of the pondle carries over
  EXPECT_EQ(split.hidden, 1);

  auto allHidden = splitPins({pin("p1", true), pin("p2", true)});
  EXPECT_TRUE(allHidden.shown.empty());
  EXPECT_EQ(allHidden.hidden, 2);

  // Takes the hidden pins first, then the number the plan shows. Nothing hidden means no note.
  // Each number picks its own singular, as 1 with 2 and 2 with 1 show.
  EXPECT_EQ(pinsNote(0, 3), "");
  EXPECT_EQ(pinsNote(1, 2), "1 more pinned pondle is hidden. Your plan shows 2 pins.");
  EXPECT_EQ(pinsNote(2, 1), "2 more pinned pondles are hidden. Your plan shows 1 pin.");
}

TEST(FollowActions, RequestAndOutcomeTable) {
  EXPECT_EQ(followRequestFor("none"), FollowRequest::follow);
  EXPECT_EQ(followRequestFor("pending"), FollowRequest::withdraw);
  // Only the exact words "none" and "pending" have a meaning of their own. Everything else, even
  // an empty text or "None", leads to unfollow, so a caller must pass a normalised status.
  EXPECT_EQ(followRequestFor("following"), FollowRequest::unfollow);
  EXPECT_EQ(followRequestFor(""), FollowRequest::unfollow);
  EXPECT_EQ(followRequestFor("None"), FollowRequest::unfollow);

  const Error boom{500, "server", "Server trouble", ""};
  // The answer holds either the status text from the server or an error. The expected outcome is
  // the sentence, whether it failed, and the new status.
  struct Case {
    FollowRequest request;
    Result<std::string> answer;
    Outcome expected;
  };
  // For a follow, the answer's text decides: "pending" is a request sent, and anything else, such
  // as "odd", counts as following. Withdrawing and unfollowing end at "none" with an empty answer.
  // An error carries no new status, so the page has nothing to overwrite the old one with.
  const Case cases[] = {
      {FollowRequest::follow, std::string("pending"), {"Follow request sent", false, "pending"}},
      {FollowRequest::follow, std::string("following"), {"Following", false, "following"}},
      {FollowRequest::follow, std::string("odd"), {"Following", false, "following"}},
      {FollowRequest::follow, boom, {"Couldn't follow: Server trouble", true, std::nullopt}},
      {FollowRequest::withdraw, std::string(), {"Follow request cancelled", false, "none"}},
      {FollowRequest::unfollow, std::string(), {"Unfollowed", false, "none"}},
      {FollowRequest::unfollow, boom, {"Couldn't update: Server trouble", true, std::nullopt}},
      {FollowRequest::withdraw, boom, {"Couldn't update: Server trouble", true, std::nullopt}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.expected.text);
    EXPECT_EQ(followOutcome(c.request, c.answer), c.expected);
  }
}

TEST(BlockActions, Confirmations) {
  // The name goes into the question as given, whether it is a full name or a user name with its @.
  EXPECT_EQ(blockConfirmation("Zoë"),
            (Confirmation{"Block Zoë?",
                          "They can't see your pondles or contact you, and follows between you are removed.", "Block",
                          "Cancel", true}));
  EXPECT_EQ(unblockConfirmation("@zoe"),
            (Confirmation{"Unblock @zoe?", "You can't block them again for 48 hours.", "Unblock", "Cancel", false}));
}

TEST(PeopleLists, Paging) {
  // row counts from zero while rows is a count, so the last of 25 rows is 24.
  struct Case {
    std::size_t row, rows;
    std::int64_t next, total;
    bool loading, expected;
  };
  // A page is wanted when three things hold: the last row is selected, next is below total, and no
  // load runs. In the last case a single row stands against an offset of 25: the two may differ,
  // since repeated people are skipped, so one must not be derived from the other.
  const Case cases[] = {
      {24, 25, 25, 30, false, true},   {23, 25, 25, 30, false, false},  // not the last row
      {24, 25, 25, 25, false, false},                                   // everything loaded
      {24, 25, 25, 30, true, false},                                    // a load runs
      {0, 1, 25, 30, false, true},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.row << "/" << c.rows << " " << c.next << "/" << c.total << c.loading);
    EXPECT_EQ(wantsNextPage(c.row, c.rows, c.next, c.total, c.loading), c.expected);
  }

  std::vector<models::FollowListItem> rows(2);
  rows[0].id = "a";
  rows[1].id = "b";
  std::vector<models::FollowListItem> page(4);
  page[0].id = "b";
  page[1].id = "c";
  page[2].id = "c";  // repeated in the same page
  page[3].id = "d";
  // Repeats are dropped both against the list and within the page: b is there already, the second
  // c is skipped, so only c and d are added, in page order.
  EXPECT_EQ(appendNew(rows, page), 2u);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2].id, "c");
  EXPECT_EQ(rows[3].id, "d");
  // Passes a copy, so the function doesn't read from the vector it may be appending to.
  EXPECT_EQ(appendNew(rows, std::vector<models::FollowListItem>(rows)), 0u);

  // Adds the page size of 25 to the offset just loaded: 25 becomes 50, past the total of 30. That
  // ends the paging, because 50 is no longer below 30.
  EXPECT_EQ(afterPage(25, 30).nextOffset, 50);
  EXPECT_EQ(afterPage(25, 30).total, 30);
  // The first number is the total, the second the next offset. Removing a person moves the later
  // ones up by one on the server, so the offset has to drop from 25 to 24, or the next page would
  // skip somebody.
  auto cursor = afterRemoval({1, 25});
  EXPECT_EQ(cursor.total, 0);
  EXPECT_EQ(cursor.nextOffset, 24);
  // Both numbers stop at zero; a negative offset could not be requested.
  cursor = afterRemoval({0, 0});
  EXPECT_EQ(cursor.total, 0);
  EXPECT_EQ(cursor.nextOffset, 0);

  EXPECT_EQ(loadFailureText("No connection"), "Couldn't load: No connection. Press Ctrl+R to try again.");
  // This message already ends in a full stop, and no second one is added.
  EXPECT_EQ(loadFailureText("Bio: Too long."), "Couldn't load: Bio: Too long. Press Ctrl+R to try again.");
}

TEST(PeopleLists, FollowRowsAndMenu) {
  models::FollowListItem item;
  item.id = "u-bo";
  item.username = "bo";
  item.full_name = "Bo Park";
  EXPECT_EQ(followMenuLabel(item, true, "u-me"), "&Follow");
  // There is no follow item for a signed-out viewer, nor below for the viewer's own row, where the
  // viewer's id equals the item's.
  EXPECT_EQ(followMenuLabel(item, false, ""), std::nullopt);
  EXPECT_EQ(followMenuLabel(item, true, "u-bo"), std::nullopt);
  item.require_follow_approval = true;
  EXPECT_EQ(followMenuLabel(item, true, "u-me"), "&Request to follow");

  // The item still requires approval from here on. That matters only while nothing has been asked:
  // a pending request offers the cancel, and a followed person the unfollow.
  applyFollowStatus(item, "pending");
  EXPECT_EQ(format::followRow(item, false), "Bo Park, Requested");
  EXPECT_EQ(followMenuLabel(item, true, "u-me"), "&Cancel follow request");
  applyFollowStatus(item, "following");
  EXPECT_EQ(format::followRow(item, false), "Bo Park, Following");
  EXPECT_EQ(followMenuLabel(item, true, "u-me"), "&Unfollow");
  applyFollowStatus(item, "none");
  EXPECT_EQ(format::followRow(item, false), "Bo Park, Not following");
}

TEST(FollowRequests, EventFilter) {
  struct Case {
    char const* type;
    nlohmann::json data;
    bool reloads;
  };
  // Only a notification that clearly names another type is ignored. A missing type or one that
  // isn't text, like the 7, reloads all the same: the cost is one extra load, while ignoring it
  // could miss a request. The type must be checked before it is read, as nlohmann::json throws
  // when a number is fetched as a string.
  const Case cases[] = {
      {"notification.new", {{"notification_type", "follow_request_received"}}, true},
      {"notification.new", nlohmann::json::object(), true},
      {"notification.new", {{"notification_type", 7}}, true},
      {"notification.new", {{"notification_type", "new_follower"}}, false},
      {"comment.new", {{"notification_type", "follow_request_received"}}, false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.data.dump());
    EXPECT_EQ(reloadsFollowRequests(c.type, c.data), c.reloads);
  }
}

// The server names a refused field by its name in the change set; each of
// the editor's fields, set alone, is a change worth sending.
TEST(ProfileEditor, EachFieldIsSentAndFoundByItsNameInTheChangeSet) {
  using Field = std::optional<std::string> models::UpdateProfileRequest::*;
  // Pairs a pointer to the member with its name in JSON, so one loop can set each field in turn.
  struct Case {
    Field field;
    char const* name;
  } const cases[] = {
      {&models::UpdateProfileRequest::username, "username"}, {&models::UpdateProfileRequest::full_name, "full_name"},
      {&models::UpdateProfileRequest::pronouns, "pronouns"}, {&models::UpdateProfileRequest::bio, "bio"},
      {&models::UpdateProfileRequest::website, "website"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    models::UpdateProfileRequest changes;
    changes.*c.field = "x";
    // The three checks tie the field together: set alone it counts as a change, it is written
    // under this name, and an error naming it leads the focus to the control of the same name.
    EXPECT_TRUE(hasProfileChanges(changes));
    ASSERT_TRUE(nlohmann::json(changes).contains(c.name));
    EXPECT_EQ(editorFocusTarget(c.name), c.name);
  }
  // An error without a field, or with one the editor doesn't have, moves the focus nowhere.
  EXPECT_EQ(editorFocusTarget(""), std::nullopt);
  EXPECT_EQ(editorFocusTarget("avatar"), std::nullopt);

  models::UpdateProfileRequest changes;
  EXPECT_FALSE(hasProfileChanges(changes));
  changes.require_follow_approval = true;  // not one the editor sends
  EXPECT_FALSE(hasProfileChanges(changes));
}

}  // namespace
}  // namespace talvoro::ui
