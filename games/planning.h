// Where a table's zones go and how their pieces are laid out: the plan of
// each zone from the game's layout, the listing order of a whole view, the
// grid of a board zone with its links, the places beside a board, and the
// tone of a piece. Pure functions, recomputed on every render.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "games/records.h"

namespace talvoro::games {

enum class ZoneArea : std::int32_t { Table = 0, Mine = 1, Side = 2 };
enum class Arrangement : std::int32_t { Spread = 0, Pile = 1, Tiles = 2, List = 3, Board = 4 };
enum class ZoneSize : std::int32_t { Small = 0, Normal = 1, Large = 2 };
enum class LinkKind : std::int32_t { Ladder = 0, Snake = 1, Other = 2 };

struct BoardLayout {
  std::int32_t fold = 0;
  std::vector<std::string> outside;
  bool valueCaption = false;
  std::map<std::string, LinkKind> links;  // by piece token
};

struct ZonePlan {
  // The most columns a layout may ask for; more could never be drawn wide
  // enough to read, and the host's count must not overflow the grid's sums.
  static constexpr std::int32_t kMaxColumns = 64;

  ZoneArea area = ZoneArea::Table;
  Arrangement arrange = Arrangement::Spread;
  ZoneSize size = ZoneSize::Normal;
  std::int32_t columns = 0;  // 0: none asked for; else 1 to kMaxColumns
  std::optional<BoardLayout> board;
};

struct BoardPlan {
  struct Link {
    std::string from;
    std::string to;
    LinkKind kind = LinkKind::Other;
  };
  // The largest grid planned, in cells each way; a board that asks for more
  // is drawn at this size with its outer pieces on the edge.
  static constexpr std::int32_t kMaxCells = 256;

  std::int32_t columns = 1;
  std::int32_t rows = 1;
  std::map<std::string, std::pair<std::int32_t, std::int32_t>> cells;  // id -> (row, column), from 1
  std::vector<std::string> outside;
  std::vector<Link> links;
};

struct TablePlan {
  std::map<std::string, ZonePlan> zones;
  std::vector<std::string> main;
  std::vector<std::string> side;
  std::string firstMine;
};

struct BesideSlot {
  std::int32_t row = 0;
  std::int32_t column = 1;
  std::int32_t span = 1;
};

ZonePlan planZone(Layout const& layout, Zone const& zone, bool mine);
TablePlan tablePlan(View const& view, Layout const& layout, std::map<std::string, bool> const& mine);
Tone toneOf(Layout const& layout, Piece const& piece);
BoardPlan boardPlan(Zone const& zone, BoardLayout const* board);
std::vector<BesideSlot> besideBoard(std::size_t count, int columns);

}  // namespace talvoro::games
