/*
 * Holds the rules of three table games: a ladder race, a card game and a single-player pairs
 * puzzle. A game's whole situation, random source included, lives in one JSON state, which start
 * creates and act turns into a new one; the rule objects keep nothing between calls. act checks
 * whose turn it is, works on a copy and returns either that copy with the events to announce or
 * the old state with a reason. render builds what one seat may see, with ready-made moves whose
 * bodies act accepts. botAction picks a move in the same form, and the three functions at the end
 * hand out the rule objects.
 */
#include "tools/localservice/games_rules.h"

#include <algorithm>
#include <map>
#include <utility>

namespace talvoro::localservice {

using nlohmann::json;

namespace {

// The state's own random source (a linear congruential step), so a game is
// a pure function of its seed and the moves made.
std::uint32_t draw(json& state, std::uint32_t below) {
  // A state without "rng" starts from 1. The unsigned arithmetic on the next line is meant to wrap
  // at 32 bits, and storing the result back is what makes the following draw differ.
  auto next = state.value("rng", std::uint32_t{1});
  next = next * 1664525u + 1013904223u;
  state["rng"] = next;
  // The low bits of such a generator repeat after short cycles, so eight are dropped before the
  // remainder is taken. From rng 1, next is 1015568748, shifted 3967065, and below 6 that gives 3.
  // `below` must not be 0.
  return (next >> 8) % below;
}

// `cue` has to be one of the keys the same game passes to soundMap, since that map ties it to a
// sound. `token` stays empty for events that concern no particular piece.
json event(std::string type, std::string text, std::string cue, std::string token = {}) {
  return {{"type", std::move(type)}, {"text", std::move(text)}, {"cue", std::move(cue)}, {"token", std::move(token)}};
}

// Returns the state as it was before the move. Callers pass the untouched `state`, never their
// working copy, so a move refused halfway leaves no trace.
RulesOutcome refuse(json const& state, std::string why) { return RulesOutcome{state, {}, std::move(why)}; }

// Seats count from 1 while the names array counts from 0. Seat 0 and anything past the last name
// give "Nobody" instead of reading outside the array.
std::string nameOf(json const& state, int seat) {
  auto const& names = state["names"];
  return seat >= 1 && seat <= static_cast<int>(names.size()) ? names[seat - 1].get<std::string>() : "Nobody";
}

int seatsOf(json const& state) { return static_cast<int>(state["names"].size()); }

// A table's sound map over names of the game sound bank: the game's own
// cues beside those every table shares.
json soundMap(json cues) {
  // These assignments come after the game's own cues, so a game that used one of these five names
  // would lose its sound for it.
  cues["turn"] = "chime-turn";
  cues["start"] = "chime-attention";
  cues["end"] = "chime-end";
  cues["away"] = nullptr;
  cues["back"] = nullptr;
  return {{"bank", 4},
          {"cues", std::move(cues)},
          {"events", {{"seat.joined", "chair-sit"}, {"seat.left", "chair-leave"}}},
          {"local", {{"refused", "buzz-refused"}, {"countdown", "clock-tick"}}}};
}

// What a seat is told to do. Its own turn comes with a key of its own and
// the focus flag, so it is spoken each time the turn comes round; a seat
// that waits, or a game that is over, is only shown the text.
json promptFor(std::string const& key, std::string text) {
  // Focus is decided by exclusion: any key other than these two is treated as the seat's own turn.
  // A new key for a seat that merely waits must be excluded here too.
  return {{"key", key}, {"text", std::move(text)}, {"focus", key != "waiting" && key != "over"}};
}

json textBlock(std::string text) { return {{"text", std::move(text)}}; }
json listBlock(std::vector<std::string> items) { return {{"kind", "list"}, {"items", std::move(items)}}; }

// ---- The race -------------------------------------------------------------

class Race final : public GameRules {
 public:
  static constexpr int kSquares = 30;
  // From the square landed on to the square reached: 3 lifts to 12, 17 drops to 4. No destination
  // is itself a starting square, so act needs to follow one jump at most. Keep that true when
  // changing the table.
  std::map<int, int> const jumps{{3, 12}, {8, 19}, {14, 22}, {17, 4}, {24, 11}, {28, 15}};

