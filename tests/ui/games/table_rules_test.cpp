/*
 * Tests the rules that turn a game's view into what the screens show and speak, by calling them
 * directly, with no window and no host. The small builders make pieces, actions and seats, and
 * most tests run a table of cases through one function and print the case when it fails. The race
 * view serves both the focus rules and the refusal texts, so a change to it touches several tests.
 * The prompt watch and the speech batch keep state between calls; their tests depend on the order
 * of the steps.
 */
#include "ui/games/table_rules.h"

#include "sdk/models/GameCatalogResponseData.h"

#include <gtest/gtest.h>

namespace talvoro::ui {
namespace {

using nlohmann::json;

// The seats and moves stay empty, so a piece made here belongs to no one and can't be played until
// a test adds them.
games::Piece piece(std::string id, std::string label, bool selectable) {
  games::Piece p;
  p.id = std::move(id);
  p.label = std::move(label);
  p.selectable = selectable;
  return p;
}

// An action of that kind, on that zone when it has one.
games::Action action(std::string id, std::string kind, std::string zone = {}) {
  games::Action a;
  a.id = std::move(id);
  a.kind = std::move(kind);
  a.zone = std::move(zone);
  return a;
}

// In wxWidgets labels a single ampersand marks a mnemonic and isn't shown. Each one is doubled on
// its own, so a pair in the host's text becomes four and one at the end becomes two.
TEST(TableRules, ServerLabelsDoubleEveryAmpersand) {
  EXPECT_EQ(escapeAmpersands("Fish & Chips && more&"), "Fish && Chips &&&& more&&");
  EXPECT_EQ(escapeAmpersands("plain"), "plain");
}

TEST(TableRules, ZoneRowsCarrySuffixesOnlyWhereTheZoneHasARole) {
  games::Zone zone;
  zone.pieces = {piece("a", "Ace", true), piece("b", "Two", false)};
  games::ZoneRole selection{games::RoleKind::Other, {}};
  // "a" is among the chosen and "b" isn't selectable, so each gets its own suffix. Without a role,
  // in the next check, the same choice leaves no trace in the text.
  EXPECT_EQ(zoneRows(zone, &selection, {"a"}),
            (std::vector<Row>{{"a", "Ace, chosen"}, {"b", "Two, unavailable"}}));
  EXPECT_EQ(zoneRows(zone, nullptr, {"a"}), (std::vector<Row>{{"a", "Ace"}, {"b", "Two"}}));
  // A zone without pieces still gives one row, so the list has something to read out. That row
  // stands for no piece, and code that goes from a row to a piece has to allow for it.
  games::Zone empty;
  EXPECT_EQ(zoneRows(empty, &selection, {}), (std::vector<Row>{{"", "Nothing here"}}));
}

TEST(TableRules, KeptChoicesDropWhatCanNoLongerBeChosen) {
  games::Zone zone;
  zone.pieces = {piece("a", "A", true), piece("b", "B", false), piece("c", "C", true)};
  games::ZoneRole selection{games::RoleKind::Other, {}};
  games::ZoneRole move{games::RoleKind::ChooseMove, {}};
  // The order of choosing is kept, not the zone's order: "c" stays before "a". "gone" is no longer
  // in the zone and "b" can't be selected, so both drop out.
  EXPECT_EQ(keptChoices(zone, &selection, {"c", "gone", "b", "a"}), (std::vector<std::string>{"c", "a"}));
  // Choices belong to zones where pieces are picked and then acted on together. A zone where a
  // piece's own move is played keeps none, nor does a zone without a role.
  EXPECT_TRUE(keptChoices(zone, &move, {"a"}).empty());
  EXPECT_TRUE(keptChoices(zone, nullptr, {"a"}).empty());
}

// A race as the second seat sees it: Mira's token first, then the user's.
games::View raceView(bool movable) {
  // The flag picks one of two moments: true is after the roll, when the user's token may move, and
  // false is before it, when the roll button is the sole action.
  games::View view;
  games::Seat mira, you;
  mira.seat = 1;
  mira.name = "Mira";
  you.seat = 2;
  you.name = "Ann";
  you.isYou = true;
  view.seats = {mira, you};
  auto token = [](std::string id, std::string label, int seat, bool selectable) {
    auto p = piece(std::move(id), std::move(label), selectable);
    // The seat number is what ties a token to its owner; the ownership rules go by it and not by
    // the label.
    p.seats = {seat};
    return p;
  };
  // No action names the path, so it has no role and the focus rules have to pass it by, although
  // it is listed first.
  games::Zone path{"path", "Path", "board", {piece("sq-1", "Square 1", false)}};
  games::Zone tokens{"tokens", "Tokens", "stack",
                     {token("token-1", "Mira on square 12", 1, false), token("token-2", "Ann on square 3", 2, movable)}};
  view.zones = {path, tokens};
  view.actions = {movable ? action("move", "choose_move", "tokens") : action("roll", "button")};
  view.prompt = {"move", movable ? "You rolled 4. Move your token." : "Your turn: roll the die.", true};
  return view;
}

TEST(TableRules, TheFocusGoesWhereThePromptAsksTheUserToAct) {
  using Kind = ActingPlace::Kind;
  auto cards = [] {
    // The opponent's face-down hand comes first; the user's hand has the role.
    games::View view;
    view.zones = {{"hand-1", "Mira's hand", "fan", {piece("back-1", "Card", false)}},
                  {"hand", "Your hand", "fan", {piece("QD", "queen of diamonds", true), piece("2C", "two of clubs", true)}}};
    // Playing comes before drawing in the list, so the hand takes the focus although a button is
    // on offer as well.
    view.actions = {action("play", "choose_move", "hand"), action("draw", "button")};
    return view;
  };
  auto lobby = [] {
    games::View view;
    view.actions = {action("table.join", "button")};
    return view;
  };
  auto bare = [] {
    games::View view;
    // Stepping away is offered but isn't something the prompt waits for, so this view gives no
    // place to act at all.
    view.actions = {action("table.away", "button")};
    view.zones = {{"pile", "Pile", "stack", {piece("KS", "king of spades", false)}}};
    return view;
  };
  auto twoButtons = [] {
    games::View view;
    view.actions = {action("roll", "button"), action("pass", "button")};
    return view;
  };
  struct Case {
    char const* name;
    games::View view;
    std::map<std::string, std::size_t> selected;
    std::optional<ActingPlace> place;
  };
  // The map holds the selected row of each zone. A selection stays when it is on a piece the user
  // can act on, as row 1 of the hand; row 0 of the tokens is another's, so it moves to row 1, and
  // row 9 of a hand of two falls back to row 0.
  std::vector<Case> const cases = {
      // Row 0 is the other player's token: the focus must not stop there.
      {"own token, not the first row", raceView(true), {}, ActingPlace{Kind::Zone, "tokens", 1}},
      {"own token over a selected foreign one", raceView(true), {{"tokens", 0}}, ActingPlace{Kind::Zone, "tokens", 1}},
      {"the roll button before the zones", raceView(false), {}, ActingPlace{Kind::Bar, "roll", 0}},
      {"own hand, not the opponent's", cards(), {}, ActingPlace{Kind::Zone, "hand", 0}},
      {"the selected card stays", cards(), {{"hand", 1}}, ActingPlace{Kind::Zone, "hand", 1}},
      {"a selection beyond the zone", cards(), {{"hand", 9}}, ActingPlace{Kind::Zone, "hand", 0}},
      {"taking a seat leads the lobby", lobby(), {}, ActingPlace{Kind::Bar, "table.join", 0}},
      {"of two equal buttons the first", twoButtons(), {}, ActingPlace{Kind::Bar, "roll", 0}},
      {"only stepping away: nothing asked", bare(), {}, std::nullopt},
      {"an empty view", games::View{}, {}, std::nullopt},
  };
  for (auto const& c : cases) EXPECT_EQ(actingPlace(c.view, c.selected), c.place) << c.name;
}

// Seated but not asked anything yet: the focus goes to the user's own
// pieces, not to the first zone listed (another player's hand or token).
TEST(TableRules, WithNothingAskedTheFocusGoesToTheUsersOwnPieces) {
  auto owned = [](std::string id, int seat) {
    auto p = piece(std::move(id), "Card", false);
    p.seats = {seat};
    return p;
  };
  // The flag decides whether the second seat is the user's. The cards keep their seat numbers in
  // both cases, so without a seat they all belong to others.
  auto cards = [&](bool seated) {
    games::View view;
    games::Seat mira, you;
    mira.seat = 1;
    you.seat = 2;
    you.isYou = seated;
    view.seats = {mira, you};
    view.zones = {{"pile", "Pile", "stack", {piece("KS", "king of spades", false)}},
                  {"hand-1", "Mira's hand", "fan", {owned("back-1", 1), owned("back-2", 1)}},
                  {"hand", "Your hand", "fan", {owned("QD", 2), owned("2C", 2)}}};
    return view;
  };
  // The user is seated here but no piece names an owner. The rule then gives no place and doesn't
  // go by the zone's name or label.
  auto unmarked = cards(true);
  for (auto& zone : unmarked.zones)
    for (auto& p : zone.pieces) p.seats.clear();
  struct Case {
    char const* name;
    games::View view;
    std::map<std::string, std::size_t> selected;
    std::optional<ActingPlace> place;
  };
  using Kind = ActingPlace::Kind;
  // The race before the roll shows how this rule differs from the acting one: that gives the roll
  // button for the same view, this gives the user's token at row 1. A selected row is kept when it
  // is the user's own, and row 7 of a hand of two falls back to row 0.
  std::vector<Case> const cases = {
      {"own hand after the others' zones", cards(true), {}, ActingPlace{Kind::Zone, "hand", 0}},
      {"the selected card stays", cards(true), {{"hand", 1}}, ActingPlace{Kind::Zone, "hand", 1}},
      {"a selection beyond the zone", cards(true), {{"hand", 7}}, ActingPlace{Kind::Zone, "hand", 0}},
      {"own token among others", raceView(false), {}, ActingPlace{Kind::Zone, "tokens", 1}},
      {"another's token selected", raceView(false), {{"tokens", 0}}, ActingPlace{Kind::Zone, "tokens", 1}},
      {"no seat: nothing is the user's", cards(false), {}, std::nullopt},
      {"pieces that say no seat", unmarked, {}, std::nullopt},
      {"an empty view", games::View{}, {}, std::nullopt},
  };
  for (auto const& c : cases) EXPECT_EQ(ownPlace(c.view, c.selected), c.place) << c.name;
}

TEST(TableRules, AnUnavailablePieceSaysWhy) {
  auto const race = raceView(true);
  // A reference into the race view, which therefore has to stay alive and unchanged while the
  // cases run; the altered versions below are made from copies.
  auto const& tokens = race.zones[1].pieces;
  auto waiting = raceView(false);
  waiting.prompt = {"waiting", "Waiting for Mira.", false};
  auto silent = raceView(false);
  // With no prompt there is nothing to add after the reason, and the text then ends without a full
  // stop.
  silent.prompt = {};
  // A third seat is made by copying the first and changing its number and name, so that one piece
  // can belong to seats 1 and 3 and both names are joined with "and".
  games::View shared = race;
  shared.seats.push_back(shared.seats[0]);
  shared.seats.back().seat = 3;
  shared.seats.back().name = "Tom";
  auto both = tokens[0];
  both.seats = {1, 3};
  // The view and the piece are held by reference, so what a case names has to be declared before
  // the table and outlive it.
  struct Case {
    games::View const& view;
    games::Piece const& piece;
    std::string said;
  };
  // The owner is named for a piece of someone else's. For the user's own token the reason is left
  // out and the prompt alone explains the refusal.
  std::vector<Case> const cases = {
      {race, tokens[0], "Unavailable: it is Mira's. You rolled 4. Move your token."},
      {waiting, tokens[1], "Unavailable. Waiting for Mira."},
      {silent, tokens[0], "Unavailable: it is Mira's"},
      {silent, tokens[1], "Unavailable"},
      {shared, both, "Unavailable: it is Mira and Tom's. You rolled 4. Move your token."},
  };
  for (auto const& c : cases) EXPECT_EQ(unavailableText(c.view, c.piece), c.said);
}

// Return or Space on a piece either acts or says why it can't: a card that
// can't be played on the user's turn was a dead key.
TEST(TableRules, APieceThatCannotBeActedOnIsRefused) {
  games::View view;
  view.prompt = {"turn", "Your turn: play a card, draw, or swap two.", true};
  // The piece is taken by value, so each case gets its own copy with as many moves as it asks for;
  // the moves' contents play no part in the rule.
  auto withMoves = [](games::Piece p, int moves) {
    for (int i = 0; i < moves; ++i) p.moves.push_back({"Play it " + std::to_string(i), json::object()});
    return p;
  };
  std::string const refused = "Unavailable. Your turn: play a card, draw, or swap two.";
  games::ZoneRole const move{games::RoleKind::ChooseMove, {}};
  games::ZoneRole const option{games::RoleKind::ChooseOption, {}};
  games::ZoneRole const selection{games::RoleKind::Other, {}};
  struct Case {
    char const* name;
    games::ZoneRole const& role;
    games::Piece piece;
    std::optional<std::string> said;
  };
  // No text means that the piece may be acted on. Where a move is played the piece has to be
  // selectable and have at least one move: the three of hearts fails once for lack of a move and
  // once for not being selectable. In the other two roles being selectable is enough.
  std::vector<Case> const cases = {
      {"a playable card", move, withMoves(piece("2C", "two of clubs", true), 1), std::nullopt},
      {"a card of several moves", move, withMoves(piece("2C", "two of clubs", true), 2), std::nullopt},
      {"a selectable card without a move", move, piece("3H", "three of hearts", true), refused},
      {"a card not selectable", move, withMoves(piece("3H", "three of hearts", false), 1), refused},
      {"an option needs no move", option, piece("suit-H", "hearts", true), std::nullopt},
      {"an option not selectable", option, piece("suit-H", "hearts", false), refused},
      {"a piece to choose", selection, piece("a", "Ace", true), std::nullopt},
      {"a piece not to choose", selection, piece("b", "Two", false), refused},
  };
  for (auto const& c : cases) EXPECT_EQ(pieceRefusal(view, c.role, c.piece), c.said) << c.name;
}

TEST(TableRules, SeatAndInfoRows) {
  games::View view;
  games::Seat seat;
  seat.seat = 2;
  seat.label = "Ana, to play";
  view.seats = {seat};
  view.info = {{"round", "Round", "3"}};
  // The row's id is the seat's number as text, and its text is the host's label unchanged. Info
  // rows, in contrast, are put together from label and value.
  EXPECT_EQ(seatRows(view), (std::vector<Row>{{"2", "Ana, to play"}}));
  EXPECT_EQ(infoRows(view), (std::vector<Row>{{"round", "Round: 3"}}));
}

// A catalogue's games and one entry as the endpoint's records read them.
std::vector<sdk::models::GameCatalogEntry> catalogue(json const& data) {
  // Going through the response record tests the reading of the host's data along with the rule, so
  // odd entries are met as they would be in use.
  return data.get<sdk::models::GameCatalogResponseData>().games;
}
sdk::models::GameCatalogEntry entry(json const& game) { return game.get<sdk::models::GameCatalogEntry>(); }

TEST(TableRules, VenueChoicesOfferGamesForTwoOrMore) {
  // The five entries cover one case each: the game for one player is left out, the text that isn't
  // an object is skipped without losing its neighbours, equal limits give "4 players", and the
  // entry without a name stays in the list with nothing before its comma.
  json const data = {{"games",
                      {{{"key", "solo"}, {"name", "Solo"}, {"min_seats", 1}, {"max_seats", 1}},
                       {{"key", "cards"}, {"name", "Cards"}, {"min_seats", 2}, {"max_seats", 4}},
                       "not an object",
                       {{"key", "duel"}, {"name", "Duel"}, {"min_seats", 4}, {"max_seats", 4}},
                       {{"key", "nameless"}, {"min_seats", 2}, {"max_seats", 3}}}}};
  auto const choices = venueChoices(catalogue(data));
  ASSERT_EQ(choices.size(), 3u);
  EXPECT_EQ(choices[0].row, "Cards, 2 to 4 players");
  EXPECT_EQ(choices[1].row, "Duel, 4 players");
  EXPECT_EQ(choices[2].row, ", 2 to 3 players");
  // Data without a list of games, or of the wrong type, gives no choices and doesn't throw.
  EXPECT_TRUE(venueChoices(catalogue(json::object())).empty());
  EXPECT_TRUE(venueChoices(catalogue(json::array())).empty());
}

TEST(TableRules, BotRowsAndThePreselectedOne) {
  struct Case {
    int least, most;
    int first;
    std::vector<std::string> rows;
    int preselected;
  };
  // The user takes one seat, so the rows run from the least seats minus one to the most minus one:
  // for 2 to 6 seats, one to five bots. Three bots are preselected where offered, here at index 2,
  // otherwise the nearest count, as index 1 for 2 to 3 seats. A most below the least, as 4 and 2,
  // leaves the single row for the least.
  std::vector<Case> const cases = {
      {1, 1, 0, {"No bots, just you"}, 0},
      {2, 6, 1, {"1 bot", "2 bots", "3 bots", "4 bots", "5 bots"}, 2},
      {5, 8, 4, {"4 bots", "5 bots", "6 bots", "7 bots"}, 0},
      {2, 3, 1, {"1 bot", "2 bots"}, 1},
      {4, 2, 3, {"3 bots"}, 0},
  };
  for (auto const& c : cases) {
    auto const choice = botChoice(entry({{"min_seats", c.least}, {"max_seats", c.most}}));
    EXPECT_EQ(choice.first, c.first) << c.least << ".." << c.most;
    EXPECT_EQ(choice.rows, c.rows) << c.least << ".." << c.most;
    EXPECT_EQ(choice.preselected, c.preselected) << c.least << ".." << c.most;
  }
}

TEST(TableRules, BotRowsAreCappedForAHugeSeatCount) {
  // The count comes from the host, and a row for each of two thousand million seats would exhaust
  // the memory, so the number of rows is capped. They start at no bots, so the last one is one
  // below the cap.
  auto const choice = botChoice(entry({{"min_seats", 1}, {"max_seats", 2000000000}}));
  ASSERT_EQ(choice.rows.size(), static_cast<std::size_t>(kMostBotRows));
  EXPECT_EQ(choice.rows.back(), "63 bots");
  EXPECT_EQ(choice.preselected, 3);
}

TEST(TableRules, CreationBodies) {
  // The body names the venue by one key, hangout_id or conversation_id, to match its type, and the
  // pace is passed on as given.
  EXPECT_EQ(venueBody("cards", {"h-1", 0}, "async"),
            json::parse(R"({"game_key":"cards","renderer":1,"venue":{"type":"hangout","hangout_id":"h-1"},"pace":"async"})"));
  EXPECT_EQ(venueBody("cards", {"", 0}, "live"),
            json::parse(R"({"game_key":"cards","renderer":1,"venue":{"type":"conversation","conversation_id":0},"pace":"live"})"));
  EXPECT_EQ(botBody("race", 3),
            json::parse(R"({"game_key":"race","renderer":1,"venue":{"type":"solo"},"bots":[{"skill":"steady"},{"skill":"steady"},{"skill":"steady"}]})"));
  // Playing with no bots still sends the key, with an empty list; a venue's body leaves the key
  // out.
  EXPECT_EQ(botBody("race", 0)["bots"], json::array());
}

TEST(TableRules, CreationFailureSpeaksTheServerOnlyForClientErrors) {
  // A status in the 400s means that the host refused for a reason the user can act on, so its
  // message is spoken. A 500, or a status of 0 when there was no answer, gives the fixed line, and
  // "boom" or "no route" is not heard.
  EXPECT_EQ(creationFailure({409, "conflict", "A table is already open here.", ""}), "A table is already open here.");
  EXPECT_EQ(creationFailure({500, "internal", "boom", ""}), "The table could not be opened. Try again.");
  EXPECT_EQ(creationFailure({0, "network", "no route", ""}), "The table could not be opened. Try again.");
}

TEST(TableRules, GamesListRows) {
  EXPECT_EQ(catalogueRow(entry({{"key", "race"}, {"name", "Race"}, {"min_seats", 1}, {"max_seats", 4}, {"summary", "Roll."}})),
            "Race, 1 to 4 players. Roll.");
  // What the entry lacks is filled in: the key stands in for the name and the seats count as one.
  // The missing summary still leaves the full stop and the space before it.
  EXPECT_EQ(catalogueRow(entry({{"key", "lone"}})), "lone, 1 player. ");
  games::TableSummary table;
  table.name = "Cards";
  table.status = "lobby";
  // The place follows a comma in the middle of the line, so its first letter is made small: "In"
  // becomes "in". The state is added for a table in the lobby and left out for one under way.
  EXPECT_EQ(myTableRow(table, "In Ana's hangout"), "Cards, in Ana's hangout, not started yet");
  table.status = "active";
  // A first letter of several bytes is left whole.
  EXPECT_EQ(myTableRow(table, "Édith's talk"), "Cards, Édith's talk");
  EXPECT_EQ(myTableRow(table, ""), "Cards");
}

TEST(TableRules, OptionItemsByState) {
  using enum OptionItem;
  struct Case {
    OptionsState state;
    bool removable;
    std::vector<OptionItem> items;
  };
  // The seat decides between leaving the seat in the lobby and leaving the game later. A finished
  // game drops both, and the managing items too, although the flags for them are set. Removing
  // also needs someone who can be removed, while ending doesn't.
  std::vector<Case> const cases = {
      {{}, false, {HowToPlay, Sounds, Volume}},
      {{.holdsSeat = true, .lobby = true}, false, {HowToPlay, Sounds, Volume, LeaveSeat}},
      {{.hasStepAway = true, .holdsSeat = true}, false, {HowToPlay, Sounds, Volume, StepAway, LeaveGame}},
      {{.finished = true, .hasStepAway = true, .holdsSeat = true, .mayManage = true}, true,
       {HowToPlay, Sounds, Volume, StepAway}},
      {{.mayManage = true}, true, {HowToPlay, Sounds, Volume, Remove, End}},
      {{.mayManage = true}, false, {HowToPlay, Sounds, Volume, End}},
  };
  for (auto const& c : cases) EXPECT_EQ(optionItems(c.state, true, c.removable), c.items);
  // The second argument tells whether there are rules to show; without them the first item goes
  // and the rest stay.
  EXPECT_EQ(optionItems({}, false, false), (std::vector<OptionItem>{Sounds, Volume}));
}

TEST(TableRules, OptionsStateOfTheTableAsItStands) {
  struct Case {
    std::string venue;
    std::string creator;
    std::string me;
    bool venueLetsEnd;
    std::string yourState;  // empty: the user holds no seat
    bool manages;
    bool holds;
  };
  // In a hangout the creator manages, or whoever the venue lets end the table. In a conversation a
  // user who is neither still does. A seat in the state "left" or "removed" is in the view but no
  // longer counts as held.
  std::vector<Case> const cases = {
      {"hangout", "u-1", "u-1", false, "playing", true, true},
      {"hangout", "u-1", "u-2", false, "playing", false, true},
      {"hangout", "u-1", "u-2", true, "", true, false},
      {"conversation", "u-1", "u-2", false, "left", true, false},
      // Signed out and a table whose creator is not known: no one manages it.
      {"hangout", "", "", false, "removed", false, false},
      // A table of the user's own with bots is not managed from the menu.
      {"solo", "u-1", "u-1", true, "playing", false, true},
  };
  for (auto const& c : cases) {
    games::Snapshot snapshot;
    snapshot.table.venueType = c.venue;
    snapshot.table.createdById = c.creator;
    // Another player's seat is present in each case, so a rule that took a playing seat for the
    // user's without looking at isYou would fail here.
    games::Seat other;
    other.name = "Mira";
    other.state = "playing";
    snapshot.view.seats = {other};
    if (!c.yourState.empty()) {
      games::Seat you;
      you.isYou = true;
      you.state = c.yourState;
      snapshot.view.seats.push_back(you);
    }
    auto const state = optionsState(snapshot, false, c.me, c.venueLetsEnd);
    EXPECT_EQ(state.mayManage, c.manages) << c.venue << " " << c.creator << " " << c.me;
    EXPECT_EQ(state.holdsSeat, c.holds) << c.yourState;
    EXPECT_EQ(holdsSeat(snapshot.view), c.holds) << c.yourState;
  }
  games::Snapshot lobby;
  lobby.view.status = "lobby";
  // Stepping away is recognised by this action's id in the view, and not by the seat or the
  // status.
  games::Action away;
  away.id = "table.away";
  lobby.view.actions = {away};
  auto const state = optionsState(lobby, true, "u-1", false);
  EXPECT_TRUE(state.finished);
  EXPECT_TRUE(state.hasStepAway);
  EXPECT_TRUE(state.lobby);
  EXPECT_FALSE(optionsState({}, false, "u-1", false).hasStepAway);
}

TEST(TableRules, PromptWatchTellsAFreshPromptAndAnArrival) {
  struct Step {
    std::string status;
    std::string seat;  // the user's seat's state; empty: no seat
    std::string promptKey;
    bool promptFocus;
    PromptTurn turn;
  };
  // Fresh means that a prompt asking for the focus has newly come; arrived means that the user has
  // just got a seat, or that the game has begun with the user seated. After "wait" the same "roll"
  // is fresh again, but on return to the seat it is the old prompt, so that step is an arrival and
  // nothing more.
  std::vector<Step> const steps = {
      {"lobby", "", "join", true, {.fresh = true}},
      {"lobby", "playing", "join", true, {.arrived = true}},  // sat down
      {"lobby", "playing", "join", true, {}},
      {"active", "playing", "roll", true, {.fresh = true, .arrived = true}},  // the game began
      {"active", "playing", "roll", true, {}},
      {"active", "playing", "wait", false, {}},  // a prompt that asks for no focus
      {"active", "playing", "roll", true, {.fresh = true}},
      {"active", "left", "roll", true, {}},
      {"active", "playing", "roll", true, {.arrived = true}},  // back in the seat
  };
  // One watch goes through all the steps, since each answer depends on the view before it; a new
  // watch for each step would find every asking prompt fresh.
  PromptWatch watch;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    auto const& step = steps[i];
    games::View view;
    view.status = step.status;
    view.prompt = {step.promptKey, "", step.promptFocus};
    if (!step.seat.empty()) {
      games::Seat you;
      you.isYou = true;
      you.state = step.seat;
      view.seats = {you};
    }
    auto const turn = watch.next(view);
    EXPECT_EQ(turn.fresh, step.turn.fresh) << "step " << i;
    EXPECT_EQ(turn.arrived, step.turn.arrived) << "step " << i;
  }
}

TEST(TableRules, APiecesMenuByRoleAndPiece) {
  using Kind = PieceItem::Kind;
  // The roles below hold this action's address, so it has to outlive them and the items made from
  // them.
  games::Action discard;
  discard.id = "discard";
  discard.label = "Discard & draw";
  games::ZoneRole const selection{games::RoleKind::Other, {&discard}};
  games::ZoneRole const option{games::RoleKind::ChooseOption, {&discard}};
  games::ZoneRole const move{games::RoleKind::ChooseMove, {}};
  auto ace = piece("a", "Ace", true);
  ace.moves = {{"To the pile & out", json{{"type", "move"}, {"to", "pile"}}}, {"Keep", json{{"type", "keep"}}}};
  auto const locked = piece("b", "Two", false);
  struct Case {
    games::ZoneRole const* role;
    games::Piece const* piece;
    std::vector<std::string> chosen;
    std::vector<std::pair<Kind, std::string>> items;
  };
  // The role decides what the menu holds. An option is taken with Enter, and the role's action
  // isn't listed. Where pieces are chosen, Space toggles the choice, so the item's label turns to
  // "Un&choose" once "a" is chosen, and the role's actions follow. Where a move is played, each
  // move of a selectable piece is an item.
  std::vector<Case> const cases = {
      {&option, &ace, {}, {{Kind::Act, "&Choose\tEnter"}}},
      {&selection, &ace, {}, {{Kind::Act, "&Choose\tSpace"}, {Kind::Separator, ""}, {Kind::Press, "Discard && draw"}}},
      {&selection, &ace, {"a"},
       {{Kind::Act, "Un&choose\tSpace"}, {Kind::Separator, ""}, {Kind::Press, "Discard && draw"}}},
      // A piece that cannot be chosen leaves the role's actions, without a separator above them.
      {&selection, &locked, {}, {{Kind::Press, "Discard && draw"}}},
      {&selection, nullptr, {}, {{Kind::Press, "Discard && draw"}}},
      {&move, &ace, {}, {{Kind::Move, "To the pile && out"}, {Kind::Move, "Keep"}}},
      {&move, &locked, {}, {}},
      {&option, nullptr, {}, {}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto const& c = cases[i];
    std::vector<std::pair<Kind, std::string>> got;
    for (auto const& item : pieceMenu(*c.role, c.piece, c.chosen)) got.emplace_back(item.kind, item.label);
    EXPECT_EQ(got, c.items) << "case " << i;
  }
  auto const items = pieceMenu(move, &ace, {});
  ASSERT_EQ(items.size(), 2u);
  // A move's item carries the body to send unchanged, while an item for an action carries that
  // action's id. Doubling the ampersand touches the label alone.
  EXPECT_EQ(items[0].body, (json{{"type", "move"}, {"to", "pile"}}));
  EXPECT_EQ(pieceMenu(selection, nullptr, {}).at(0).actionId, "discard");
}

TEST(TableRules, WhoMayBeRemoved) {
  games::View view;
  view.status = "active";
  // The user is optional because a bot has none; the rule has to cope with a seat without one.
  auto seat = [](bool you, bool bot, std::string state, std::optional<std::string> user) {
    games::Seat s;
    s.isYou = you;
    s.isBot = bot;
    s.state = std::move(state);
    s.userId = std::move(user);
    return s;
  };
  EXPECT_TRUE(mayRemove(seat(false, false, "playing", "u-2"), view, "u-1"));
  EXPECT_FALSE(mayRemove(seat(true, false, "playing", "u-2"), view, "u-1"));
  EXPECT_FALSE(mayRemove(seat(false, false, "left", "u-2"), view, "u-1"));
  // The seat isn't marked as the user's, but its user id is the caller's own, and that is enough
  // to refuse. Both marks are checked, so neither alone has to be right.
  EXPECT_FALSE(mayRemove(seat(false, false, "playing", "u-1"), view, "u-1"));
  // A bot can't be removed from a game under way. The same seat in the lobby can, which the last
  // check shows by changing nothing but the status.
  EXPECT_FALSE(mayRemove(seat(false, true, "playing", std::nullopt), view, "u-1"));
  view.status = "lobby";
  EXPECT_TRUE(mayRemove(seat(false, true, "playing", std::nullopt), view, "u-1"));
}

TEST(SpeechBatch, ABurstBecomesOneAnnouncement) {
  SpeechBatch batch;
  // True tells the caller to start the speech timer. The lines that follow in the same burst
  // return false, so they join the batch without starting it again.
  EXPECT_TRUE(batch.say("Ana rolled 3."));
  EXPECT_FALSE(batch.say("Ana moved to 7."));
  EXPECT_FALSE(batch.say(""));
  EXPECT_FALSE(batch.say("Your turn."));
  // The lines are joined in the order they came, with a space between them. The flush also empties
  // the batch, so the next one has nothing to say.
  EXPECT_EQ(batch.flush(true), "Ana rolled 3. Ana moved to 7. Your turn.");
  EXPECT_EQ(batch.flush(true), std::nullopt);
  EXPECT_TRUE(batch.say("Next."));  // a new burst starts the timer again
}

TEST(SpeechBatch, WhatCameWhileAwayIsReplayedOnceOnReturn) {
  SpeechBatch batch;
  batch.say("Ana rolled 3.");
  // False means that the user is away: nothing is returned to speak, but the text is kept for
  // later.
  EXPECT_EQ(batch.flush(false), std::nullopt);
  batch.say("Your turn.");
  EXPECT_EQ(batch.flush(false), std::nullopt);
  // Each flush while away is kept as an entry of its own, so two bursts come back as two lines and
  // aren't joined. Handing them over clears them, and the second call finds none.
  EXPECT_EQ(batch.comeBack(), (std::vector<std::string>{"Ana rolled 3.", "Your turn."}));
  EXPECT_TRUE(batch.comeBack().empty());
}

}  // namespace
}  // namespace talvoro::ui
