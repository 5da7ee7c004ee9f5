// What a room holds of what its host tells: too long an identity or sid is
// left out, a name is cut at a character's edge, metadata too long is
// dropped, tracks past the limit are left out; each refusal is said.
#include "platform/liveroom/room_bounds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvoro::liveroom::detail {
namespace {

TrackPublication::Info track(std::string sid, std::string name = "mic") {
  TrackPublication::Info info;
  info.sid = std::move(sid);
  info.name = std::move(name);
  return info;
}

TEST(RoomBoundsTest, AParticipantIsHeldWithinTheLimits) {
  std::string const longest(limits::kIdentityBytes, 'i');
  std::string const tooLong(limits::kNameBytes + 1, 'x');
  // An ASCII letter, then two-byte characters: the limit falls inside one.
  std::string wide = "a";
  while (wide.size() < limits::kNameBytes + 10) wide += "\xc3\xa9";
  std::vector<TrackPublication::Info> many;
  for (std::size_t i = 0; i <= limits::kTracks; ++i) many.push_back(track("TR_" + std::to_string(i)));

  struct Case {
    char const* name;
    ParticipantInfo who;
    bool held;
    std::size_t nameBytes;
    bool metadataKept;
    std::size_t tracks;
    std::vector<Refusal> refusals;
  };
  std::vector<Case> const cases = {
      {"within every limit", {"ada", "Ada", "{}", {track("TR_1")}}, true, 3, true, 1, {}},
      {"the longest identity", {longest, "Ada", "", {}}, true, 3, true, 0, {}},
      {"an identity too long", {longest + "i", "Ada", "", {track("TR_1")}}, false, 0, false, 0, {Refusal::longIdentity}},
      {"a name too long", {"ada", tooLong, "", {}}, true, limits::kNameBytes, true, 0, {Refusal::longName}},
      // Cut at the limit would split an é: the name ends one byte sooner.
      {"a name cut at a character", {"ada", wide, "", {}}, true, limits::kNameBytes - 1, true, 0, {Refusal::longName}},
      {"metadata too long", {"ada", "Ada", std::string(limits::kMetadataBytes + 1, 'm'), {}}, true, 3, false, 0,
       {Refusal::longMetadata}},
      {"a track whose sid is too long",
       {"ada", "Ada", "", {track(longest + "s"), track("TR_2")}}, true, 3, true, 1, {Refusal::longIdentity}},
      {"a track's name too long", {"ada", "Ada", "", {track("TR_1", tooLong)}}, true, 3, true, 1, {Refusal::longName}},
      {"more tracks than the limit", {"ada", "Ada", "", many}, true, 3, true, limits::kTracks, {Refusal::manyTracks}},
  };
  for (auto const& c : cases) {
    std::vector<Refusal> refusals;
    auto const held = boundParticipant(c.who, [&](Refusal kind) { refusals.push_back(kind); });
    EXPECT_EQ(refusals, c.refusals) << c.name;
    ASSERT_EQ(held.has_value(), c.held) << c.name;
    if (!held) continue;
    EXPECT_EQ(held->identity, c.who.identity) << c.name;
    EXPECT_EQ(held->name.size(), c.nameBytes) << c.name;
    EXPECT_EQ(held->metadata == c.who.metadata, c.metadataKept) << c.name;
    ASSERT_EQ(held->tracks.size(), c.tracks) << c.name;
    for (auto const& t : held->tracks) EXPECT_LE(t.name.size(), limits::kNameBytes) << c.name;
  }
}

}  // namespace
}  // namespace talvoro::liveroom::detail