  std::string key() const override { return "race"; }
  std::string name() const override { return "Ladder Race"; }
  std::string summary() const override { return "Roll the die and race along the path; ladders lift, snakes drop."; }
  int minSeats() const override { return 2; }
  int maxSeats() const override { return 6; }
  json rules() const override {
    return {{"summary", summary()},
            {"sections",
             {{{"title", "Playing"},
               {"body",
                {textBlock("On your turn roll the die, then move your token that many squares."),
                 listBlock({"A ladder's foot lifts you to its top.", "A snake's head drops you to its tail.",
                            "A roll past square 30 leaves you where you are."})}}},
              {{"title", "Winning"}, {"body", {textBlock("The first token on square 30 wins.")}}}}}};
  }
  // The zone names match the zone ids that render sends, and the tone names match the tokens it
  // puts on squares with a jump. Rename them together.
  json layout() const override {
    return {{"surface", "board"},
            {"zones", {{"path", {{"area", "center"}, {"arrangement", "path"}, {"columns", 6}}}, {"tokens", {{"area", "center"}}}}},
            {"tones", {{"ladder", "good"}, {"snake", "bad"}}}};
  }
  json sounds() const override {
    return soundMap({{"dice", "tap-soft"}, {"move", "swish-soft"}, {"ladder", "chime-good"}, {"snake", "tone-bad"},
                     {"win", "fanfare-win"}});
  }

  // Position 0 is the start, before square 1. `winner` 0 means nobody has won, which works because
  // seats begin at 1.
  json start(std::vector<std::string> const& names, std::uint32_t seed) const override {
    return {{"names", names}, {"pos", std::vector<int>(names.size(), 0)}, {"turn", 1}, {"phase", "roll"},
            {"rolled", 0}, {"rng", seed}, {"winner", 0}};
  }

  int turn(json const& state) const override { return state["winner"].get<int>() != 0 ? 0 : state["turn"].get<int>(); }

  // A roll past the end leaves the token in place: from 27 a 5 would make 32, so the target is 27,
  // while a 3 reaches 30 exactly. Before the roll `rolled` is 0 and the target is the present
  // square.
  int target(json const& state, int seat) const {
    int const at = state["pos"][seat - 1].get<int>() + state["rolled"].get<int>();
    return at > kSquares ? state["pos"][seat - 1].get<int>() : at;
  }

  // A turn takes two actions, roll and then move, with `phase` saying which is due. The seat keeps
  // its turn between them.
  RulesOutcome act(json const& state, int seat, json const& action) const override {
    if (over(state)) return refuse(state, "The game is over.");
    if (seat != turn(state)) return refuse(state, "It is not your turn.");
    auto const type = action.value("type", std::string());
    json next = state;
    std::vector<json> events;
    auto const who = nameOf(state, seat);
    if (type == "roll") {
      if (state["phase"] != "roll") return refuse(state, "Move your token first.");
      // Drawn from `next`, so the advanced random source is saved with the roll. The draw gives 0
      // to 5, hence the added 1.
      int const die = static_cast<int>(draw(next, 6)) + 1;
      next["rolled"] = die;
      next["phase"] = "move";
      events.push_back(event("rolled", who + " rolled " + std::to_string(die) + ".", "dice"));
      return {std::move(next), std::move(events), std::nullopt};
    }
    if (type == "move") {
      if (state["phase"] != "move") return refuse(state, "Roll the die first.");
      auto const to = action.find("to");
      int const square = target(state, seat);
      // The player has no choice of square; `to` merely confirms the one computed here. The type
      // is checked before get, so text in its place is refused and does not throw.
      if (to == action.end() || !to->is_number_integer() || to->get<int>() != square)
        return refuse(state, "That token can't move there.");
      int landed = square;
      std::string const token = "seat-" + std::to_string(seat);
      // Equal squares mean the roll went too far. Such a token cannot set off a jump again,
      // because no token ever rests on a square where one begins.
      if (square == state["pos"][seat - 1].get<int>()) {
        events.push_back(event("stayed", who + " stays on square " + std::to_string(square) + ".", "move", token));
      } else {
        events.push_back(event("moved", who + " moves to square " + std::to_string(square) + ".", "move", token));
      }
      if (auto const jump = jumps.find(square); jump != jumps.end()) {
        landed = jump->second;
        bool const up = landed > square;
        events.push_back(event(up ? "ladder" : "snake",
                               who + (up ? " climbs a ladder to square " : " slides down a snake to square ") +
                                   std::to_string(landed) + ".",
                               up ? "ladder" : "snake", up ? "ladder" : "snake"));
      }
      // The token's final square is stored, after any jump. Clearing `rolled` next makes target
      // give that square again until the next roll.
      next["pos"][seat - 1] = landed;
      next["rolled"] = 0;
      if (landed == kSquares) {
        next["winner"] = seat;
        next["phase"] = "finished";
        events.push_back(event("won", who + " wins the race!", "win", token));
      } else {
        // Moves on to the next seat and wraps after the last: with three seats, 1 gives 2 and 3
        // gives 1.
        next["turn"] = seat % seatsOf(state) + 1;
        next["phase"] = "roll";
      }
      return {std::move(next), std::move(events), std::nullopt};
    }
    return refuse(state, "That is not a move in this game.");
  }

