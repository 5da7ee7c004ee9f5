// A screen reader's view of a game table and the Games screen: the probe
// finds each list by its name over the accessibility bus and reads the
// selected row as the list's source speaks it.
#include <algorithm>

#include "tests/support/atspi_probe.h"
#include "tests/support/keyboard_focus.h"
#include "tests/support/view_fixture.h"
#include "ui/games/game_table_view.h"
#include "ui/games/games_view.h"

namespace talvoro::ui::testing {
namespace {

using namespace std::chrono_literals;

class GamesAtspiTest : public talvoro::testing::ViewTest {
 protected:
  GamesAtspiTest() { signIn(); }
  void probe(std::string const& name, std::size_t rows, std::string const& line) {
    auto const result = talvoro::testing::runProbe({name, std::to_string(rows), line}, [&] { settle(10ms); });
    EXPECT_EQ(result.status, 0) << name << ": " << result.output;
  }
  // Another person's table, played for them by the service `botDelay` after
  // each move, with the focus on its "Take a seat" button (the keyboard
  // taken first where the test presses keys); null if the button never came.
  GameTableView* atTheSeatButton(std::string const& game, std::string const& title,
                                 std::chrono::milliseconds botDelay, bool keyboard) {
    service.games->botDelay(botDelay);
    service.games->playFor("u-host");
    tableId = service.games->open("u-host", game, {{"type", "hangout"}, {"hangout_id", "h1"}}, 0, false);
    auto* table = push(new GameTableView(stack, context, tableId, title));
    table->inUseOverride = [] { return true; };
    if (!pumpUntil([&] { return table->barButton("table.join") != nullptr && !table->tableSession().busy(); }, 10s))
      return nullptr;
    if (keyboard) talvoro::testing::takeKeyboard(frame);
    table->barButton("table.join")->SetFocus();
    return table;
  }
  std::string tableId;  // the table atTheSeatButton opened
};

TEST_F(GamesAtspiTest, TheTableAndTheGamesListsReadTheirSelectedRows) {
  auto const id = service.games->open(userId, "race", {{"type", "solo"}}, 1, true);
  auto* games = push(new GamesView(stack, context));
  ASSERT_TRUE(pumpUntil([&] { return games->lists.at("mine")->window()->IsShown() && games->lists.at("games")->selectedRow(); }));
  ASSERT_EQ(games->lists.at("mine")->selectedId(), id);
  probe("Your games", 1, "Ladder Race, solo");
  ASSERT_EQ(games->lists.at("games")->selectedId(), "race");
  probe("Games", 3, "Ladder Race, 2 to 6 players. Roll the die and race along the path; ladders lift, snakes drop.");

  auto* table = push(new GameTableView(stack, context, id, "Race"));
  ASSERT_TRUE(pumpUntil([&] { return table->zoneWindow("tokens") != nullptr; }));
  settle(100ms);
  auto const& view = table->tableSession().snapshot().view;
  ASSERT_EQ(view.seats.size(), 2u);
  probe("Players", 2, view.seats[0].label);
  probe("Table", 1, "Last roll: " + view.info[0].value);
  auto const* tokens = table->zoneRowsOf("tokens");
  ASSERT_NE(tokens, nullptr);
  probe("Tokens", tokens->size(), tokens->front().text);
}

TEST_F(GamesAtspiTest, AfterTheRollTheScreenReaderIsOnTheUsersOwnToken) {
  // Another person's table, played for them by the service: the user takes
  // the second seat, so the first token listed is not theirs.
  auto* table = atTheSeatButton("race", "Race", 10ms, false);
  ASSERT_NE(table, nullptr);
  settle(20ms);
  table->press("table.join");
  ASSERT_TRUE(pumpUntil([&] { return table->barButton("roll") != nullptr && !table->tableSession().busy(); }, 10s));
  table->press("roll");
  auto const& view = table->tableSession().snapshot().view;
  ASSERT_TRUE(pumpUntil([&] { return view.prompt.key == "move" && !table->tableSession().busy(); }, 10s));
  settle(100ms);
  auto const* tokens = table->zoneRowsOf("tokens");
  ASSERT_NE(tokens, nullptr);
  ASSERT_EQ(tokens->size(), 2u);
  probe("Tokens", 2, (*tokens)[1].text);
}

// Taking the second seat starts the game on the other player's turn: the
// focus leaves the vanished "Take a seat" button for the user's own hand,
// never passing through the other player's, which is listed first.
TEST_F(GamesAtspiTest, TakingASeatLandsOnYourOwnHand) {
  auto* table = atTheSeatButton("cards", "Cards", 3000ms, true);
  ASSERT_NE(table, nullptr);
  settle(50ms);
  auto const& snapshot = table->tableSession().snapshot();
  auto const heard = talvoro::testing::hearEvents([&] { table->press("table.join"); }, [&] { settle(10ms); }, 1000ms);
  ASSERT_EQ(heard.status, 0) << heard.output;
  ASSERT_EQ(snapshot.view.prompt.key, "waiting") << "the other player moved before the focus was heard";
  std::string other;
  for (auto const& zone : snapshot.view.zones)
    if (zone.id == "hand-1") other = zone.label;
  ASSERT_FALSE(other.empty());
  // The new lists place their cursors on row 0 too; a screen reader says
  // that only of the list that has the focus.
  EXPECT_EQ(heard.count({"state-changed:focused", other}), 0u) << heard.output;
  auto const focused = std::find_if(heard.lines.begin(), heard.lines.end(), [](std::string const& line) {
    return line.rfind("object:state-changed:focused", 0) == 0;
  });
  ASSERT_NE(focused, heard.lines.end()) << heard.output;
  EXPECT_NE(focused->find("Your hand"), std::string::npos) << heard.output;
  EXPECT_EQ(wxWindow::FindFocus(), table->zoneWindow("hand"));
}

// The user's own move, the other player's answer and the user's next turn
// each render every list of the table: the other player's hand, which the
// user is not in, says nothing but the card it lost, so a screen reader
// never reads "Card" from it before the user's own card.
TEST_F(GamesAtspiTest, AfterYourOwnMoveOnlyYourHandIsReadOut) {
  auto* table = atTheSeatButton("cards", "Cards", 300ms, true);
  ASSERT_NE(table, nullptr);
  settle(20ms);
  table->press("table.join");
  auto const& snapshot = table->tableSession().snapshot();
  auto const yourTurn = [&] { return snapshot.view.prompt.key == "turn" && !table->tableSession().busy(); };
  ASSERT_TRUE(pumpUntil(yourTurn, 10s));
  settle(200ms);
  auto* hand = table->zoneWindow("hand");
  ASSERT_EQ(wxWindow::FindFocus(), hand);
  std::string other;
  for (auto const& zone : snapshot.view.zones)
    if (zone.id == "hand-1") other = zone.label;
  ASSERT_FALSE(other.empty());
  auto const key = [hand](int code) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = code;
    event.SetEventObject(hand);
    hand->GetEventHandler()->ProcessEvent(event);
  };
  // A card that can be played without naming a suit, else one drawn.
  std::optional<std::size_t> playable;
  for (auto const& zone : snapshot.view.zones) {
    if (zone.id != "hand") continue;
    for (std::size_t i = 0; i < zone.pieces.size() && !playable; ++i)
      if (!zone.pieces[i].moves.empty() && zone.pieces[i].label.rfind("queen", 0) != 0) playable = i;
  }
  if (playable) {
    for (int i = 0; i < 10; ++i) key(WXK_LEFT);
    for (std::size_t i = 0; i < *playable; ++i) key(WXK_RIGHT);
  }
  settle(50ms);
  std::int64_t const seq = service.games->seqOf(tableId);
  auto const heard = talvoro::testing::hearEvents(
      [&] {
        if (playable) {
          key(WXK_SPACE);
        } else {
          table->press("draw");
        }
      },
      [&] { settle(10ms); }, 4000ms);
  ASSERT_EQ(heard.status, 0) << heard.output;
  ASSERT_GE(service.games->seqOf(tableId), seq + 2) << "the other player has not answered";
  for (std::string kind : {"model-changed", "selection-changed", "active-descendant-changed", "state-changed:focused"})
    EXPECT_EQ(heard.count({kind, other}), 0u) << kind << "\n" << heard.output;
  EXPECT_EQ(wxWindow::FindFocus(), table->zoneWindow("hand"));
}

}  // namespace
}  // namespace talvoro::ui::testing
