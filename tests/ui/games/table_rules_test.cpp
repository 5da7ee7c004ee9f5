#include "ui/games/table_rules.h"

#include <gtest/gtest.h>

namespace talvoro::ui {
namespace {

using nlohmann::json;

games::Piece piece(std::string id, std::string label, bool selectable) {
  games::Piece p;
  p.id = std::move(id);
  p.label = std::move(label);
  p.selectable = selectable;
  return p;
}

TEST(TableRules, ServerLabelsDoubleEveryAmpersand) {
  EXPECT_EQ(escapeAmpersands("Fish & Chips && more&"), "Fish && Chips &&&& more&&");
  EXPECT_EQ(escapeAmpersands("plain"), "plain");
}

TEST(TableRules, ZoneRowsCarrySuffixesOnlyWhereTheZoneHasARole) {
  games::Zone zone;
  zone.pieces = {piece("a", "Ace", true), piece("b", "Two", false)};
  games::ZoneRole selection{games::RoleKind::Other, {}};
  EXPECT_EQ(zoneRows(zone, &selection, {"a"}),
            (std::vector<Row>{{"a", "Ace, chosen"}, {"b", "Two, unavailable"}}));
  EXPECT_EQ(zoneRows(zone, nullptr, {"a"}), (std::vector<Row>{{"a", "Ace"}, {"b", "Two"}}));
  games::Zone empty;
  EXPECT_EQ(zoneRows(empty, &selection, {}), (std::vector<Row>{{"", "Nothing here"}}));
}

TEST(TableRules, KeptChoicesDropWhatCanNoLongerBeChosen) {
  games::Zone zone;
  zone.pieces = {piece("a", "A", true), piece("b", "B", false), piece("c", "C", true)};
  games::ZoneRole selection{games::RoleKind::Other, {}};
  games::ZoneRole move{games::RoleKind::ChooseMove, {}};
  EXPECT_EQ(keptChoices(zone, &selection, {"c", "gone", "b", "a"}), (std::vector<std::string>{"c", "a"}));
  EXPECT_TRUE(keptChoices(zone, &move, {"a"}).empty());
  EXPECT_TRUE(keptChoices(zone, nullptr, {"a"}).empty());
}

TEST(TableRules, SeatAndInfoRows) {
  games::View view;
  games::Seat seat;
  seat.seat = 2;
  seat.label = "Ana, to play";
  view.seats = {seat};
  view.info = {{"round", "Round", "3"}};
  EXPECT_EQ(seatRows(view), (std::vector<Row>{{"2", "Ana, to play"}}));
  EXPECT_EQ(infoRows(view), (std::vector<Row>{{"round", "Round: 3"}}));
}

TEST(TableRules, VenueChoicesOfferGamesForTwoOrMore) {
  json const data = {{"games",
                      {{{"key", "solo"}, {"name", "Solo"}, {"min_seats", 1}, {"max_seats", 1}},
                       {{"key", "cards"}, {"name", "Cards"}, {"min_seats", 2}, {"max_seats", 4}},
                       "not an object",
                       {{"key", "duel"}, {"name", "Duel"}, {"min_seats", 4}, {"max_seats", 4}},
                       {{"key", "nameless"}, {"min_seats", 2}, {"max_seats", 3}}}}};
  auto const choices = venueChoices(data);
  ASSERT_EQ(choices.size(), 3u);
  EXPECT_EQ(choices[0].row, "Cards, 2 to 4 players");
  EXPECT_EQ(choices[1].row, "Duel, 4 players");
  EXPECT_EQ(choices[2].row, ", 2 to 3 players");
  EXPECT_TRUE(venueChoices(json::object()).empty());
  EXPECT_TRUE(venueChoices(json::array()).empty());
}

TEST(TableRules, BotRowsAndThePreselectedOne) {
  struct Case {
    int least, most;
    int first;
    std::vector<std::string> rows;
    int preselected;
  };
  std::vector<Case> const cases = {
      {1, 1, 0, {"No bots, just you"}, 0},
      {2, 6, 1, {"1 bot", "2 bots", "3 bots", "4 bots", "5 bots"}, 2},
      {5, 8, 4, {"4 bots", "5 bots", "6 bots", "7 bots"}, 0},
      {2, 3, 1, {"1 bot", "2 bots"}, 1},
      {4, 2, 3, {"3 bots"}, 0},
  };
  for (auto const& c : cases) {
    auto const choice = botChoice({{"min_seats", c.least}, {"max_seats", c.most}});
    EXPECT_EQ(choice.first, c.first) << c.least << ".." << c.most;
    EXPECT_EQ(choice.rows, c.rows) << c.least << ".." << c.most;
    EXPECT_EQ(choice.preselected, c.preselected) << c.least << ".." << c.most;
  }
}

TEST(TableRules, BotRowsAreCappedForAHugeSeatCount) {
  auto const choice = botChoice({{"min_seats", 1}, {"max_seats", 2000000000}});
  ASSERT_EQ(choice.rows.size(), static_cast<std::size_t>(kMostBotRows));
  EXPECT_EQ(choice.rows.back(), "63 bots");
  EXPECT_EQ(choice.preselected, 3);
}

TEST(TableRules, CreationBodies) {
  EXPECT_EQ(venueBody("cards", {"h-1", 0}, "async"),
            json::parse(R"({"game_key":"cards","renderer":1,"venue":{"type":"hangout","hangout_id":"h-1"},"pace":"async"})"));
  EXPECT_EQ(venueBody("cards", {"", 0}, "live"),
            json::parse(R"({"game_key":"cards","renderer":1,"venue":{"type":"conversation","conversation_id":0},"pace":"live"})"));
  EXPECT_EQ(botBody("race", 3),
            json::parse(R"({"game_key":"race","renderer":1,"venue":{"type":"solo"},"bots":[{"skill":"steady"},{"skill":"steady"},{"skill":"steady"}]})"));
  EXPECT_EQ(botBody("race", 0)["bots"], json::array());
}

TEST(TableRules, CreationFailureSpeaksTheServerOnlyForClientErrors) {
  EXPECT_EQ(creationFailure({409, "conflict", "A table is already open here.", ""}), "A table is already open here.");
  EXPECT_EQ(creationFailure({500, "internal", "boom", ""}), "The table could not be opened. Try again.");
  EXPECT_EQ(creationFailure({0, "network", "no route", ""}), "The table could not be opened. Try again.");
}

TEST(TableRules, GamesListRows) {
  EXPECT_EQ(catalogueRow({{"key", "race"}, {"name", "Race"}, {"min_seats", 1}, {"max_seats", 4}, {"summary", "Roll."}}),
            "Race, 1 to 4 players. Roll.");
  EXPECT_EQ(catalogueRow({{"key", "lone"}}), "lone, 1 player. ");
  games::TableSummary table;
  table.name = "Cards";
  table.status = "lobby";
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
  EXPECT_EQ(optionItems({}, false, false), (std::vector<OptionItem>{Sounds, Volume}));
}

TEST(TableRules, WhoMayBeRemoved) {
  games::View view;
  view.status = "active";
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
  EXPECT_FALSE(mayRemove(seat(false, false, "playing", "u-1"), view, "u-1"));
  EXPECT_FALSE(mayRemove(seat(false, true, "playing", std::nullopt), view, "u-1"));
  view.status = "lobby";
  EXPECT_TRUE(mayRemove(seat(false, true, "playing", std::nullopt), view, "u-1"));
}

TEST(SpeechBatch, ABurstBecomesOneAnnouncement) {
  SpeechBatch batch;
  EXPECT_TRUE(batch.say("Ana rolled 3."));
  EXPECT_FALSE(batch.say("Ana moved to 7."));
  EXPECT_FALSE(batch.say(""));
  EXPECT_FALSE(batch.say("Your turn."));
  EXPECT_EQ(batch.flush(true), "Ana rolled 3. Ana moved to 7. Your turn.");
  EXPECT_EQ(batch.flush(true), std::nullopt);
  EXPECT_TRUE(batch.say("Next."));  // a new burst starts the timer again
}

TEST(SpeechBatch, WhatCameWhileAwayIsReplayedOnceOnReturn) {
  SpeechBatch batch;
  batch.say("Ana rolled 3.");
  EXPECT_EQ(batch.flush(false), std::nullopt);
  batch.say("Your turn.");
  EXPECT_EQ(batch.flush(false), std::nullopt);
  EXPECT_EQ(batch.comeBack(), (std::vector<std::string>{"Ana rolled 3.", "Your turn."}));
  EXPECT_TRUE(batch.comeBack().empty());
}

}  // namespace
}  // namespace talvoro::ui