  // The body is a complete action for act. Both take the square from target, so an offered move
  // cannot disagree with the check made there.
  json moveOf(json const& state, int seat) const {
    int const to = target(state, seat);
    std::string const label = to == state["pos"][seat - 1].get<int>() ? "Stay on square " + std::to_string(to)
                                                                        : "Move to square " + std::to_string(to);
    return {{"label", label}, {"body", {{"type", "move"}, {"to", to}}}};
  }

  json render(json const& state, int seat) const override {
    json squares = json::array();
    for (int n = 1; n <= kSquares; ++n) {
      std::string label = "Square " + std::to_string(n);
      // The direction comes from comparing the two squares, so the labels read "Square 3, ladder
      // to 12" and "Square 17, snake to 4".
      if (auto const jump = jumps.find(n); jump != jumps.end())
        label += (jump->second > n ? ", ladder to " : ", snake to ") + std::to_string(jump->second);
      json square = {{"id", "sq-" + std::to_string(n)}, {"kind", "square"}, {"label", label}};
      if (auto const jump = jumps.find(n); jump != jumps.end()) square["token"] = jump->second > n ? "ladder" : "snake";
      squares.push_back(std::move(square));
    }
    json tokens = json::array();
    for (int s = 1; s <= seatsOf(state); ++s) {
      int const at = state["pos"][s - 1].get<int>();
      json piece = {{"id", "token-" + std::to_string(s)},
                    {"kind", "token"},
                    {"label", nameOf(state, s) + (at == 0 ? " at the start" : " on square " + std::to_string(at))},
                    {"token", "seat-" + std::to_string(s)},
                    {"seats", {s}},
                    {"value", at}};
      // A token still at 0 gets no "to", because the path's ids begin at sq-1.
      if (at > 0) piece["to"] = "sq-" + std::to_string(at);
      bool const movable = s == seat && turn(state) == seat && state["phase"] == "move";
      piece["selectable"] = movable;
      if (movable) piece["moves"] = {moveOf(state, s)};
      tokens.push_back(std::move(piece));
    }
    json actions = json::array();
    std::string prompt;
    std::string promptKey = "turn";
    int const now = turn(state);
    // The finished game is tested first. A viewer with seat 0 would otherwise equal the 0 that
    // turn returns then, and be offered a move.
    if (now == 0) {
      prompt = nameOf(state, state["winner"].get<int>()) + " won.";
      promptKey = "over";
    } else if (now != seat) {
      prompt = "Waiting for " + nameOf(state, now) + ".";
      promptKey = "waiting";
    } else if (state["phase"] == "roll") {
      prompt = "Your turn: roll the die.";
      actions.push_back({{"id", "roll"}, {"label", "Roll the die"}, {"kind", "button"}});
    } else {
      prompt = "You rolled " + std::to_string(state["rolled"].get<int>()) + ". Move your token.";
      promptKey = "move";
      actions.push_back({{"id", "move"},
                         {"label", "Move"},
                         {"kind", "choose_move"},
                         {"constraints", {{"zone", "tokens"}}},
                         {"moves", {moveOf(state, seat)}}});
    }
    return {{"phase", state["phase"]},
            {"prompt", promptFor(promptKey, prompt)},
            {"zones", {{{"id", "path"}, {"label", "Path"}, {"layout", "path"}, {"pieces", squares}},
                       {{"id", "tokens"}, {"label", "Tokens"}, {"layout", "stack"}, {"pieces", tokens}}}},
            {"actions", actions},
            {"info", {{{"id", "rolled"}, {"label", "Last roll"}, {"value", std::to_string(state["rolled"].get<int>())}}}}};
  }

