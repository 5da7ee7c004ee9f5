// Records that are turned into one another through JSON keep every shared
// value: a pinned item becomes a pondle, a playlist a membership, a profile
// detail a profile, a zone a pondle's zone.
#include <gtest/gtest.h>

#include "tests/sdk/group_cases/case_table.h"

namespace talvoro::sdk::testing {
namespace {

using namespace talvoro::sdk::models;
using nlohmann::json;

// Sets values that differ from the defaults, so a field lost in conversion shows up as a
// difference instead of matching a default by chance. The caller picks is_hidden, the one key that
// the pondle does not carry over.
PinnedPondleItem fullPinnedItem(bool hidden) {
  PinnedPondleItem item;
  item.author = Profile{.avatar_url = "a", .created_at = "c", .id = "i", .username = "ann"};
  item.bubble = PinnedPondleItemBubble{.name = "Birds", .public_id = "b1"};
  item.comment_count = 4;
  item.comments_closed = true;
  item.comments_closed_at = "t1";
  item.comments_closed_by = "mod";
  item.content_type = PinnedPondleItemContentType{.description = "d", .key = "talk", .label = "Talk"};
  item.created_at = "t0";
  item.description = "about";
  item.duration_seconds = 61;
  item.has_commented = true;
  item.is_ai = true;
  item.is_bookmarked = true;
  item.is_explicit = true;
  item.is_saved = true;
  item.listen_progress = PinnedPondleItemListenProgress{.completed = true, .last_position_seconds = 12.5};
  item.my_reaction_type_name = "like";
  item.public_id = "p1";
  // The 0.5 would expose counts cut to whole numbers, which the 3 alone would not.
  item.reaction_counts = std::map<std::string, double>{{"like", 3}, {"wow", 0.5}};
  item.slug = "s";
  item.status = "published";
  item.title = "Morning";
  item.updated_at = "t2";
  item.visibility = "public";
  // can_post is optional, so a held false must stay apart from an unset value, which the writer
  // leaves out.
  item.zone = PinnedPondleItemZone{
      .allowedContentTypes = {ContentType{.key = "talk", .label = "Talk"}}, .can_post = false, .name = "Z", .slug = "z"};
  item.is_hidden = hidden;
  return item;
}

TEST(RecordConversion, PinnedItemReadsAsPondleWithTheSameValues) {
  const std::vector<PinnedPondleItem> items = {fullPinnedItem(true), fullPinnedItem(false), PinnedPondleItem{},
                                               PinnedPondleItem{.title = "only", .is_hidden = true}};
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE("item " + std::to_string(i));
    json written = items[i];
    const auto pondle = written.get<Pondle>();
    json expected = written;
    // The pinned item writes is_hidden even when it is false, and Pondle has no such key. Left in,
    // it would fail the comparison for all four items.
    expected.erase("is_hidden");
    EXPECT_EQ(json(pondle), expected);
    // These checks go back to the source record. If the pinned item's writer dropped a key, both
    // sides of the JSON comparison above would lack it and still match.
    EXPECT_EQ(pondle.reaction_counts, items[i].reaction_counts);
    EXPECT_EQ(pondle.listen_progress.has_value(), items[i].listen_progress.has_value());
    EXPECT_EQ(pondle.title, items[i].title);
  }
}

TEST(RecordConversion, PlaylistAndMembershipShareTheirEightKeys) {
  const Playlist playlist{.created_at = "c", .description = "d", .is_owner = true, .item_count = 2,
                          .name = "Mix", .public_id = "pl1", .updated_at = "u", .visibility = "private"};
  const auto membership = json(playlist).get<PlaylistMembership>();
  EXPECT_FALSE(membership.contains);
  // Keys are written in sorted order, so the added contains lands before created_at in both texts.
  EXPECT_EQ(json(membership).dump(), merged(json(playlist).dump(), R"({"contains":false})"));
  EXPECT_EQ(json(playlist), json(json(membership).get<Playlist>()));

  PlaylistMembership ticked = membership;
  ticked.contains = true;
  EXPECT_EQ(json(ticked).get<Playlist>(), playlist);

  const auto fromEmpty = json(Playlist{}).get<PlaylistMembership>();
  EXPECT_EQ(fromEmpty, PlaylistMembership{});
}

TEST(RecordConversion, ProfileDetailWithoutDescriptionWritesAsProfile) {
  const Profile profile{.bio = "b", .created_at = "c", .full_name = "Ann", .id = "i", .pronouns = "she",
                        .require_follow_approval = false, .username = "ann", .website = "w",
                        .who_can_message = "followers"};
  const auto detail = json(profile).get<ProfileDetail>();
  EXPECT_FALSE(detail.avatar_description.has_value());
  // Text equality also proves that an unset avatar_description is left out and not written as
  // null.
  EXPECT_EQ(json(detail).dump(), json(profile).dump());

  ProfileDetail described = detail;
  described.avatar_description = "a cat";
  EXPECT_EQ(json(described).get<Profile>(), profile);
}

TEST(RecordConversion, ZoneAndPondleZoneShareTheirKeys) {
  const Zone zone{.allowedContentTypes = {ContentType{.description = "d", .key = "k", .label = "L"}},
                  .can_post = false, .description = "about", .name = "N", .slug = "n"};
  // A zone value that PondleZone does not keep fails the first comparison; one that Zone cannot
  // read back fails the second.
  const auto pondleZone = json(zone).get<PondleZone>();
  EXPECT_EQ(json(pondleZone), json(zone));
  EXPECT_EQ(json(pondleZone).get<Zone>(), zone);
}

TEST(RecordConversion, ElementsThatAreNotObjectsReadAsZeroRecords) {
  const auto page = json::parse(R"({"has_more":true,"items":[null,1,"x",[],{}]})").get<GetFollowingFeedResponseData>();
  // Elements keep their places: five inputs give five records, and none is skipped for being null
  // or of another kind.
  ASSERT_EQ(page.items.size(), 5u);
  for (const auto& pondle : page.items) EXPECT_EQ(pondle, Pondle{});

  const auto comments = json::parse(R"({"items":[null,{"pondle_public_id":"p"}]})").get<ListCommentsResponseData>();
  ASSERT_EQ(comments.items.size(), 2u);
  EXPECT_EQ(comments.items[0], Comment{});
  EXPECT_EQ(comments.items[1].pondle_public_id, "p");

  const auto members = json::parse(R"({"memberships":[null]})").get<ListMembershipsResponseData>();
  ASSERT_EQ(members.memberships.size(), 1u);
  EXPECT_EQ(members.memberships[0], MembershipWithProfile{});
}

TEST(RecordConversion, AFailedListKeepsTheListItHeld) {
  // The same body serves all three inputs. In the first two, "c" is valid and comes before the bad
  // element, so a reader that filled the list in place would leave "c" behind. The new list must
  // be read whole before it replaces the old one.
  ReorderPlaylist body{.pondle_public_ids = {"a", "b"}};
  const std::vector<std::string> inputs = {R"({"pondle_public_ids":["c",1]})", R"({"pondle_public_ids":["c",null]})",
                                           R"({"pondle_public_ids":"c"})"};
  for (const auto& input : inputs) {
    SCOPED_TRACE(input);
    EXPECT_THROW(models::from_json(json::parse(input), body), ParseError);
    EXPECT_EQ(body.pondle_public_ids, (std::vector<std::string>{"a", "b"}));
  }
}

TEST(RecordConversion, ANullOrMissingKeyEmptiesAnOptionalThatHeldAValue) {
  // Reading into a used record must clear what the input does not give; otherwise a value from an
  // earlier read would pass for a new one.
  for (const char* input : {R"({"can_post":null})", "{}"}) {
    Zone zone{.can_post = true};
    models::from_json(json::parse(input), zone);
    EXPECT_FALSE(zone.can_post.has_value()) << input;
  }
  TranscriptData transcript{.words = std::vector<TranscriptDataWordsItem>{{.start = 1, .w = "a"}}};
  models::from_json(json::parse(R"({"words":null})"), transcript);
  EXPECT_FALSE(transcript.words.has_value());
}

}  // namespace
}  // namespace talvoro::sdk::testing
