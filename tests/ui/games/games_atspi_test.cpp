// A screen reader's view of a game table and the Games screen: the probe
// finds each list by its name over the accessibility bus and reads the
// selected row as the list's source speaks it.
#include "tests/support/atspi_probe.h"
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
  service.games->botDelay(10ms);
  service.games->playFor("u-host");
  auto const id = service.games->open("u-host", "race", {{"type", "hangout"}, {"hangout_id", "h1"}}, 0, false);
  auto* table = push(new GameTableView(stack, context, id, "Race"));
  table->inUseOverride = [] { return true; };
  ASSERT_TRUE(pumpUntil([&] { return table->barButton("table.join") != nullptr && !table->tableSession().busy(); }, 10s));
  table->barButton("table.join")->SetFocus();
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

}  // namespace
}  // namespace talvoro::ui::testing