  // Expects the seat whose turn it is in a running game. The move goes to the target act will
  // compute, so it is accepted.
  json botAction(json const& state, int seat) const override {
    if (state["phase"] == "roll") return {{"type", "roll"}};
    return {{"type", "move"}, {"to", target(state, seat)}};
  }
};

// ---- The card game --------------------------------------------------------

char const* const kSuits = "HDCS";
// Anything other than H, D or C is called spades, including the '?' that suitOf returns for text
// without a suit letter.
std::string suitName(char suit) {
  switch (suit) {
    case 'H': return "hearts";
    case 'D': return "diamonds";
    case 'C': return "clubs";
    default: return "spades";
  }
}
// A card is its rank, a suit letter, '#' and the copy number: "10H#2" has rank "10" and suit 'H'.
// Cutting at the first suit letter works because no rank contains one.
std::string rankOf(std::string const& card) { return card.substr(0, card.find_first_of(kSuits)); }
char suitOf(std::string const& card) {
  auto const at = card.find_first_of(kSuits);
  return at == std::string::npos ? '?' : card[at];
}
std::string cardName(std::string const& card) {
  static std::map<std::string, std::string> const names{{"A", "ace"}, {"J", "jack"}, {"Q", "queen"}, {"K", "king"}};
  auto const rank = rankOf(card);
  auto const named = names.find(rank);
  return (named != names.end() ? named->second : rank) + " of " + suitName(suitOf(card));
}

// The cards stay divided among the hands, the pile and the stock. The back of the pile is its top,
// and the back of the stock is drawn first. `called` holds the suit named after a queen and is
// empty when none is in force.
class Cards final : public GameRules {
 public:
  std::string key() const override { return "cards"; }
  std::string name() const override { return "Queens Away"; }
  std::string summary() const override { return "Match the pile by suit or rank and be the first to empty your hand."; }
  int minSeats() const override { return 2; }
  int maxSeats() const override { return 4; }
  json rules() const override {
    return {{"summary", summary()},
            {"sections",
             {{{"title", "Your turn"},
               {"body",
                {listBlock({"Play a card of the pile's suit or rank.",
                            "A queen goes on anything; then name the suit that follows.",
                            "Or draw one card from the stock.",
                            "Or swap exactly two cards: they go under the stock and you draw two."})}}},
              {{"title", "Winning"}, {"body", {textBlock("The first player without cards wins.")}}}}}};
  }
  json layout() const override {
    return {{"surface", "felt"},
            {"zones", {{"hand", {{"area", "south"}, {"arrangement", "fan"}}},
                       {"pile", {{"area", "center"}}},
                       {"stock", {{"area", "center"}}},
                       {"suits", {{"area", "center"}}}}}};
  }
  json sounds() const override {
    return soundMap({{"play", "tap-soft"}, {"draw", "swish-soft"}, {"shuffle", "swish-soft"}, {"win", "fanfare-win"}});
  }

  json start(std::vector<std::string> const& names, std::uint32_t seed) const override {
    json state = {{"names", names}, {"rng", seed}, {"turn", 1}, {"phase", "play"}, {"winner", 0}, {"called", ""}};
    std::vector<std::string> deck;
    // Two packs of 52 make 104 cards. The copy number keeps twins apart, so an action can name one
    // card of a hand exactly.
    for (int copy = 1; copy <= 2; ++copy)
      for (char suit : std::string(kSuits))
        for (auto const* rank : {"A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"})
          deck.push_back(std::string(rank) + suit + "#" + std::to_string(copy));
    // A Fisher-Yates shuffle: the last place of the shrinking range swaps with a random one at or
    // before it. It draws from `state`, so the same seed deals the same cards.
    for (std::size_t i = deck.size(); i > 1; --i) std::swap(deck[i - 1], deck[draw(state, static_cast<std::uint32_t>(i))]);
    json hands = json::array();
    for (std::size_t s = 0; s < names.size(); ++s) {
      // Five cards come off the back for each seat, then one starts the pile. With two players
      // that leaves 104 - 10 - 1 = 93 in the stock. A queen turned up here names no suit, so her
      // own is followed.
      hands.push_back(std::vector<std::string>(deck.end() - 5, deck.end()));
      deck.resize(deck.size() - 5);
    }
    state["hands"] = std::move(hands);
    state["pile"] = json::array({deck.back()});
    deck.pop_back();
    state["stock"] = deck;
    return state;
  }

  int turn(json const& state) const override { return state["winner"].get<int>() != 0 ? 0 : state["turn"].get<int>(); }

  // A named suit replaces that of the top card and also rules out matching by rank. On 7H both KH
  // and 7C fit; on QH with S named, 3S fits and 3H does not. Queens fit in either case.
  bool playable(json const& state, std::string const& card) const {
    auto const top = state["pile"].back().get<std::string>();
    auto const called = state["called"].get<std::string>();
    if (rankOf(card) == "Q") return true;
    char const suit = called.empty() ? suitOf(top) : called[0];
    return suitOf(card) == suit || (called.empty() && rankOf(card) == rankOf(top));
  }

  // Draws up to `count` cards into the seat's hand, turning the pile under
  // its top card into a new stock when the stock runs out.
  void drawCards(json& state, int seat, int count, std::vector<json>& events) const {
    for (int i = 0; i < count; ++i) {
      // The pile's cards keep their order, so those played latest are drawn first. The top card
      // stays behind because playable needs a pile that is not empty.
      if (state["stock"].empty() && state["pile"].size() > 1) {
        auto top = state["pile"].back();
        json stock = state["pile"];
        stock.erase(stock.end() - 1);
        state["stock"] = std::move(stock);
        state["pile"] = json::array({top});
        events.push_back(event("shuffled", "The pile becomes the stock.", "shuffle"));
      }
      // Ends short without an error when there is nothing left to draw. A caller that needs a card
      // must compare the hand's size before and after, as the draw action does.
      if (state["stock"].empty()) return;
      state["hands"][seat - 1].push_back(state["stock"].back());
      state["stock"].erase(state["stock"].end() - 1);
    }
  }

