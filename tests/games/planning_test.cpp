/*
 * Checks how a table is planned: where a zone goes, how it is arranged, which cell a board piece
 * lands in, and in what order zones are listed. Zone settings start as JSON and go through
 * parseLayout, so reading and planning are tested together, while the board tests hand boardPlan a
 * zone and an optional layout directly. Cells are pairs of row and column, both counted from 1;
 * the slots of besideBoard count rows from 0 and columns from 1. Extreme numbers recur because a
 * plan has to stay within fixed bounds whatever a host sends.
 */
#include "games/planning.h"

#include <gtest/gtest.h>

#include <limits>

namespace talvoro::games {
namespace {

using nlohmann::json;
using Cell = std::pair<std::int32_t, std::int32_t>;

// The members are filled by position, so reordering them in Zone would silently shift these
// values.
Zone zoneOf(std::string id, std::string layout = {}) { return Zone{std::move(id), "", std::move(layout), {}}; }

// "to" holds the id of the piece a link leads to; "token" is looked up in the layout for the kind
// of link or for a tone.
Piece at(std::string id, std::optional<Point> point = std::nullopt, std::string to = {}, std::string token = {}) {
  Piece piece;
  piece.id = std::move(id);
  piece.at = point;
  piece.to = std::move(to);
  piece.token = std::move(token);
  return piece;
}

// The pieces p1, p2 and so on have no point, which makes boardPlan lay them out as a path in zone
// order.
Zone path(int count) {
  Zone zone = zoneOf("path", "board");
  for (int i = 1; i <= count; ++i) zone.pieces.push_back(at("p" + std::to_string(i)));
  return zone;
}

TEST(TablePlanning, ZoneEntriesAndPatterns) {
  // An exact id beats a pattern, and a longer pattern beats "*". Entries are not merged:
  // "hand-north" also matches "hand*" but keeps the normal size, not "small". The JSON library
  // sorts an object's keys, so the order written here has no influence.
  auto const layout = parseLayout({{"zones",
                                    {{"*", {{"area", "side"}}},
                                     {"hand*", {{"arrange", "list"}, {"size", "small"}}},
                                     {"hand-north", {{"arrange", "tiles"}, {"columns", 4}}},
                                     {"pile", "not an entry"},
                                     {"pi*", {{"area", "middle"}, {"size", "medium"}, {"columns", 3.5}}},
                                     {"board", {{"board", json::object()}}}}}});
  struct Case {
    std::string id, word;
    bool mine;
    ZoneArea area;
    Arrangement arrange;
    ZoneSize size;
    int columns;
  };
  // The word is the zone's own layout and decides the arrangement when the entry names none:
  // "stack" gives Pile. A zone that is mine goes to Mine even if its entry asks for "middle".
  Case const cases[] = {
      {"hand-north", "", false, ZoneArea::Table, Arrangement::Tiles, ZoneSize::Normal, 4},
      {"hand-south", "", true, ZoneArea::Mine, Arrangement::List, ZoneSize::Small, 0},
      {"deck", "stack", false, ZoneArea::Side, Arrangement::Pile, ZoneSize::Normal, 0},
      // The string entry is passed over for "pi*", whose 3.5 columns are 3 by the API's rule for integers.
      {"pile", "grid", true, ZoneArea::Mine, Arrangement::Tiles, ZoneSize::Normal, 3},
  };
  for (auto const& c : cases) {
    auto const plan = planZone(layout, zoneOf(c.id, c.word), c.mine);
    EXPECT_EQ(plan.area, c.area) << c.id;
    EXPECT_EQ(plan.arrange, c.arrange) << c.id;
    EXPECT_EQ(plan.size, c.size) << c.id;
    EXPECT_EQ(plan.columns, c.columns) << c.id;
  }
  // Without any entry the area still follows from ownership and the arrangement from the zone's
  // word, but there are no board settings.
  auto const none = planZone(Layout{}, zoneOf("x", "board"), true);
  EXPECT_EQ(none.area, ZoneArea::Mine);
  EXPECT_EQ(none.arrange, Arrangement::Board);
  EXPECT_FALSE(none.board);
  // An empty "board" object does count as settings, all at their defaults, where a fold of 0 means
  // none asked for.
  auto const board = planZone(layout, zoneOf("board"), false).board;
  ASSERT_TRUE(board);
  EXPECT_EQ(board->fold, 0);
  EXPECT_TRUE(board->outside.empty() && board->links.empty() && !board->valueCaption);
}

// A host's column count, whatever its size or sign, ends within the grid:
// none asked for, or 1 to the most a zone may have.
TEST(TablePlanning, HostColumnCountsAreKeptWithinTheGrid) {
  using I32 = std::numeric_limits<std::int32_t>;
  struct Case {
    json columns;
    std::int32_t planned;
  };
  // The values of 2^40 check that nothing is narrowed before it is compared: its low 32 bits are
  // all zero, so a plain cut would read it as "none asked for" instead of the maximum.
  Case const cases[] = {
      {I32::max(), ZonePlan::kMaxColumns},
      {I32::max() - 1, ZonePlan::kMaxColumns},
      {std::int64_t(1) << 40, ZonePlan::kMaxColumns},
      {ZonePlan::kMaxColumns + 1, ZonePlan::kMaxColumns},
      {ZonePlan::kMaxColumns, ZonePlan::kMaxColumns},
      {13, 13},
      {0, 0},
      {-1, 0},
      {I32::min(), 0},
      {-(std::int64_t(1) << 40), 0},
  };
  for (auto const& c : cases) {
    auto const layout = parseLayout({{"zones", {{"grid", {{"arrange", "tiles"}, {"columns", c.columns}}}}}});
    EXPECT_EQ(planZone(layout, zoneOf("grid"), false).columns, c.planned) << c.columns;
  }
}

TEST(TablePlanning, PathBoards) {
  auto const seven = boardPlan(path(7), nullptr);
  EXPECT_EQ(seven.columns, 3);
  EXPECT_EQ(seven.rows, 3);
  // The path starts in the last row at column 1 and turns at each end: right along row 3, left
  // along row 2, then on to row 1. Seven pieces take 3 columns, the square root rounded up, and so
  // 3 rows.
  std::vector<Cell> const cells = {{3, 1}, {3, 2}, {3, 3}, {2, 3}, {2, 2}, {2, 1}, {1, 1}};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(seven.cells.at("p" + std::to_string(i + 1)), cells[i]) << i;

  auto const hundred = boardPlan(path(100), nullptr);
  EXPECT_EQ(hundred.columns, 10);
  EXPECT_EQ(hundred.rows, 10);
  EXPECT_EQ(hundred.cells.at("p1"), Cell(10, 1));
  // The eleventh piece opens the second stretch, which runs back from column 10. The tenth stretch
  // also runs back, so p100 ends at column 1.
  EXPECT_EQ(hundred.cells.at("p11"), Cell(9, 10));
  EXPECT_EQ(hundred.cells.at("p100"), Cell(1, 1));

  // A fold larger than the number of pieces shrinks to it: 5 with 3 pieces gives 3 columns and 1
  // row. With 12 pieces and no fold, the root of 12 rounds up to 4 columns, hence 3 rows.
  struct Fold {
    int fold, pieces, columns, rows;
  };
  // A fold that is not positive is none asked for: the square root's.
  for (auto const& f : {Fold{5, 12, 5, 3}, Fold{5, 3, 3, 1}, Fold{std::numeric_limits<std::int32_t>::max(), 4, 4, 1},
                        Fold{-5, 12, 4, 3}, Fold{std::numeric_limits<std::int32_t>::min(), 12, 4, 3}}) {
    BoardLayout layout;
    layout.fold = f.fold;
    auto const plan = boardPlan(path(f.pieces), &layout);
    EXPECT_EQ(plan.columns, f.columns) << f.fold;
    EXPECT_EQ(plan.rows, f.rows) << f.fold;
  }
  // An empty board is still one cell by one, so the grid has a size even with nothing in it.
  auto const empty = boardPlan(zoneOf("b"), nullptr);
  EXPECT_EQ(empty.columns, 1);
  EXPECT_EQ(empty.rows, 1);
  EXPECT_TRUE(empty.cells.empty());

  // One y for all: a path sorted by x; one piece without a point keeps zone order.
  Zone sorted = zoneOf("b");
  // Three pieces make 2 columns and 2 rows, so the path starts at row 2, column 1. Sorted by x
  // that cell goes to "a"; in zone order it goes to "c".
  sorted.pieces = {at("c", Point{3, 0}), at("a", Point{1, 0}), at("b", Point{2, 0})};
  EXPECT_EQ(boardPlan(sorted, nullptr).cells.at("a"), Cell(2, 1));
  sorted.pieces[0].at.reset();
  EXPECT_EQ(boardPlan(sorted, nullptr).cells.at("c"), Cell(2, 1));
}

TEST(TablePlanning, PositionedBoardsLinksAndLimits) {
  Zone zone = zoneOf("b");
  // With "out" left aside, x runs from 0 to 2 and y from 0 to 3, giving 3 columns and 4 rows;
  // counting its point at 9, 9 would stretch the grid. "a" and "d" share a point on purpose.
  zone.pieces = {at("a", Point{0, 0}), at("b", Point{2, 0}, "a", "up"), at("c", Point{1, 3}, "gone", "up"),
                 at("d", Point{0, 0}, "a", "odd"), at("out", Point{9, 9})};
  BoardLayout layout;
  layout.outside = {"out"};
  layout.links = {{"up", LinkKind::Ladder}};
  auto const plan = boardPlan(zone, &layout);
  EXPECT_EQ(plan.columns, 3);
  EXPECT_EQ(plan.rows, 4);
  EXPECT_EQ(plan.cells.at("a"), Cell(1, 1));
  EXPECT_EQ(plan.cells.at("b"), Cell(1, 3));
  EXPECT_EQ(plan.cells.at("c"), Cell(4, 2));
  EXPECT_EQ(plan.outside, std::vector<std::string>{"out"});
  // The link of "c" is dropped because no piece is called "gone". The one from "d" stays, as
  // Other, since the layout has no kind for "odd".
  ASSERT_EQ(plan.links.size(), 2u);
  EXPECT_EQ(plan.links[0].kind, LinkKind::Ladder);
  EXPECT_EQ(plan.links[1].from, "d");
  EXPECT_EQ(plan.links[1].kind, LinkKind::Other);

  // Points at the ends of the number line and beyond: a capped grid, nothing undefined.
  double const big = std::numeric_limits<double>::max();
  Zone wide = zoneOf("w");
  // The distance between these points overflows a double to infinity, and converting such a value
  // to an integer is undefined in C++, so it has to be bounded first.
  wide.pieces = {at("a", Point{-big, -big}), at("b", Point{big, big}),
                 at("c", Point{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})};
  auto const capped = boardPlan(wide, nullptr);
  EXPECT_EQ(capped.columns, BoardPlan::kMaxCells);
  EXPECT_EQ(capped.rows, BoardPlan::kMaxCells);
  EXPECT_EQ(capped.cells.at("b"), Cell(256, 256));
  // The root of 100,000 would ask for 317 columns, and there are more pieces than the 65,536 cells
  // of a 256 by 256 grid. The check is therefore that the cells given lie inside the grid, not
  // that they differ.
  auto const many = boardPlan(path(100000), nullptr);
  EXPECT_LE(many.columns, 256);
  EXPECT_LE(many.rows, 256);
  for (auto const& [id, cell] : many.cells) {
    ASSERT_GE(cell.first, 1);
    ASSERT_LE(cell.first, many.rows);
    ASSERT_GE(cell.second, 1);
    ASSERT_LE(cell.second, many.columns);
  }
}

TEST(TablePlanning, ListingOrderTonesAndBesideSlots) {
  View view;
  view.zones = {zoneOf("mine"), zoneOf("t1"), zoneOf("s"), zoneOf("t2")};
  auto const layout = parseLayout({{"zones", {{"s", {{"area", "side"}}}}}, {"tones", {{"gem", "good"}}}});
  auto const plan = tablePlan(view, layout, {{"mine", true}});
  // Shared zones keep the view's order and one's own come after them, although "mine" is first in
  // the view. firstMine marks where they begin, and is empty when nothing stands before them.
  EXPECT_EQ(plan.main, (std::vector<std::string>{"t1", "t2", "mine"}));
  EXPECT_EQ(plan.side, std::vector<std::string>{"s"});
  EXPECT_EQ(plan.firstMine, "mine");
  View own;
  own.zones = {zoneOf("mine")};
  EXPECT_EQ(tablePlan(own, layout, {{"mine", true}}).firstMine, "");

  EXPECT_EQ(toneOf(layout, at("x", std::nullopt, "", "gem")), Tone::Good);
  EXPECT_EQ(toneOf(layout, at("x", std::nullopt, "", "")), Tone::None);
  EXPECT_EQ(toneOf(layout, at("x", std::nullopt, "", "rock")), Tone::None);

  EXPECT_TRUE(besideBoard(0, 8).empty());
  // Slots three columns wide fit twice into 8 columns, at 1 and 4, leaving two columns over; the
  // third slot starts a new row.
  auto const slots = besideBoard(4, 8);
  std::vector<std::pair<int, int>> places;
  for (auto const& slot : slots) {
    places.emplace_back(slot.row, slot.column);
    EXPECT_EQ(slot.span, 3);
  }
  EXPECT_EQ(places, (std::vector<std::pair<int, int>>{{0, 1}, {0, 4}, {1, 1}, {1, 4}}));
  for (int columns : {0, -5}) {
    auto const narrow = besideBoard(2, columns);  // under one column counts as one
    // With a single column the span shrinks from 3 to 1 and each slot gets its own row.
    ASSERT_EQ(narrow.size(), 2u);
    EXPECT_EQ(narrow[1].row, 1);
    EXPECT_EQ(narrow[1].span, 1);
  }
}

}  // namespace
}  // namespace talvoro::games
