/*
 * Turns the game's layout and a view into places for zones and pieces. planZone starts from the
 * zone's own layout word and lets the matching layout entry overrule it field by field; tablePlan
 * does this for each zone and then lists the ids by area. boardPlan works on one zone's pieces and
 * has two ways: a grid from their coordinates, or a path folded back and forth when they do not
 * differ in height. Counts and coordinates from the host are clamped on the way, so the grids stay
 * within their caps.
 */
#include "games/planning.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace talvoro::games {

namespace {

// Held in 64 bits to match the counts of the folded grid, which are worked out before they are
// capped.
constexpr std::int64_t kMax = BoardPlan::kMaxCells;

Arrangement arrangementOfLayout(std::string const& layout) {
  if (layout == "stack") return Arrangement::Pile;
  if (layout == "grid") return Arrangement::Tiles;
  if (layout == "list") return Arrangement::List;
  if (layout == "board") return Arrangement::Board;
  return Arrangement::Spread;
}

// The zone's own plan, else the plan whose name ends in "*" with the longest
// prefix of the zone's id.
wire::GameZoneLayout const* entryFor(std::map<std::string, wire::GameZoneLayout> const& zones, std::string const& id) {
  // An exact name wins over every pattern, however long.
  if (auto const exact = zones.find(id); exact != zones.end()) return &exact->second;
  wire::GameZoneLayout const* best = nullptr;
  std::size_t bestLength = 0;
  for (auto const& [name, value] : zones) {  // ascending name order
    if (name.empty() || name.back() != '*') continue;
    auto const prefix = std::string_view(name).substr(0, name.size() - 1);
    if (id.compare(0, prefix.size(), prefix) != 0 || id.size() < prefix.size()) continue;
    // For "hand.1", "hand.*" beats "*". The test for no best yet lets "*" in, whose prefix has
    // length 0. Two different patterns of equal length cannot both match one id, so there are no
    // ties.
    if (!best || prefix.size() > bestLength) {
      best = &value;
      bestLength = prefix.size();
    }
  }
  return best;
}

BoardLayout boardLayoutOf(wire::GameBoardLayout const& board) {
  BoardLayout layout;
  using Limits = std::numeric_limits<std::int32_t>;
  // A fold of zero or less survives the clamp and makes boardPlan choose its own.
  if (board.fold)
    layout.fold = static_cast<std::int32_t>(std::clamp<std::int64_t>(*board.fold, Limits::min(), Limits::max()));
  if (board.outside) layout.outside = *board.outside;
  layout.valueCaption = board.caption == "value";
  if (board.links)
    for (auto const& [token, w] : *board.links)
      layout.links[token] = w == "ladder" ? LinkKind::Ladder : w == "snake" ? LinkKind::Snake : LinkKind::Other;
  return layout;
}

// A coordinate that can be used: non-finite ones count as 0.
double finite(double v) { return std::isfinite(v) ? v : 0.0; }

// The whole number of cells from `low` to `v`, from 0, within the grid.
std::int32_t cellOffset(double v, double low) {
  // With low 1.5 and v 4.2 the distance 2.7 becomes 2 cells. The difference of two finite numbers
  // can still be infinite, so the cap is applied before the cast, which would otherwise be
  // undefined.
  double const d = std::trunc(v - low);
  if (!(d > 0)) return 0;
  return d >= static_cast<double>(kMax - 1) ? static_cast<std::int32_t>(kMax - 1) : static_cast<std::int32_t>(d);
}

}  // namespace