  // Leaves `called` alone, so a named suit still binds the next seat when this one draws or swaps.
  void pass(json& state, int seat) const {
    state["turn"] = seat % seatsOf(state) + 1;
    state["phase"] = "play";
  }

  RulesOutcome act(json const& state, int seat, json const& action) const override {
    if (over(state)) return refuse(state, "The game is over.");
    if (seat != turn(state)) return refuse(state, "It is not your turn.");
    auto const type = action.value("type", std::string());
    auto const who = nameOf(state, seat);
    json next = state;
    std::vector<json> events;
    // A reference into `next`, so changing the hand changes the result. It stays valid since the
    // outer array of hands is not resized during a move.
    auto& hand = next["hands"][seat - 1];
    auto const held = [&](std::string const& card) { return std::find(hand.begin(), hand.end(), card); };
    if (state["phase"] == "suit") {
      if (type != "suit") return refuse(state, "Name the suit that follows first.");
      auto const option = action.value("option", std::string());
      // The length has to be checked as well, because find looks for a substring: "HD" occurs in
      // "HDCS" and would pass as a suit.
      if (option.size() != 1 || std::string(kSuits).find(option) == std::string::npos)
        return refuse(state, "That is not a suit.");
      next["called"] = option;
      events.push_back(event("called", who + " names " + suitName(option[0]) + ".", "play"));
      pass(next, seat);
      return {std::move(next), std::move(events), std::nullopt};
    }
    if (type == "play") {
      auto const card = action.value("card", std::string());
      auto const it = held(card);
      if (it == hand.end()) return refuse(state, "You don't hold that card.");
      // Judged against the old `state`, whose pile does not yet show the card being played.
      if (!playable(state, card)) return refuse(state, "That card doesn't match the pile.");
      hand.erase(it);
      next["pile"].push_back(card);
      // The named suit has done its work once a card is played. Had it stayed, the next seat would
      // have to follow it and not the new top card.
      next["called"] = "";
      events.push_back(event("played", who + " plays the " + cardName(card) + ".", "play", "card"));
      // The empty hand is tested before the queen, so a queen played as the last card wins at once
      // and no suit is asked for.
      if (hand.empty()) {
        next["winner"] = seat;
        next["phase"] = "finished";
        events.push_back(event("won", who + " has no cards left and wins!", "win"));
      } else if (rankOf(card) == "Q") {
        // pass is not called here: the seat keeps its turn until it names the suit.
        next["phase"] = "suit";
      } else {
        pass(next, seat);
      }
      return {std::move(next), std::move(events), std::nullopt};
    }
    if (type == "draw") {
      auto const before = hand.size();
      drawCards(next, seat, 1, events);
      // An unchanged size means both sources were exhausted: no stock and no more than the top
      // card on the pile.
      if (next["hands"][seat - 1].size() == before) return refuse(state, "The stock is empty.");
      events.push_back(event("drew", who + " draws a card.", "draw"));
      pass(next, seat);
      return {std::move(next), std::move(events), std::nullopt};
    }
    if (type == "discard") {
      auto const pieces = action.find("pieces");
      if (pieces == action.end() || !pieces->is_array() || pieces->size() != 2) return refuse(state, "Choose exactly 2 cards.");
      // Compares full card names, so 7H#1 and 7H#2 may be swapped together, while naming 7H#1
      // twice is refused.
      if ((*pieces)[0] == (*pieces)[1]) return refuse(state, "Choose two different cards.");
      for (auto const& card : *pieces) {
        if (!card.is_string()) return refuse(state, "Choose exactly 2 cards.");
        auto const it = held(card.get<std::string>());
        if (it == hand.end()) return refuse(state, "You don't hold that card.");
        hand.erase(it);
        // The front is the bottom of the stock, since draws come from the back. With stock x, y,
        // swapping a and then b gives b, a, x, y, and the draws are y and x.
        next["stock"].insert(next["stock"].begin(), card);
      }
      // Both cards are already in the stock, so two draws succeed even if it was empty before; the
      // seat then gets its own two back. The hand keeps its size.
      drawCards(next, seat, 2, events);
      events.push_back(event("swapped", who + " swaps two cards.", "draw"));
      pass(next, seat);
      return {std::move(next), std::move(events), std::nullopt};
    }
    return refuse(state, "That is not a move in this game.");
  }

