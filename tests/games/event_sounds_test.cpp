/*
 * Checks how a game event is turned into the name of a sound. The lookup goes from the event's
 * type and token to its cue, and a name the caller's bank rejects gives way to a built-in sound
 * for the cue. Throughout, an empty result means the table says nothing, while a null entry
 * silences. A batch of events is then cut to a short list, and a refused move has a lookup of its
 * own.
 */
#include "games/event_sounds.h"

#include <gtest/gtest.h>

#include <set>

namespace talvoro::games {
namespace {

using nlohmann::json;

Event ev(std::string type, std::optional<std::string> text, std::string cue, std::string token = {}) {
  return Event{std::move(type), std::move(text), std::move(cue), std::move(token)};
}

HasSound bankOf(std::set<std::string> names) {
  // The set moves into the lambda, so the predicate owns its names and stays valid after this
  // function returns.
  return [names = std::move(names)](std::string const& name) { return names.count(name) != 0; };
}

TEST(EventSounds, ChoosingAnEntry) {
  struct Case {
    json entry;
    std::string cue;
    std::optional<std::string> sound;
  };
  // A plain string answers whatever the cue is. An object is searched for the cue and then for
  // "other". The empty string means chosen silence; nullopt lets the caller look further.
  Case const cases[] = {
      {"tap", "x", "tap"},
      {nullptr, "x", ""},
      {{{"bad", "clock-out"}, {"other", nullptr}}, "bad", "clock-out"},
      {{{"bad", "clock-out"}, {"other", nullptr}}, "good", ""},
      {{{"bad", "clock-out"}}, "good", std::nullopt},
      {{{"bad", 3}, {"other", "x"}}, "bad", std::nullopt},  // a named cue of another type ends the search
      {{{"other", "x"}}, "", "x"},
      {json::array({"x"}), "bad", std::nullopt},
      {5, "bad", std::nullopt},
  };
  for (auto const& c : cases) EXPECT_EQ(choose(c.entry, c.cue), c.sound) << c.entry << " " << c.cue;
}

TEST(EventSounds, OneEvent) {
  json const table = {{"events", {{"seat.joined", "chair-sit"}, {"moved", nullptr}}},
                      {"tokens", {{"gem", {{"bad", "gem-bad"}}}}},
                      {"cues", {{"good", "odd-good"}, {"play", "tap-soft"}}}};
  struct Case {
    Event event;
    HasSound has;
    std::optional<std::string> sound;
  };
  // With no predicate every name passes, so "odd-good" is returned; bankOf({}) is the opposite and
  // rejects every name, the built-in one included.
  Case const cases[] = {
      {ev("seat.joined", std::nullopt, ""), {}, std::nullopt},  // neither text nor cue
      {ev("seat.joined", "Ana sits", ""), {}, "chair-sit"},
      {ev("anything", std::nullopt, "good", "gem"), {}, "odd-good"},  // token says nothing for good
      {ev("moved", "x", "play"), {}, std::nullopt},                   // the type's null silences
      {ev("other", "x", "good"), bankOf({"chime-good"}), "chime-good"},  // rejected: the built-in cue
      {ev("other", "x", "good"), bankOf({}), std::nullopt},
      {ev("seat.joined", "x", ""), bankOf({"chime-good"}), std::nullopt},  // rejected and no cue
  };
  for (auto const& c : cases) EXPECT_EQ(soundFor(c.event, table, c.has), c.sound) << c.event.type << c.event.cue;
  // A map that is not an object yields no sound even for a known cue, yet a refusal still buzzes.
  for (auto const& map : {json(), json("x")}) {
    EXPECT_EQ(soundFor(ev("seat.joined", "x", "good"), map, {}), std::nullopt);
    EXPECT_EQ(refusedSound(map), "buzz-refused");
  }
}

TEST(EventSounds, AtMostThreeWithTurnSoundsLast) {
  json const table = {{"cues", {{"good", "g"}, {"bad", "b"}, {"turn", "t"}}}};
  std::vector<Event> mixed = {ev("", "1", "good"), ev("", "2", "good"), ev("", "3", "turn"), ev("", "4", "bad"),
                              ev("", "5", "good")};
  // The turn sound keeps a place although it came third: the first two others fill the rest, and
  // the later "b" and "g" fall out. Repeated names stay.
  EXPECT_EQ(soundsFor(mixed, table, {}), (std::vector<std::string>{"g", "g", "t"}));
  json const turns = {{"events", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}}};
  std::vector<Event> four = {ev("a", "x", "turn"), ev("b", "x", "turn"), ev("c", "x", "turn"), ev("d", "x", "turn")};
  // What counts as a turn sound is the event's cue, not the sound's name, and the limit holds
  // among turns as well.
  EXPECT_EQ(soundsFor(four, turns, {}), (std::vector<std::string>{"1", "2", "3"}));
}

TEST(EventSounds, Refused) {
  // Null does not silence here as it does in choose; only an empty string does.
  EXPECT_EQ(refusedSound({{"local", {{"refused", nullptr}}}}), "buzz-refused");
  EXPECT_EQ(refusedSound({{"local", {{"refused", ""}}}}), "");
  EXPECT_EQ(refusedSound({{"local", {{"refused", "nope"}}}}), "nope");
  EXPECT_EQ(defaultSounds()["events"]["turn.timed_out"]["bad"], "clock-out");
}

}  // namespace
}  // namespace talvoro::games
