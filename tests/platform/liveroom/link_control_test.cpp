// What the link reads from the room host's control messages: the datagrams
// a join offers (a session and key that cannot be one send the audio over
// the connection instead), and the participants and tracks named.
#include "platform/liveroom/link_control.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/liveroom/wire.h"

namespace talvoro::liveroom::detail {
namespace {

using json = nlohmann::json;

TEST(LinkControlTest, AJoinsDatagramsAreTakenOnlyWithASessionAndAKeyThatCanBeOnes) {
  std::string const key = toBase64(Bytes(wire::kKeyBytes, 1));
  std::string const shortKey = toBase64(Bytes(wire::kKeyBytes - 1, 1));
  auto offer = [](std::string const& session, std::string const& key) {
    return json::parse(R"({"type":"joined","media":{"session":)" + session + R"(,"key":")" + key + R"("}})");
  };
  struct Case {
    char const* name;
    json message;
    std::optional<std::uint32_t> session;  // none: no datagrams
  };
  std::vector<Case> const cases = {
      {"offered", offer("7", key), 7},
      {"the largest session", offer("4294967295", key), 0xffffffffu},
      {"none offered", json::parse(R"({"type":"joined"})"), std::nullopt},
      {"not an object", json::parse(R"({"type":"joined","media":"udp"})"), std::nullopt},
      {"a session past 32 bits", offer("4294967296", key), std::nullopt},
      {"a negative session", offer("-1", key), std::nullopt},
      {"a session as text", offer("\"7\"", key), std::nullopt},
      {"a fractional session", offer("7.5", key), std::nullopt},
      {"a key too short", offer("7", shortKey), std::nullopt},
      {"a key that is not base64", offer("7", "%%%"), std::nullopt},
      {"no key", json::parse(R"({"type":"joined","media":{"session":7}})"), std::nullopt},
  };
  for (auto const& c : cases) {
    auto const media = mediaOf(c.message);
    ASSERT_EQ(media.has_value(), c.session.has_value()) << c.name;
    if (!media) continue;
    EXPECT_EQ(media->session, *c.session) << c.name;
    EXPECT_EQ(media->key, Bytes(wire::kKeyBytes, 1)) << c.name;
  }
}

TEST(LinkControlTest, AParticipantKeepsOnlyTracksThatNameASidAndReadsNothingButText) {
  auto const who = participantOf(json::parse(R"({"identity": "ada", "name": 5, "metadata": "{}", "tracks": [
      {"sid": "TR_1", "name": "mic", "muted": true}, {"name": "no sid"}, "not an object", {"sid": ""},
      {"sid": "TR_2", "muted": "yes"}]})"));
  EXPECT_EQ(who.identity, "ada");
  EXPECT_EQ(who.name, "");  // a number is no name
  EXPECT_EQ(who.metadata, "{}");
  ASSERT_EQ(who.tracks.size(), 2u);
  EXPECT_EQ(who.tracks[0].sid, "TR_1");
  EXPECT_EQ(who.tracks[0].name, "mic");
  EXPECT_TRUE(who.tracks[0].muted);
  EXPECT_EQ(who.tracks[1].sid, "TR_2");
  EXPECT_FALSE(who.tracks[1].muted);  // only a boolean mutes
}

}  // namespace
}  // namespace talvoro::liveroom::detail