  json render(json const& state, int seat) const override {
    json zones = json::array();
    // Without the test for 0, a viewer without a seat would count as having the turn once the game
    // is over and turn returns 0.
    bool const mine = seat != 0 && turn(state) == seat;
    std::string const phase = state["phase"];
    for (int s = 1; s <= seatsOf(state); ++s) {
      json pieces = json::array();
      int index = 0;
      for (auto const& card : state["hands"][s - 1]) {
        ++index;
        if (s != seat) {
          // Another seat's hand: its size, never its faces.
          pieces.push_back({{"id", "back-" + std::to_string(s) + "-" + std::to_string(index)},
                            {"kind", "card"},
                            {"label", "Card"},
                            {"face_up", false},
                            {"seats", {s}}});
          continue;
        }
        auto const value = card.get<std::string>();
        // The face leaves out the copy number, as in "10H", while id and value keep the full name
        // that act looks for. Any card is selectable during play, since a swap may take cards that
        // do not fit the pile.
        json piece = {{"id", value}, {"kind", "card"}, {"label", cardName(value)}, {"face", rankOf(value) + suitOf(value)},
                      {"value", value}, {"face_up", true}, {"selectable", mine && phase == "play"}, {"seats", {s}}};
        // Only cards that fit carry a ready-made move, using the same playable test as act.
        if (mine && phase == "play" && playable(state, value))
          piece["moves"] = {{{"label", "Play the " + cardName(value)}, {"body", {{"type", "play"}, {"card", value}}}}};
        pieces.push_back(std::move(piece));
      }
      std::string const id = s == seat ? "hand" : "hand-" + std::to_string(s);
      zones.push_back({{"id", id}, {"label", s == seat ? "Your hand" : nameOf(state, s) + "'s hand"}, {"layout", "fan"},
                       {"pieces", pieces}});
    }
    // Just the top card is sent; the cards beneath it stay out of the view, and the stock below
    // shows no more than its size.
    auto const top = state["pile"].back().get<std::string>();
    zones.push_back({{"id", "pile"}, {"label", "Pile"}, {"layout", "stack"},
                     {"pieces", {{{"id", top}, {"kind", "card"}, {"label", cardName(top)}, {"face", rankOf(top) + suitOf(top)}, {"value", top}}}}});
    zones.push_back({{"id", "stock"}, {"label", "Stock"}, {"layout", "stack"},
                     {"pieces", {{{"id", "stock"}, {"kind", "card"}, {"label", std::to_string(state["stock"].size()) + " cards"}, {"face_up", false}}}}});
    json actions = json::array();
    std::string prompt;
    std::string promptKey = "turn";
    if (turn(state) == 0) {
      prompt = nameOf(state, state["winner"].get<int>()) + " won.";
      promptKey = "over";
    } else if (!mine) {
      prompt = "Waiting for " + nameOf(state, turn(state)) + ".";
      promptKey = "waiting";
    } else if (phase == "suit") {
      prompt = "Name the suit that follows.";
      promptKey = "suit";
      // Each tile's value is the single letter that act accepts as the option. The zone exists
      // only for the seat that is naming a suit.
      json tiles = json::array();
      for (char suit : std::string(kSuits))
        tiles.push_back({{"id", std::string("suit-") + suit}, {"kind", "tile"}, {"label", suitName(suit)},
                         {"value", std::string(1, suit)}, {"selectable", true}});
      zones.push_back({{"id", "suits"}, {"label", "Suits"}, {"layout", "row"}, {"pieces", tiles}});
      actions.push_back({{"id", "suit"}, {"label", "Name a suit"}, {"kind", "choose_option"}, {"constraints", {{"zone", "suits"}}}});
    } else {
      prompt = "Your turn: play a card, draw, or swap two.";
      actions.push_back({{"id", "play"}, {"label", "Play a card"}, {"kind", "choose_move"}, {"constraints", {{"zone", "hand"}}}});
      actions.push_back({{"id", "draw"}, {"label", "Draw a card"}, {"kind", "button"}});
      actions.push_back({{"id", "discard"}, {"label", "Swap two cards"}, {"kind", "select_pieces"}, {"hint", "Choose 2 cards to swap."},
                         {"constraints", {{"zone", "hand"}, {"min", 2}, {"max", 2}}}});
    }
    json info = json::array();
    if (!state["called"].get<std::string>().empty())
      info.push_back({{"id", "called"}, {"label", "Suit to follow"}, {"value", suitName(state["called"].get<std::string>()[0])}});
    return {{"phase", phase}, {"prompt", promptFor(promptKey, prompt)}, {"zones", zones}, {"actions", actions}, {"info", info}};
  }

