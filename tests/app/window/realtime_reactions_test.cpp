/*
 * Checks the decisions taken on realtime events, apart from any window or connection. reactTo
 * turns an event type and its JSON data into a set of reactions, reading numbers through
 * intMember, which must cope with data of any shape. Further tests cover stringMember, the choice
 * between speaking a notice, showing it on the desktop and dropping it, and the game names used in
 * turn sentences.
 */
#include "app/window/realtime_reactions.h"

#include <gtest/gtest.h>

#include <limits>

#include "sdk/models/GameCatalogResponse.h"
#include "tests/support/captured_log.h"

namespace talvoro::app {
namespace {

using nlohmann::json;

TEST(RealtimeReactions, EachEventTypeDoesWhatItShouldAndNothingMore) {
  struct Case {
    char const* type;
    json data;
    SoundCue sound;
    // The change to the notification count. Empty means the event leaves that count alone, which
    // differs from a change of 0.
    std::optional<std::int64_t> delta;
    bool counts;
    bool announce;
    bool message;
    bool turn;
    bool hangoutTimer;
  } const cases[] = {
      {"notification.new", json::object(), SoundCue::newNotification, 1, true, true, false, false, false},
      {"notification.new", {{"delta", 3}}, SoundCue::newNotification, 3, true, true, false, false, false},
      {"notification.read", json::object(), SoundCue::none, -1, false, false, false, false, false},
      {"message.new", {{"delta", 1}}, SoundCue::newMessage, std::nullopt, true, false, true, false, false},
      {"message.new", {{"delta", 0}}, SoundCue::none, std::nullopt, false, false, false, false, false},
      {"message.new", json::object(), SoundCue::none, std::nullopt, false, false, false, false, false},
      {"message.new", {{"delta", -2}}, SoundCue::none, std::nullopt, false, false, false, false, false},
      {"message.read", json::object(), SoundCue::none, std::nullopt, true, false, false, false, false},
      {"message.delete", json::object(), SoundCue::none, std::nullopt, true, false, false, false, false},
      {"conversation.removed", json::object(), SoundCue::none, std::nullopt, true, false, false, false, false},
      {"conversation.invitations", json::object(), SoundCue::none, std::nullopt, true, false, false, false, false},
      {"conversation.updated", json::object(), SoundCue::none, std::nullopt, true, false, false, false, false},
      {"game.turn", json::object(), SoundCue::none, std::nullopt, false, false, false, true, false},
      {"hangout.new", json::object(), SoundCue::none, std::nullopt, false, false, false, false, true},
      {"hangout.closed", json::object(), SoundCue::none, std::nullopt, false, false, false, false, true},
      {"pondle.new_following", json::object(), SoundCue::newPondle, std::nullopt, false, false, false, false, false},
      {"comment.new", json::object(), SoundCue::none, std::nullopt, false, false, false, false, false},
      {"Notification.New", json::object(), SoundCue::none, std::nullopt, false, false, false, false, false},
  };
  for (auto const& c : cases) {
    // Several rows share a type, so the trace adds the data to tell which one failed.
    SCOPED_TRACE(std::string(c.type) + " " + c.data.dump());
    auto const r = reactTo(c.type, c.data);
    EXPECT_EQ(r.sound, c.sound);
    EXPECT_EQ(r.notificationDelta, c.delta);
    EXPECT_EQ(r.scheduleCounts, c.counts);
    EXPECT_EQ(r.announceNewNotification, c.announce);
    EXPECT_EQ(r.noticeMessage, c.message);
    EXPECT_EQ(r.noticeTurn, c.turn);
    EXPECT_EQ(r.restartHangoutCounts, c.hangoutTimer);
  }
}

TEST(RealtimeReactions, MalformedNumbersReadTheDefaultWithAWarningInsteadOfThrowing) {
  testing::CapturedLog log;
  struct Case {
    json data;
    // The default passed below is 1, so an expected 1 means the value was not used.
    std::int64_t expected;
  } const cases[] = {
      {{{"delta", "3"}}, 1},             // a string: the default, logged
      {{{"delta", json::array()}}, 1},   // an array
      {{{"delta", true}}, 1},            // a boolean is not a number here
      {{{"delta", nullptr}}, 1},         // null counts as absent
      {{{"delta", 2.9}}, 2},             // a fraction counts by its whole part
      {{{"delta", -2.9}}, -2},
      {{{"delta", 1e300}}, std::numeric_limits<std::int64_t>::max()},  // no undefined cast
      {{{"delta", 18446744073709551615ull}}, std::numeric_limits<std::int64_t>::max()},
      {json::array(), 1},                // data that is not an object
  };
  for (auto const& c : cases) {
    // Values beyond the 64-bit range stop at its maximum: 1e300 and the largest unsigned number
    // both give the same result. Fractions are cut toward zero, so -2.9 reads -2.
    EXPECT_EQ(intMember(c.data, "delta", 1), c.expected) << c.data.dump();
  }
  // The string, the array and the boolean give one warning each. Null, a missing object and
  // numbers that had to be limited are read without one.
  EXPECT_EQ(log.count("[warning] realtime: \"delta\" is not a number"), 3);
  // Both members have the wrong type at once; an exception here would escape into the handling of
  // a live event.
  EXPECT_NO_THROW(reactTo("message.new", json{{"delta", "many"}, {"conversation_id", {1, 2}}}));
}

TEST(RealtimeReactions, StringMembersReadEmptyUnlessTheyAreStrings) {
  EXPECT_EQ(stringMember(json{{"game_key", "chess"}}, "game_key"), "chess");
  EXPECT_EQ(stringMember(json{{"game_key", 7}}, "game_key"), "");
  EXPECT_EQ(stringMember(json::object(), "game_key"), "");
  // Here the data itself is a string, so it has no members to look up.
  EXPECT_EQ(stringMember(json("x"), "game_key"), "");
}

TEST(Notices, SpokenWhileActiveElseDesktopWhenAllowed) {
  // The first argument says whether the app is active, the second whether desktop notices are
  // allowed. Speaking doesn't depend on the second.
  EXPECT_EQ(routeNotice(true, false), NoticeRoute::speak);
  EXPECT_EQ(routeNotice(false, true), NoticeRoute::desktop);
  EXPECT_EQ(routeNotice(false, false), NoticeRoute::drop);
}

TEST(GameNames, TheCataloguesGamesFillTheNamesAndOddElementsAreSkipped) {
  // The catalogue answer as the endpoint reads it.
  auto const games = [](char const* text) {
    return json::parse(text).get<sdk::models::GameCatalogResponse>().data.games;
  };
  std::map<std::string, std::string> names{{"chess", "Old chess"}};
  // The bare 3 between the two games must not stop "uno" after it from being read.
  mergeGameNames(names, games(R"({"data":{"games":[{"key":"chess","name":"Chess"},3,{"key":"uno","name":"Uno"}]}})"));
  EXPECT_EQ(names["chess"], "Chess");  // replaced
  EXPECT_EQ(names["uno"], "Uno");
  mergeGameNames(names, games(R"({"data":{"games":[{"key":"go","name":"Go"}]}})"));
  EXPECT_EQ(names["go"], "Go");
  // Neither a string in place of the list nor an array as the whole answer gives any games, and
  // names merged earlier must survive both.
  mergeGameNames(names, games(R"({"data":{"games":"nope"}})"));
  mergeGameNames(names, games(R"([1,2])"));
  EXPECT_EQ(names.size(), 3u);

  EXPECT_EQ(turnText(names["go"]), "It's your turn in Go.");
  // An empty name, as for a game the catalogue hasn't named, gives a general sentence without a
  // gap in it.
  EXPECT_EQ(turnText(""), "It's your turn in a game.");
}

}  // namespace
}  // namespace talvoro::app
