/*
 * Drives the race, card and puzzle rules directly, without a service or a network. A game's state
 * is plain JSON: start makes it, act takes a state, a seat and an action and answers with a new
 * state, events and perhaps a refusal, and render turns a state into what one seat may see.
 * Because act leaves the caller's state alone, one state can serve a whole table of refused moves,
 * and tests write fields into a copy to reach a situation without playing up to it. Seats count
 * from 1 while the arrays in the state count from 0, so seat 1 owns pos[0] and hands[0].
 */
#include "tools/localservice/games_rules.h"

#include <gtest/gtest.h>

#include <set>

namespace talvoro::localservice {
namespace {

using nlohmann::json;

// Plays `action` as `seat` and expects it to go through.
json play(GameRules const& rules, json const& state, int seat, json const& action) {
  // A refusal is recorded without ending the test, since gtest's fatal assertions can't be used in
  // a function that returns a value. The caller then goes on with whatever state came back.
  auto outcome = rules.act(state, seat, action);
  EXPECT_FALSE(outcome.refusal) << action << ": " << outcome.refusal.value_or("");
  return outcome.state;
}

// Keeps the order of the events, so comparing the list also checks that "move" comes before
// "ladder".
std::vector<std::string> cueList(RulesOutcome const& outcome) {
  std::vector<std::string> cues;
  for (auto const& event : outcome.events) cues.push_back(event["cue"]);
  return cues;
}

TEST(LocalGameRules, RaceMovesRefusalsLaddersSnakesAndTheEnd) {
  auto const race = raceRules();
  auto state = race->start({"Ana", "Ben"}, 5);
  struct Case {
    int seat;
    json action;
    char const* refusal;
  };
  // Each row breaks one rule against the opening state, where seat 1 is to roll. Seat 2's roll is
  // well formed and fails only for being out of turn.
  Case const refused[] = {
      {2, {{"type", "roll"}}, "It is not your turn."},
      {1, {{"type", "move"}, {"to", 3}}, "Roll the die first."},
      {1, {{"type", "jump"}}, "That is not a move in this game."},
  };
  for (auto const& c : refused) EXPECT_EQ(race->act(state, c.seat, c.action).refusal, c.refusal) << c.action;

  state = play(*race, state, 1, {{"type", "roll"}});
  int const rolled = state["rolled"];
  ASSERT_GE(rolled, 1);
  ASSERT_LE(rolled, 6);
  // The target must match the die exactly: from square 0 with a 4 rolled, 5 is refused and 4 is
  // the move offered.
  EXPECT_EQ(race->act(state, 1, {{"type", "move"}, {"to", rolled + 1}}).refusal, "That token can't move there.");
  EXPECT_EQ(race->render(state, 1)["actions"][0]["moves"][0]["body"], (json{{"type", "move"}, {"to", rolled}}));
  EXPECT_TRUE(race->render(state, 2)["actions"].empty());

  struct Landing {
    int from, rolled, to;
    std::vector<std::string> cues;
  };
  Landing const landings[] = {
      {0, 3, 12, {"move", "ladder"}},
      {14, 3, 4, {"move", "snake"}},
      {27, 5, 27, {"move"}},  // past the end: stays
      {26, 4, 30, {"move", "win"}},
  };
  // The state already has seat 1 past its roll, so overwriting position and die is enough to set
  // up a landing. The action names the square the die reaches, before any ladder or snake: 14 + 3
  // asks for 17, and the snake then leaves the token on 4. 27 + 5 would be 32, past 30, so the
  // move names 27 itself.
  for (auto const& l : landings) {
    auto s = state;
    s["pos"][0] = l.from;
    s["rolled"] = l.rolled;
    auto const target = l.from + l.rolled > 30 ? l.from : l.from + l.rolled;
    auto const outcome = race->act(s, 1, {{"type", "move"}, {"to", target}});
    ASSERT_FALSE(outcome.refusal) << l.from;
    EXPECT_EQ(outcome.state["pos"][0], l.to) << l.from;
    EXPECT_EQ(cueList(outcome), l.cues) << l.from;
  }
}

TEST(LocalGameRules, CardsHideOtherHandsAndCheckEveryMove) {
  auto const cards = cardRules();
  auto state = cards->start({"Ana", "Ben", "Cy"}, 11);
  for (int s = 0; s < 3; ++s) EXPECT_EQ(state["hands"][s].size(), 5u);
  // Three hands of five and one more card have left the stock, so 88 remain.
  EXPECT_EQ(state["stock"].size(), 104u - 15u - 1u);

  // Ben sees his own faces and only the backs of Ana's cards.
  auto const view = cards->render(state, 2);
  for (auto const& zone : view["zones"]) {
    if (zone["id"] == "hand-1") {
      // Being face down is not enough: the value and face must be absent, or the client would
      // receive a hand it should not know.
      for (auto const& piece : zone["pieces"]) {
        EXPECT_FALSE(piece["face_up"].get<bool>());
        EXPECT_FALSE(piece.contains("value"));
        EXPECT_FALSE(piece.contains("face"));
        EXPECT_EQ(piece["seats"], json::array({1}));
      }
    }
    if (zone["id"] == "hand") {
      EXPECT_EQ(zone["pieces"][0]["value"], state["hands"][1][0]);
      // Each card says whose it is, as a token does.
      for (auto const& piece : zone["pieces"]) EXPECT_EQ(piece["seats"], json::array({2}));
    }
  }

  auto const hand = state["hands"][0];
  struct Case {
    json action;
    char const* refusal;
  };
  // The doubled card is one Ana does hold, so only the check for different cards can refuse it.
  // Naming a suit is an unknown move until a queen has been played.
  Case const refused[] = {
      {{{"type", "discard"}, {"pieces", {hand[0]}}}, "Choose exactly 2 cards."},
      {{{"type", "discard"}, {"pieces", {hand[0], hand[0]}}}, "Choose two different cards."},
      {{{"type", "discard"}, {"pieces", {hand[0], "ZZ#9"}}}, "You don't hold that card."},
      {{{"type", "play"}, {"card", state["hands"][1][0]}}, "You don't hold that card."},
      {{{"type", "suit"}, {"option", "H"}}, "That is not a move in this game."},
  };
  for (auto const& c : refused) EXPECT_EQ(cards->act(state, 1, c.action).refusal, c.refusal) << c.action;

  auto const swapped = play(*cards, state, 1, {{"type", "discard"}, {"pieces", {hand[0], hand[1]}}});
  EXPECT_EQ(swapped["hands"][0].size(), 5u);
  EXPECT_EQ(swapped["turn"], 2);

  // A queen: the next step names the suit from the option tiles.
  auto withQueen = state;
  // Written over Ana's first card so that the test doesn't depend on being dealt a queen. Playing
  // it keeps the turn with her; only naming the suit passes it to seat 2.
  withQueen["hands"][0][0] = "QH#1";
  withQueen = play(*cards, withQueen, 1, {{"type", "play"}, {"card", "QH#1"}});
  EXPECT_EQ(withQueen["phase"], "suit");
  auto const suitView = cards->render(withQueen, 1);
  EXPECT_EQ(suitView["actions"][0]["kind"], "choose_option");
  EXPECT_EQ(cards->act(withQueen, 1, {{"type", "suit"}, {"option", "X"}}).refusal, "That is not a suit.");
  auto const called = play(*cards, withQueen, 1, {{"type", "suit"}, {"option", "S"}});
  EXPECT_EQ(called["called"], "S");
  EXPECT_EQ(called["turn"], 2);
}

// A player looking at the table hears their turn come round: only the seat
// whose turn it is gets a prompt to speak, under a key the waiting one lacks.
TEST(LocalGameRules, ThePromptOfTheSeatInTurnIsSpokenAndTheOthersOnlyShown) {
  auto const race = raceRules();
  auto const cards = cardRules();
  auto const raceState = race->start({"Ana", "Ben"}, 5);
  auto raceOver = raceState;
  // The winner is a seat number, so 2 is Ben. Seat 0 in the cases below is someone looking on
  // without a seat.
  raceOver["winner"] = 2;
  auto const rolled = race->act(raceState, 1, {{"type", "roll"}});
  auto const cardState = cards->start({"Ana", "Ben"}, 11);
  auto naming = cardState;
  naming["phase"] = "suit";
  struct Case {
    char const* what;
    json prompt;
    char const* key;
    bool focus;
  };
  Case const cases[] = {
      {"race, in turn", race->render(raceState, 1)["prompt"], "turn", true},
      {"race, moving after the roll", race->render(rolled.state, 1)["prompt"], "move", true},
      {"race, waiting", race->render(raceState, 2)["prompt"], "waiting", false},
      {"race, looking on", race->render(raceState, 0)["prompt"], "waiting", false},
      {"race, over", race->render(raceOver, 2)["prompt"], "over", false},
      {"cards, in turn", cards->render(cardState, 1)["prompt"], "turn", true},
      {"cards, waiting", cards->render(cardState, 2)["prompt"], "waiting", false},
      {"cards, naming a suit", cards->render(naming, 1)["prompt"], "suit", true},
  };
  for (auto const& c : cases) {
    // The defaults let a prompt leave out "focus" when it is not to be spoken; a missing key reads
    // as empty and fails the comparison.
    EXPECT_EQ(c.prompt.value("key", ""), c.key) << c.what;
    EXPECT_EQ(c.prompt.value("focus", false), c.focus) << c.what;
  }
  EXPECT_EQ(race->render(raceOver, 2)["prompt"]["text"], "Ben won.");
}

TEST(LocalGameRules, EveryGameEndsWithBotsPlayingLegalMoves) {
  for (auto const& rules : {raceRules(), cardRules(), puzzleRules()}) {
    std::vector<std::string> names(static_cast<std::size_t>(rules->maxSeats()), "Bot");
    auto state = rules->start(names, 3);
    int steps = 0;
    // The limit turns a game that never finishes into a failure at the check after the loop
    // instead of a hang. A refused bot move ends the test at once, as the state would no longer
    // advance.
    while (!rules->over(state) && steps < 5000) {
      int const seat = rules->turn(state);
      auto const outcome = rules->act(state, seat, rules->botAction(state, seat));
      ASSERT_FALSE(outcome.refusal) << rules->key() << ": " << *outcome.refusal;
      state = outcome.state;
      ++steps;
    }
    EXPECT_TRUE(rules->over(state)) << rules->key();
  }
}

TEST(LocalGameRules, ThePuzzleKeepsPairsAndTurnsMissesBack) {
  auto const puzzle = puzzleRules();
  auto state = puzzle->start({"Ana"}, 9);
  auto const& glyphs = state["glyphs"];
  // Finds the pad that pairs with pad 0, then the first that doesn't, so the test holds however
  // the glyphs are laid out.
  int partner = 1;
  while (glyphs[partner] != glyphs[0]) ++partner;
  int other = 1;
  while (glyphs[other] == glyphs[0]) ++other;

  // The inner call turns pad 0 and the outer one a pad with another glyph, which completes the
  // miss.
  auto missed = play(*puzzle, play(*puzzle, state, 1, {{"type", "reveal"}, {"tile", 0}}), 1, {{"type", "reveal"}, {"tile", other}});
  EXPECT_FALSE(missed["matched"][0].get<bool>());
  // The missed pads may be picked again: they turn back first.
  auto const again = puzzle->act(missed, 1, {{"type", "reveal"}, {"tile", 0}});
  EXPECT_FALSE(again.refusal);
  // Pad 0 is now the first pick of a new try, so the action accepted just before is refused here.
  // It also means that one more reveal, of the partner, makes the pair.
  EXPECT_EQ(puzzle->act(again.state, 1, {{"type", "reveal"}, {"tile", 0}}).refusal, "That pad is already turned.");

  auto const paired = puzzle->act(again.state, 1, {{"type", "reveal"}, {"tile", partner}});
  EXPECT_TRUE(paired.state["matched"][0].get<bool>());
  EXPECT_EQ(cueList(paired), (std::vector<std::string>{"reveal", "pair"}));
  auto const pond = puzzle->render(paired.state, 1)["zones"][0]["pieces"];
  EXPECT_TRUE(pond[0].contains("at"));
  EXPECT_EQ(pond[0]["face"], glyphs[0]);
  // Looks at a pad outside the pair: pad 1, or pad 2 when pad 1 is the partner. Its face must stay
  // hidden even though the pair's faces now show.
  EXPECT_FALSE(pond[1 == partner ? 2 : 1].contains("face"));
  EXPECT_EQ(puzzle->act(state, 1, {{"type", "reveal"}, {"tile", 12}}).refusal, "There is no such pad.");
}

}  // namespace
}  // namespace talvoro::localservice