  json botAction(json const& state, int seat) const override {
    if (state["phase"] == "suit") {
      // The suit it holds most of.
      std::map<char, int> counts;
      // The hand cannot be empty here, because playing the last card ends the game before a suit
      // is asked for.
      for (auto const& card : state["hands"][seat - 1]) ++counts[suitOf(card.get<std::string>())];
      char best = 'H';
      // counts[best] may insert 'H' during the loop, which a std::map allows without upsetting its
      // iterators. Just a larger count replaces the choice, so with C 2, H 1 and S 2 the answer is
      // C.
      for (auto const& [suit, n] : counts)
        if (n > counts[best]) best = suit;
      return {{"type", "suit"}, {"option", std::string(1, best)}};
    }
    for (auto const& card : state["hands"][seat - 1])
      if (playable(state, card.get<std::string>())) return {{"type", "play"}, {"card", card}};
    // The same condition under which drawCards can find a card, so the draw will not be refused.
    if (!state["stock"].empty() || state["pile"].size() > 1) return {{"type", "draw"}};
    // Reached when neither a play nor a draw is possible. With the stock empty the swap returns
    // the same two cards, but it passes the turn on.
    auto const& hand = state["hands"][seat - 1];
    return {{"type", "discard"}, {"pieces", {hand[0], hand[1]}}};
  }
};

// ---- The puzzle -----------------------------------------------------------

class Puzzle final : public GameRules {
 public:
  // Must stay twice the number of glyphs listed in start, as `matched` and the pad numbers are
  // sized by it.
  static constexpr int kTiles = 12;

  std::string key() const override { return "pairs"; }
  std::string name() const override { return "Lily Pairs"; }
  std::string summary() const override { return "Turn the lily pads on the pond two at a time and find every pair of glyphs."; }
  int minSeats() const override { return 1; }
  int maxSeats() const override { return 1; }
  json rules() const override {
    return {{"summary", summary()},
            {"sections", {{{"title", "Playing"},
                           {"body", {listBlock({"Reveal a pad, then a second one.",
                                                "Two pads with the same glyph stay turned.",
                                                "Two different glyphs turn back at your next reveal."})}}}}}};
  }
  json layout() const override {
    return {{"surface", "water"}, {"zones", {{"pond", {{"area", "center"}, {"arrangement", "positioned"}}}}},
            {"tones", {{"pad", "neutral"}, {"pair", "good"}}}};
  }
  json sounds() const override {
    return soundMap({{"reveal", "tap-soft"}, {"pair", "chime-good"}, {"miss", "tone-bad"}, {"win", "fanfare-win"}});
  }

  // `open` lists the pads turned but not matched, two at most. `glyphs` and `matched` are indexed
  // by pad number, from 0.
  json start(std::vector<std::string> const& names, std::uint32_t seed) const override {
    json state = {{"names", names}, {"rng", seed}, {"done", false}, {"open", json::array()}, {"moves", 0}};
    std::vector<std::string> glyphs;
    for (auto const* glyph : {"\u2605", "\u25C6", "\u25CF", "\u25B2", "\u25A0", "\u2665"}) {
      glyphs.push_back(glyph);
      glyphs.push_back(glyph);
    }
    for (std::size_t i = glyphs.size(); i > 1; --i)
      std::swap(glyphs[i - 1], glyphs[draw(state, static_cast<std::uint32_t>(i))]);
    state["glyphs"] = glyphs;
    state["matched"] = std::vector<bool>(kTiles, false);
    return state;
  }

  int turn(json const& state) const override { return state["done"].get<bool>() ? 0 : 1; }

  RulesOutcome act(json const& state, int seat, json const& action) const override {
    if (over(state)) return refuse(state, "The puzzle is solved.");
    if (seat != 1) return refuse(state, "It is not your turn.");
    if (action.value("type", std::string()) != "reveal") return refuse(state, "That is not a move in this game.");
    auto const tile = action.find("tile");
    // Pads run from 0 to 11 in actions and state; the texts add 1, so tile 0 is announced as pad
    // 1.
    if (tile == action.end() || !tile->is_number_integer() || tile->get<int>() < 0 || tile->get<int>() >= kTiles)
      return refuse(state, "There is no such pad.");
    int const n = tile->get<int>();
    json next = state;
    auto& open = next["open"];
    // Has to come before the check below, so a pad of the missed pair can be picked again. With 2
    // and 5 open, revealing 2 empties the list and then leaves just 2 in it.
    if (open.size() == 2) open = json::array();  // a missed pair turns back
    if (next["matched"][n].get<bool>() || std::find(open.begin(), open.end(), n) != open.end())
      return refuse(state, "That pad is already turned.");
    open.push_back(n);
    // Counts single reveals, not pairs, so a flawless game ends at 12.
    next["moves"] = next["moves"].get<int>() + 1;
    std::string const glyph = next["glyphs"][n];
    std::vector<json> events{event("revealed", "Pad " + std::to_string(n + 1) + " shows " + glyph + ".", "reveal", "pad")};
    if (open.size() == 2) {
      int const first = open[0];
      // The two pads are certain to be different, because an open pad was refused above. A match
      // empties `open` at once; a miss leaves both in it, which keeps their faces visible until
      // the next reveal.
      if (next["glyphs"][first] == next["glyphs"][n]) {
        next["matched"][first] = true;
        next["matched"][n] = true;
        open = json::array();
        events.push_back(event("pair", "A pair of " + glyph + ".", "pair", "pair"));
        auto const& matched = next["matched"];
        if (std::all_of(matched.begin(), matched.end(), [](json const& m) { return m.get<bool>(); })) {
          next["done"] = true;
          events.push_back(event("won", "Every pair found in " + std::to_string(next["moves"].get<int>()) + " reveals.", "win"));
        }
      } else {
        events.push_back(event("missed", "No pair.", "miss"));
      }
    }
    return {std::move(next), std::move(events), std::nullopt};
  }