ZonePlan planZone(Layout const& layout, Zone const& zone, bool mine) {
  ZonePlan plan;
  plan.area = mine ? ZoneArea::Mine : ZoneArea::Table;
  plan.arrange = arrangementOfLayout(zone.layout);
  auto const* entry = entryFor(layout.zones, zone.id);
  // No entry: the zone's layout word and `mine` decide alone.
  if (!entry) return plan;
  // A missing or unknown word matches none of the tests below and leaves the value set above;
  // arrange works the same way.
  auto const area = entry->area.value_or("");
  if (area == "table") plan.area = ZoneArea::Table;
  if (area == "mine") plan.area = ZoneArea::Mine;
  if (area == "side") plan.area = ZoneArea::Side;
  auto const arrange = entry->arrange.value_or("");
  if (arrange == "spread") plan.arrange = Arrangement::Spread;
  if (arrange == "pile") plan.arrange = Arrangement::Pile;
  if (arrange == "tiles") plan.arrange = Arrangement::Tiles;
  if (arrange == "list") plan.arrange = Arrangement::List;
  if (arrange == "board") plan.arrange = Arrangement::Board;
  auto const size = entry->size.value_or("");
  plan.size = size == "small" ? ZoneSize::Small : size == "large" ? ZoneSize::Large : ZoneSize::Normal;
  // A negative count becomes 0, which means none asked for, and 100 becomes 64.
  if (entry->columns)
    plan.columns = static_cast<std::int32_t>(std::clamp<std::int64_t>(*entry->columns, 0, ZonePlan::kMaxColumns));
  if (entry->board) plan.board = boardLayoutOf(*entry->board);
  return plan;
}

TablePlan tablePlan(View const& view, Layout const& layout, std::map<std::string, bool> const& mine) {
  TablePlan plan;
  for (auto const& zone : view.zones) {
    auto const it = mine.find(zone.id);
    plan.zones[zone.id] = planZone(layout, zone, it != mine.end() && it->second);
  }
  std::vector<std::string> table;
  std::vector<std::string> own;
  for (auto const& zone : view.zones) {
    // Both lists keep the view's order of zones; only the grouping by area changes it.
    switch (plan.zones[zone.id].area) {
      case ZoneArea::Table: table.push_back(zone.id); break;
      case ZoneArea::Mine: own.push_back(zone.id); break;
      case ZoneArea::Side: plan.side.push_back(zone.id); break;
    }
  }
  // Names the zone where the user's own part of `main` begins, and stays empty when there is no
  // table part before it. This must be tested before `table` is moved away below.
  if (!table.empty() && !own.empty()) plan.firstMine = own.front();
  plan.main = std::move(table);
  plan.main.insert(plan.main.end(), own.begin(), own.end());
  return plan;
}

Tone toneOf(Layout const& layout, Piece const& piece) {
  if (piece.token.empty()) return Tone::None;
  auto const it = layout.tones.find(piece.token);
  return it == layout.tones.end() ? Tone::None : it->second;
}