  json render(json const& state, int seat) const override {
    json pads = json::array();
    auto const& open = state["open"];
    for (int n = 0; n < kTiles; ++n) {
      bool const matched = state["matched"][n].get<bool>();
      bool const shown = matched || std::find(open.begin(), open.end(), n) != open.end();
      // The pads form four columns and three rows. Pad index 7 is in column 3 and row 1, so x is
      // 15 + 3 * 23 = 84 and y is 20 + 30 = 50.
      json pad = {{"id", "pad-" + std::to_string(n + 1)},
                  {"kind", "tile"},
                  {"token", matched ? "pair" : "pad"},
                  {"face_up", shown},
                  {"at", {{"x", 15 + (n % 4) * 23}, {"y", 20 + (n / 4) * 30}}}};
      // Only a turned pad carries its glyph. A hidden one is sent with its number alone, so the
      // view does not give the solution away.
      if (shown) {
        pad["face"] = state["glyphs"][n];
        pad["label"] = "Pad " + std::to_string(n + 1) + ", " + state["glyphs"][n].get<std::string>();
        pad["reveal"] = matched ? "matched" : "open";
      } else {
        pad["label"] = "Pad " + std::to_string(n + 1);
      }
      // A missed pair turns back at the next reveal, so its pads may be picked.
      bool const canReveal = seat == 1 && !over(state) && !matched && (!shown || open.size() == 2);
      if (canReveal)
        pad["moves"] = {{{"label", "Reveal pad " + std::to_string(n + 1)}, {"body", {{"type", "reveal"}, {"tile", n}}}}};
      pads.push_back(std::move(pad));
    }
    json actions = json::array();
    if (seat == 1 && !over(state))
      actions.push_back({{"id", "reveal"}, {"label", "Reveal a pad"}, {"kind", "choose_move"}, {"constraints", {{"zone", "pond"}}}});
    // Two open pads are a finished miss, so the next reveal counts as a first one and gets the
    // same prompt as an empty list.
    std::string const prompt = over(state) ? "Solved." : open.size() == 1 ? "Reveal a second pad." : "Reveal a pad.";
    // This state has no phase of its own, so one is derived from whether the puzzle is solved.
    return {{"phase", over(state) ? "finished" : "play"},
            {"prompt", {{"key", "turn"}, {"text", prompt}}},
            {"zones", {{{"id", "pond"}, {"label", "Pond"}, {"layout", "positioned"}, {"pieces", pads}}}},
            {"actions", actions},
            {"info", {{{"id", "reveals"}, {"label", "Reveals"}, {"value", std::to_string(state["moves"].get<int>())}}}}};
  }

  json botAction(json const& state, int) const override {
    // A helper that knows the pond: the partner of an open pad, else the
    // first pad still hidden.
    auto open = state["open"];
    // Mirrors what act does with a missed pair; otherwise the search would compare against a pad
    // that is about to turn back.
    if (open.size() == 2) open = json::array();
    auto const& glyphs = state["glyphs"];
    for (int n = 0; n < kTiles; ++n) {
      bool const hidden = !state["matched"][n].get<bool>() && std::find(open.begin(), open.end(), n) == open.end();
      // With nothing open the first hidden pad will do. With one open, the glyph must equal it,
      // and as the open pad is not hidden the loop can find only its partner.
      if (hidden && (open.empty() || glyphs[n] == glyphs[open[0].get<int>()])) return {{"type", "reveal"}, {"tile", n}};
    }
    // Reached only when all pads are matched, since any unmatched pad still has a hidden
    // candidate. act refuses this move because the puzzle is solved.
    return {{"type", "reveal"}, {"tile", 0}};
  }
};

}  // namespace

// The classes are local to this source, so callers get them through these three functions. One
// object can serve several games, as the state is passed in with each call.
std::unique_ptr<GameRules> raceRules() { return std::make_unique<Race>(); }
std::unique_ptr<GameRules> cardRules() { return std::make_unique<Cards>(); }
std::unique_ptr<GameRules> puzzleRules() { return std::make_unique<Puzzle>(); }

}  // namespace talvoro::localservice