// Outside pieces are set apart first, so they affect neither the bounds nor the path and get no
// cell.
BoardPlan boardPlan(Zone const& zone, BoardLayout const* board) {
  BoardPlan plan;
  std::set<std::string> outside;
  if (board) outside.insert(board->outside.begin(), board->outside.end());
  std::vector<Piece const*> pieces;
  for (auto const& piece : zone.pieces) {
    if (outside.count(piece.id) != 0) {
      plan.outside.push_back(piece.id);
    } else {
      pieces.push_back(&piece);
    }
  }
  // A piece without a point counts as lying at 0, 0.
  auto const pointOf = [](Piece const* piece) {
    return piece->at ? Point{finite(piece->at->x), finite(piece->at->y)} : Point{};
  };
  std::set<double> ys;
  for (auto const* piece : pieces) ys.insert(pointOf(piece).y);
  // Two different heights are enough for a real grid; with fewer, the pieces form one line and are
  // folded below.
  if (ys.size() >= 2) {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    // The first piece seeds the bounds; starting from 0 would stretch the grid to a point where no
    // piece may lie.
    bool first = true;
    for (auto const* piece : pieces) {
      auto const p = pointOf(piece);
      minX = first ? p.x : std::min(minX, p.x);
      maxX = first ? p.x : std::max(maxX, p.x);
      minY = first ? p.y : std::min(minY, p.y);
      maxY = first ? p.y : std::max(maxY, p.y);
      first = false;
    }
    // Points from x 2 to x 5 span an offset of 3 and so 4 columns. Row 1 holds the smallest y, and
    // pieces that round to the same cell share it.
    plan.columns = cellOffset(maxX, minX) + 1;
    plan.rows = cellOffset(maxY, minY) + 1;
    for (auto const* piece : pieces) {
      auto const p = pointOf(piece);
      plan.cells[piece->id] = {cellOffset(p.y, minY) + 1, cellOffset(p.x, minX) + 1};
    }
  } else {
    // Sorting by x needs a point on every piece; if one lacks it, the view's order is the path.
    // Pieces with equal x keep their order.
    bool const allAt = !pieces.empty() && std::all_of(pieces.begin(), pieces.end(), [](Piece const* p) { return p->at.has_value(); });
    auto path = pieces;
    if (allAt)
      std::stable_sort(path.begin(), path.end(), [&](Piece const* a, Piece const* b) { return pointOf(a).x < pointOf(b).x; });
    auto const n = static_cast<std::int64_t>(path.size());
    std::int64_t f = 0;
    if (board && board->fold > 0) {
      f = board->fold;
    } else {
      // The smallest square that holds the path: 10 pieces give a fold of 4.
      f = static_cast<std::int64_t>(std::ceil(std::sqrt(static_cast<double>(n))));
      while (f * f < n) ++f;  // the square root's rounding
    }
    // Also covers an empty path, whose fold of 0 would divide by zero below. A fold of 1 is a
    // single column.
    if (f < 2) f = 1;
    std::int64_t const columns = std::max<std::int64_t>(1, std::min(f, n));
    std::int64_t const rows = std::max<std::int64_t>(1, (n + f - 1) / f);
    plan.columns = static_cast<std::int32_t>(std::min(columns, kMax));
    plan.rows = static_cast<std::int32_t>(std::min(rows, kMax));
    for (std::int64_t i = 0; i < n; ++i) {
      // The path starts at the bottom left and turns at each end. With 25 pieces and a fold of 10
      // there are 3 rows: index 9 sits in row 3, column 10, index 10 right above it in row 2,
      // column 10, and index 12 in row 2, column 8.
      std::int64_t const line = i / f;
      std::int64_t const position = i % f;
      std::int64_t const row = rows - line;
      std::int64_t const column = line % 2 == 0 ? position + 1 : f - position;
      // Within the capped grid: beyond it a piece sits on the nearest edge cell.
      plan.cells[path[i]->id] = {static_cast<std::int32_t>(std::clamp<std::int64_t>(row, 1, plan.rows)),
                                 static_cast<std::int32_t>(std::clamp<std::int64_t>(column, 1, plan.columns))};
    }
  }
  for (auto const* piece : pieces) {
    // Checked once all cells are set, since a link may point to a later piece. A target that is
    // outside or unknown has no cell, and the link is dropped.
    if (piece->to.empty() || plan.cells.count(piece->to) == 0) continue;
    auto kind = LinkKind::Other;
    if (board && !piece->token.empty())
      if (auto const it = board->links.find(piece->token); it != board->links.end()) kind = it->second;
    plan.links.push_back({piece->id, piece->to, kind});
  }
  return plan;
}

// Each slot is up to 3 columns wide. With 7 columns, two fit in a row, at columns 1 and 4, and the
// third slot starts row 1; rows count from 0, columns from 1.
std::vector<BesideSlot> besideBoard(std::size_t count, int columns) {
  // Keeps the span, and with it the divisions below, away from zero.
  columns = std::max(columns, 1);
  int const span = std::min(columns, 3);
  int const perRow = std::max(columns / span, 1);
  std::vector<BesideSlot> slots;
  slots.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto const at = static_cast<std::int64_t>(i);
    slots.push_back({static_cast<std::int32_t>(std::min<std::int64_t>(at / perRow, INT32_MAX)),
                     static_cast<std::int32_t>((at % perRow) * span + 1), span});
  }
  return slots;
}

}  // namespace talvoro::games
