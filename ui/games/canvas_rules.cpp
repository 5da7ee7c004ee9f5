/*
 * Works out where things go on a table canvas and which colours they take, without drawing
 * anything. A zone passes through layoutZone, which takes its margins, then hands the pieces to
 * the grid, board or flow layout; grid and flow ask pieceSize, which in turn depends on lookOf and
 * baseSize. Each layout call refills the caller's CanvasLayout with slots that carry the index of
 * their piece or item. The rest is pure geometry for pips, suits, snakes, ladders and arrows,
 * given in a fixed box or scaled by a unit.
 */
#include "ui/games/canvas_rules.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace talvoro::ui {

namespace {

// Pairs one colour of a Theme with its four values. The accessor returns a reference into
// whichever Theme it is given, so the shared table can fill a fresh one. The order of the values
// must match the column that makeTheme computes.
struct ThemeEntry {
  Rgb& (*field)(Theme&);
  std::array<Rgb, 4> values;  // light, dark, contrast light, contrast dark
};

// Every colour in its four modes.
std::vector<ThemeEntry> const& themeEntries() {
  // Built on the first call and then shared. A colour without a row here would keep whatever a
  // newly made Theme holds, in all four modes.
  static std::vector<ThemeEntry> const entries = {
    {[](Theme& t) -> Rgb& { return t.feltEdge; }, {Rgb{28,96,60}, Rgb{19,61,40}, Rgb{11,58,32}, Rgb{6,36,20}}},
    {[](Theme& t) -> Rgb& { return t.felt; }, {Rgb{36,111,71}, Rgb{26,77,51}, Rgb{11,58,32}, Rgb{6,36,20}}},
    {[](Theme& t) -> Rgb& { return t.feltText; }, {Rgb{244,251,246}, Rgb{232,245,236}, Rgb{255,255,255}, Rgb{255,255,255}}},
    {[](Theme& t) -> Rgb& { return t.feltMuted; }, {Rgb{211,234,219}, Rgb{185,217,196}, Rgb{255,255,255}, Rgb{255,255,255}}},
    {[](Theme& t) -> Rgb& { return t.boardSurface; }, {Rgb{233,217,180}, Rgb{38,32,21}, Rgb{255,255,255}, Rgb{0,0,0}}},
    {[](Theme& t) -> Rgb& { return t.boardText; }, {Rgb{59,42,16}, Rgb{242,230,201}, Rgb{0,0,0}, Rgb{255,255,255}}},
    {[](Theme& t) -> Rgb& { return t.squareLight; }, {Rgb{251,244,226}, Rgb{58,49,34}, Rgb{255,255,255}, Rgb{0,0,0}}},
    {[](Theme& t) -> Rgb& { return t.squareDark; }, {Rgb{239,223,184}, Rgb{48,40,25}, Rgb{240,240,240}, Rgb{20,20,20}}},
    {[](Theme& t) -> Rgb& { return t.squareInk; }, {Rgb{74,53,18}, Rgb{242,230,201}, Rgb{0,0,0}, Rgb{255,255,255}}},
    {[](Theme& t) -> Rgb& { return t.waterEdge; }, {Rgb{42,95,138}, Rgb{13,38,56}, Rgb{10,42,68}, Rgb{3,21,37}}},
    {[](Theme& t) -> Rgb& { return t.water; }, {Rgb{51,112,159}, Rgb{18,49,73}, Rgb{10,42,68}, Rgb{3,21,37}}},
    {[](Theme& t) -> Rgb& { return t.waterText; }, {Rgb{240,248,255}, Rgb{224,242,254}, Rgb{255,255,255}, Rgb{255,255,255}}},
    {[](Theme& t) -> Rgb& { return t.poolLight; }, {Rgb{220,240,251}, Rgb{27,61,88}, Rgb{255,255,255}, Rgb{0,0,0}}},
    {[](Theme& t) -> Rgb& { return t.poolDark; }, {Rgb{200,230,246}, Rgb{23,52,76}, Rgb{238,246,252}, Rgb{10,26,40}}},
    {[](Theme& t) -> Rgb& { return t.poolInk; }, {Rgb{12,45,72}, Rgb{224,242,254}, Rgb{0,0,0}, Rgb{255,255,255}}},
    {[](Theme& t) -> Rgb& { return t.cardFace; }, {Rgb{255,255,255}, Rgb{235,231,223}, Rgb{255,255,255}, Rgb{255,255,255}}},
    {[](Theme& t) -> Rgb& { return t.cardEdge; }, {Rgb{214,211,209}, Rgb{168,162,158}, Rgb{0,0,0}, Rgb{0,0,0}}},
    {[](Theme& t) -> Rgb& { return t.cardInk; }, {Rgb{28,25,23}, Rgb{28,25,23}, Rgb{0,0,0}, Rgb{0,0,0}}},
    {[](Theme& t) -> Rgb& { return t.cardMuted; }, {Rgb{87,83,78}, Rgb{87,83,78}, Rgb{26,26,26}, Rgb{26,26,26}}},
    {[](Theme& t) -> Rgb& { return t.cardRed; }, {Rgb{179,18,31}, Rgb{179,18,31}, Rgb{168,16,28}, Rgb{168,16,28}}},
    {[](Theme& t) -> Rgb& { return t.cardBack; }, {Rgb{59,39,176}, Rgb{59,39,176}, Rgb{59,39,176}, Rgb{59,39,176}}},
    {[](Theme& t) -> Rgb& { return t.cardBackLine; }, {Rgb{109,92,224}, Rgb{109,92,224}, Rgb{109,92,224}, Rgb{109,92,224}}},
    {[](Theme& t) -> Rgb& { return t.glyphFace; }, {Rgb{243,226,191}, Rgb{243,226,191}, Rgb{255,255,255}, Rgb{255,255,255}}},
    {[](Theme& t) -> Rgb& { return t.glyphInk; }, {Rgb{43,29,8}, Rgb{43,29,8}, Rgb{0,0,0}, Rgb{0,0,0}}},
    {[](Theme& t) -> Rgb& { return t.toneFill[0]; }, {Rgb{220,252,231}, Rgb{20,83,45}, Rgb{220,252,231}, Rgb{20,83,45}}},
    {[](Theme& t) -> Rgb& { return t.toneFill[1]; }, {Rgb{254,226,226}, Rgb{127,29,29}, Rgb{254,226,226}, Rgb{127,29,29}}},
    {[](Theme& t) -> Rgb& { return t.toneFill[2]; }, {Rgb{254,243,199}, Rgb{113,63,18}, Rgb{254,243,199}, Rgb{113,63,18}}},
    {[](Theme& t) -> Rgb& { return t.toneFill[3]; }, {Rgb{219,234,254}, Rgb{30,58,138}, Rgb{219,234,254}, Rgb{30,58,138}}},
    {[](Theme& t) -> Rgb& { return t.toneInk[0]; }, {Rgb{20,83,45}, Rgb{220,252,231}, Rgb{20,83,45}, Rgb{220,252,231}}},
    {[](Theme& t) -> Rgb& { return t.toneInk[1]; }, {Rgb{127,29,29}, Rgb{254,226,226}, Rgb{127,29,29}, Rgb{254,226,226}}},
    {[](Theme& t) -> Rgb& { return t.toneInk[2]; }, {Rgb{113,63,18}, Rgb{254,243,199}, Rgb{113,63,18}, Rgb{254,243,199}}},
    {[](Theme& t) -> Rgb& { return t.toneInk[3]; }, {Rgb{30,58,138}, Rgb{219,234,254}, Rgb{30,58,138}, Rgb{219,234,254}}},
    {[](Theme& t) -> Rgb& { return t.toneStrong[0]; }, {Rgb{21,128,61}, Rgb{21,128,61}, Rgb{21,128,61}, Rgb{21,128,61}}},
    {[](Theme& t) -> Rgb& { return t.toneStrong[1]; }, {Rgb{185,28,28}, Rgb{185,28,28}, Rgb{185,28,28}, Rgb{185,28,28}}},
    {[](Theme& t) -> Rgb& { return t.toneStrong[2]; }, {Rgb{180,83,9}, Rgb{180,83,9}, Rgb{180,83,9}, Rgb{180,83,9}}},
    {[](Theme& t) -> Rgb& { return t.toneStrong[3]; }, {Rgb{29,78,216}, Rgb{29,78,216}, Rgb{29,78,216}, Rgb{29,78,216}}},
    {[](Theme& t) -> Rgb& { return t.ladderRail; }, {Rgb{138,90,43}, Rgb{200,150,95}, Rgb{138,90,43}, Rgb{200,150,95}}},
    {[](Theme& t) -> Rgb& { return t.ladderRung; }, {Rgb{168,115,62}, Rgb{220,174,120}, Rgb{168,115,62}, Rgb{220,174,120}}},
    {[](Theme& t) -> Rgb& { return t.snakeBody; }, {Rgb{46,125,50}, Rgb{102,187,106}, Rgb{46,125,50}, Rgb{102,187,106}}},
    {[](Theme& t) -> Rgb& { return t.snakeStripe; }, {Rgb{165,214,167}, Rgb{27,94,32}, Rgb{165,214,167}, Rgb{27,94,32}}},
    {[](Theme& t) -> Rgb& { return t.linkArrow; }, {Rgb{74,53,18}, Rgb{242,230,201}, Rgb{74,53,18}, Rgb{255,255,255}}},
    {[](Theme& t) -> Rgb& { return t.seatColours[0]; }, {Rgb{0,114,178}, Rgb{0,114,178}, Rgb{0,89,139}, Rgb{0,89,139}}},
    {[](Theme& t) -> Rgb& { return t.seatColours[1]; }, {Rgb{179,71,0}, Rgb{179,71,0}, Rgb{147,59,0}, Rgb{147,59,0}}},
    {[](Theme& t) -> Rgb& { return t.seatColours[2]; }, {Rgb{0,122,89}, Rgb{0,122,89}, Rgb{0,99,74}, Rgb{0,99,74}}},
    {[](Theme& t) -> Rgb& { return t.seatColours[3]; }, {Rgb{204,121,167}, Rgb{204,121,167}, Rgb{210,130,176}, Rgb{210,130,176}}},
    {[](Theme& t) -> Rgb& { return t.seatColours[4]; }, {Rgb{230,159,0}, Rgb{230,159,0}, Rgb{230,159,0}, Rgb{230,159,0}}},
    {[](Theme& t) -> Rgb& { return t.seatColours[5]; }, {Rgb{86,180,233}, Rgb{86,180,233}, Rgb{86,180,233}, Rgb{86,180,233}}},
    {[](Theme& t) -> Rgb& { return t.seatColours[6]; }, {Rgb{240,228,66}, Rgb{240,228,66}, Rgb{240,228,66}, Rgb{240,228,66}}},
    {[](Theme& t) -> Rgb& { return t.seatColours[7]; }, {Rgb{95,102,114}, Rgb{95,102,114}, Rgb{78,84,94}, Rgb{78,84,94}}},
    {[](Theme& t) -> Rgb& { return t.seatInk[0]; }, {Rgb{255,255,255}, Rgb{255,255,255}, Rgb{255,255,255}, Rgb{255,255,255}}},
    {[](Theme& t) -> Rgb& { return t.seatInk[1]; }, {Rgb{255,255,255}, Rgb{255,255,255}, Rgb{255,255,255}, Rgb{255,255,255}}},
    {[](Theme& t) -> Rgb& { return t.seatInk[2]; }, {Rgb{255,255,255}, Rgb{255,255,255}, Rgb{255,255,255}, Rgb{255,255,255}}},
    {[](Theme& t) -> Rgb& { return t.seatInk[3]; }, {Rgb{0,0,0}, Rgb{0,0,0}, Rgb{0,0,0}, Rgb{0,0,0}}},
    {[](Theme& t) -> Rgb& { return t.seatInk[4]; }, {Rgb{0,0,0}, Rgb{0,0,0}, Rgb{0,0,0}, Rgb{0,0,0}}},
    {[](Theme& t) -> Rgb& { return t.seatInk[5]; }, {Rgb{0,0,0}, Rgb{0,0,0}, Rgb{0,0,0}, Rgb{0,0,0}}},
    {[](Theme& t) -> Rgb& { return t.seatInk[6]; }, {Rgb{0,0,0}, Rgb{0,0,0}, Rgb{0,0,0}, Rgb{0,0,0}}},
    {[](Theme& t) -> Rgb& { return t.seatInk[7]; }, {Rgb{255,255,255}, Rgb{255,255,255}, Rgb{255,255,255}, Rgb{255,255,255}}},
    {[](Theme& t) -> Rgb& { return t.tokenRing; }, {Rgb{255,255,255}, Rgb{0,0,0}, Rgb{0,0,0}, Rgb{255,255,255}}},
    {[](Theme& t) -> Rgb& { return t.tile; }, {Rgb{255,255,255}, Rgb{30,41,59}, Rgb{255,255,255}, Rgb{30,41,59}}},
    {[](Theme& t) -> Rgb& { return t.tileText; }, {Rgb{15,23,42}, Rgb{241,245,249}, Rgb{15,23,42}, Rgb{241,245,249}}},
    {[](Theme& t) -> Rgb& { return t.line; }, {Rgb{226,232,240}, Rgb{51,65,85}, Rgb{0,0,0}, Rgb{255,255,255}}},
    {[](Theme& t) -> Rgb& { return t.plainSurface; }, {Rgb{241,245,249}, Rgb{27,34,48}, Rgb{241,245,249}, Rgb{27,34,48}}},
    {[](Theme& t) -> Rgb& { return t.muted; }, {Rgb{100,116,139}, Rgb{148,163,184}, Rgb{100,116,139}, Rgb{148,163,184}}},
    {[](Theme& t) -> Rgb& { return t.accent; }, {Rgb{79,70,229}, Rgb{129,140,248}, Rgb{79,70,229}, Rgb{129,140,248}}},
    {[](Theme& t) -> Rgb& { return t.accentFill; }, {Rgb{238,242,255}, Rgb{49,46,129}, Rgb{238,242,255}, Rgb{49,46,129}}},
    {[](Theme& t) -> Rgb& { return t.accentText; }, {Rgb{55,48,163}, Rgb{224,231,255}, Rgb{55,48,163}, Rgb{224,231,255}}},
    {[](Theme& t) -> Rgb& { return t.notice; }, {Rgb{220,38,38}, Rgb{248,113,113}, Rgb{220,38,38}, Rgb{248,113,113}}},
  };
  return entries;
}

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3.
int roundHalfAway(double v) { return static_cast<int>(std::lround(v)); }

// Each spec is a pixel size and a bold flag. Layout measures and wraps with these, so text painted
// at other sizes would no longer match the slots made for it.
FontSpec const kZoneTitle{16, true};
FontSpec const kEmptyLine{13, false};
FontSpec const kCaption{12, false};
FontSpec const kPanelTitle{18, true};
FontSpec const kInfoLabel{14, false};
FontSpec const kInfoValue{14, true};
FontSpec const kTextCardTitle{14, true};
FontSpec const kTextCardLine{11, false};
FontSpec const kPieceLine{13, false};
FontSpec const kTextTitle{14, true};

// A piece's width as a fraction k of the size base, held between lo and hi pixels.
struct SizeRule {
  double k;
  int lo, hi;
};

// The numeric value of size is the array index, so ZoneSize has to run from 0 to 2 in rising order
// of size. Glyphs have one rule for every size, and looks without a case of their own use the card
// figures.
SizeRule sizeRule(Look look, games::ZoneSize size) {
  auto const i = static_cast<std::size_t>(size);
  static constexpr std::array<SizeRule, 3> cards{{{0.065, 38, 52}, {0.095, 50, 72}, {0.12, 60, 92}}};
  static constexpr std::array<SizeRule, 3> textCards{{{0.105, 64, 80}, {0.13, 76, 100}, {0.15, 88, 116}}};
  static constexpr std::array<SizeRule, 3> dice{{{0.06, 36, 44}, {0.09, 48, 60}, {0.115, 56, 76}}};
  switch (look) {
    case Look::TextCard: return textCards[i];
    case Look::Die: return dice[i];
    case Look::Glyph: return {0.08, 40, 52};
    default: return cards[i];
  }
}

// True only when the title is a glyph and no further lines follow; a glyph with text under it is
// laid out as text.
bool glyphFace(games::FaceLines const& lines) { return games::isGlyph(lines.title) && lines.lines.empty(); }

struct Size {
  int w = 0, h = 0;
};

// Gives the outer size of one piece for the grid and flow layouts, before any caption or seat rows
// are added. The look decides the method: cards, dice and glyphs scale with sizeBase, while tiles
// and text grow from their measured words.
Size pieceSize(Measure const& measure, games::Piece const& piece, games::ZonePlan const& plan, int inner, int sizeBase) {
  Look const look = lookOf(piece, plan);
  bool const large = plan.size == games::ZoneSize::Large;
  auto const widest = [&](FontSpec title, games::FaceLines const& lines) {
    int w = measure.textWidth(lines.title, title);
    for (auto const& line : lines.lines) w = std::max(w, measure.textWidth(line, kPieceLine));
    return w;
  };
  switch (look) {
    case Look::CardFace:
    case Look::CardBack: {
      int const w = baseSize(look, plan.size, sizeBase);
      // Cards keep a 5 to 7 shape in whole pixels: a width of 60 gives a height of 84.
      return {w, 7 * w / 5};
    }
    case Look::Back: {
      int const w = baseSize(look, plan.size, sizeBase);
      // The same card shape with 6 pixels more each way, so a width of 60 gives 66 by 90.
      return {w + 6, 7 * w / 5 + 6};
    }
    case Look::TextCard: {
      int const w = baseSize(look, plan.size, sizeBase);
      auto const lines = games::faceLines(piece);
      // Text wraps 10 pixels narrower than the card, and the card grows taller when the lines need
      // it. At width 100 the card is at least 140 high, but 130 pixels of text make it 154.
      int text = static_cast<int>(wrap(measure, lines.title, kTextCardTitle, w - 10).size()) * measure.lineHeight(kTextCardTitle);
      for (auto const& line : lines.lines)
        text += static_cast<int>(wrap(measure, line, kTextCardLine, w - 10).size()) * measure.lineHeight(kTextCardLine);
      return {w, std::max(7 * w / 5, text + 24)};
    }
    case Look::Die:
    case Look::Glyph: {
      int const w = baseSize(look, plan.size, sizeBase);
      return {w, w};
    }
    case Look::Tile: {
      auto const lines = games::faceLines(piece);
      bool const glyph = glyphFace(lines);
      FontSpec const main{glyph ? 22 : (large ? 19 : 16), true};
      int const maxW = widest(main, lines);
      int const minSide = plan.size == games::ZoneSize::Small ? 44 : large ? 72 : 52;
      if (glyph) {
        // A lone glyph sits in a square, so the wider of the padded text and the minimum side sets
        // both dimensions.
        int const side = std::max(maxW + 16, minSide);
        return {side, side};
      }
      int const count = static_cast<int>(lines.lines.size());
      return {std::min(maxW + 28, inner),
              std::max(minSide, measure.lineHeight(main) + count * measure.lineHeight(kPieceLine) + 16)};
    }
    case Look::Text: {
      auto const lines = games::faceLines(piece);
      int const maxW = widest(kTextTitle, lines);
      // In a list the row takes the full inner width whatever its text; elsewhere it hugs the
      // text, up to that width.
      int const w = plan.arrange == games::Arrangement::List ? inner : std::min(maxW + 24, inner);
      int const count = static_cast<int>(lines.lines.size());
      return {w, std::max(measure.lineHeight(kTextTitle) + count * measure.lineHeight(kPieceLine), 24) + 12};
    }
    // A board never asks for this size, because layoutBoard sets its own cells; the look arises
    // only for that arrangement.
    case Look::Cell: return {};
  }
  return {};
}

int capped(int height) { return std::min(height, kMaxCanvasHeight); }

struct Margins {
  int side, top, bottom;
};

// Zones on the shared surface get wider sides, with 8 more pixels above the first and a deeper
// bottom under the last. The surface test comes first, so it outranks the side area.
Margins marginsOf(ZoneShape const& shape) {
  if (shape.onSurface) return {20, 12 + (shape.surfaceFirst ? 8 : 0), shape.surfaceLast ? 24 : 12};
  if (shape.plan.area == games::ZoneArea::Side) return {16, 12, 16};
  return {4, 8, 4};
}

// Places pieces row by row in equal columns and returns the y just below the last row. A list is a
// grid of one column. A row is as tall as its tallest piece, but each slot keeps its own height.
int layoutGrid(Measure const& measure, ZoneShape const& shape, int m, int y0, int inner, int sizeBase,
               std::vector<Slot>& slots) {
  auto const& pieces = shape.zone.pieces;
  bool const list = shape.plan.arrange == games::Arrangement::List;
  int const gap = list ? 6 : 8;
  bool const glyphs = std::all_of(pieces.begin(), pieces.end(),
                                  [](games::Piece const& p) { return glyphFace(games::faceLines(p)); });
  int cols = 1;
  if (!list) {
    int const minW = glyphs ? 44 : shape.plan.size == games::ZoneSize::Large ? 192 : 144;
    // The planned column count is a wish that the minimum width can overrule. With inner 600 and 5
    // planned columns, colW is (600 - 32) / 5 = 113, raised to 144, so cols becomes 608 / 152 = 4.
    // Without a plan the minimum width alone decides.
    int colW = shape.plan.columns > 0 ? (inner - (shape.plan.columns - 1) * gap) / shape.plan.columns : 0;
    colW = std::max(colW, minW);
    cols = std::max((inner + gap) / (colW + gap), 1);
  }
  // Shares out the width left by the gaps, so columns stretch to fill the row: 4 columns in 600
  // are (600 - 24) / 4 = 144 each.
  int const cellW = (inner - (cols - 1) * gap) / cols;
  int y = y0;
  int rowH = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    int const col = static_cast<int>(i % static_cast<std::size_t>(cols));
    if (col == 0 && i > 0) {
      y += rowH + gap;
      rowH = 0;
    }
    // When every piece is a lone glyph the cells are square, so the height follows the stretched
    // column width and not the measured text.
    int const h = !list && glyphs ? cellW : pieceSize(measure, pieces[i], shape.plan, inner, sizeBase).h;
    slots.push_back({i, {m + col * (cellW + gap), y, cellW, h}});
    rowH = std::max(rowH, h);
  }
  return y + rowH;
}

// Gives pieces with a board position a square cell, and lines the outside ones up in rows
// underneath. A piece found in neither place gets no slot, so slots must be matched to pieces by
// their index and not by their position in the list.
int layoutBoard(ZoneShape const& shape, int m, int y0, int inner, std::vector<Slot>& slots) {
  auto const bp = games::boardPlan(shape.zone, shape.plan.board ? &*shape.plan.board : nullptr);
  int const columns = std::max(bp.columns, 1);
  // The board is at most 640 wide, unless the 16 pixel minimum cell forces more. With inner 900
  // and 8 columns a cell is 640 / 8 = 80, and left moves in by (900 - 640) / 2 = 130. The column
  // count was raised to at least 1 above because it divides here.
  int const cell = std::max(std::min(inner, 640) / columns, 16);
  int const left = m + (inner - bp.columns * cell) / 2;
  auto const beside = games::besideBoard(bp.outside.size(), bp.columns);
  // Takes the last entry as the lowest row, which holds only while besideBoard returns its places
  // in row order.
  int const besideRows = beside.empty() ? 0 : beside.back().row + 1;
  auto const& pieces = shape.zone.pieces;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    auto const& id = pieces[i].id;
    if (auto const at = bp.cells.find(id); at != bp.cells.end()) {
      auto const [row, column] = at->second;
      // Board rows and columns count from 1, so cell 1, 1 lands exactly at left and y0.
      slots.push_back({i, {left + (column - 1) * cell, y0 + (row - 1) * cell, cell, cell}});
    } else if (auto const k = std::find(bp.outside.begin(), bp.outside.end(), id); k != bp.outside.end()) {
      auto const& b = beside[static_cast<std::size_t>(k - bp.outside.begin())];
      // Rows beside the board step by 60: 8 pixels of space and a slot of 52. The last slot
      // therefore ends exactly at the returned height.
      slots.push_back({i, {left + (b.column - 1) * cell, y0 + 8 + bp.rows * cell + b.row * 60, b.span * cell, 52}});
    }
  }
  return y0 + bp.rows * cell + besideRows * 60;
}

// Works in two passes: first it breaks the pieces into rows, then it centres each row once its
// total width is known. Returns the y below the last row.
int layoutFlow(Measure const& measure, ZoneShape const& shape, int m, int y0, int inner, int sizeBase,
               std::vector<Slot>& slots) {
  struct Item {
    std::size_t index;
    int width, height;
  };
  bool const pile = shape.plan.arrange == games::Arrangement::Pile;
  // A pile has negative spacing, so pieces overlap. With a card width of 60 it is -(3720 / 100) =
  // -37, and each card starts 23 pixels right of the one before. The card width is used for every
  // piece in the pile, whatever its look.
  int const spacing = pile ? -(62 * baseSize(Look::CardFace, shape.plan.size, sizeBase) / 100) : 12;
  int const sh = measure.lineHeight(kCaption);
  std::vector<std::vector<Item>> rows(1);
  int rowX = 0;
  auto const& pieces = shape.zone.pieces;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    auto [w, h] = pieceSize(measure, pieces[i], shape.plan, inner, sizeBase);
    auto const caption = captionOf(pieces[i]);
    // Seats and captions need room to be read, so a narrow piece with either one gets a slot of at
    // least 60.
    if (!pieces[i].seats.empty() || caption) w = std::max(w, 60);
    // At scale 1 captionHeight arrives at the same number; the wrap width of 120 and the gap of 5
    // have to stay equal in both.
    int const capH = caption ? static_cast<int>(wrap(measure, *caption, kCaption, 120).size()) * sh + 5 : 0;
    int const height = h + capH + 23 * static_cast<int>(pieces[i].seats.size());
    int advance = w;
    if (!rows.back().empty()) {
      advance = w + spacing;
      // Only a spread breaks into rows; a pile stays on one row however long. With inner 200 and
      // widths of 60, rowX goes 60, 132, and the third piece would reach 204, so it opens a new
      // row. The first piece of a row is never tested, so a row is never left empty.
      if (!pile && rowX + advance > inner) {
        rows.emplace_back();
        rowX = 0;
        advance = w;
      }
    }
    rows.back().push_back({i, w, height});
    rowX += advance;
  }
  // The 10 pixels above the first row equal the lift that liftOf gives a chosen piece in these
  // arrangements.
  int y = y0 + 10;
  for (auto const& row : rows) {
    int total = 0;
    int rowH = 0;
    for (auto const& item : row) {
      total += item.width;
      rowH = std::max(rowH, item.height);
    }
    total += (static_cast<int>(row.size()) - 1) * spacing;
    // A row wider than the inner width starts at the margin, where centring would push it off to
    // the left.
    int x = m + std::max((inner - total) / 2, 0);
    for (auto const& item : row) {
      slots.push_back({item.index, {x, y, item.width, item.height}});
      x += item.width + spacing;
    }
    y += rowH + 12;
  }
  // Takes back the gap added after the last row.
  return y - 12;
}

}  // namespace

// Fills a new Theme from one column of the table. The line width, dimmed opacity and contrast flag
// are set only for high contrast; otherwise they keep the defaults of Theme.
Theme makeTheme(bool dark, bool contrast) {
  Theme theme;
  // Columns run light, dark, contrast light, contrast dark, so dark with contrast is 2 + 1 = 3.
  std::size_t const column = (contrast ? 2 : 0) + (dark ? 1 : 0);
  for (auto const& entry : themeEntries()) entry.field(theme) = entry.values[column];
  if (contrast) {
    theme.highContrast = true;
    theme.lineWidth = 2.0;
    theme.dimmedOpacity = 0.78;
  }
  return theme;
}

// The veil is the part of the opacity that dimming removes: at 0.78 it is 0.22 * 255 = 56.1, so
// 56.
int veilAlpha(Theme const& theme) { return roundHalfAway((1.0 - theme.dimmedOpacity) * 255.0); }

// The order of the tests matters. A board overrides everything about the piece, and the face-down
// test comes before the kind, die and glyph tests, so a hidden piece never gets a look that
// depends on its face. A lone glyph in a list falls through to text.
Look lookOf(games::Piece const& piece, games::ZonePlan const& plan) {
  if (plan.arrange == games::Arrangement::Board) return Look::Cell;
  if (piece.faceUp && games::playingCard(piece)) return Look::CardFace;
  if (!piece.faceUp) return piece.kind == "card" ? Look::CardBack : Look::Back;
  if (piece.kind == "card") return Look::TextCard;
  if (games::dieFace(piece)) return Look::Die;
  if (piece.kind == "option" || plan.arrange == games::Arrangement::Tiles) return Look::Tile;
  if (plan.arrange != games::Arrangement::List && glyphFace(games::faceLines(piece))) return Look::Glyph;
  return Look::Text;
}

// Fills each line with as many words as fit. At 10 pixels a character and a limit of 50, "a bb cc"
// becomes "a bb" and "cc". A word wider than the limit is not split but stands on its own line,
// and runs of spaces shrink to one.
std::vector<std::string> wrap(Measure const& measure, std::string const& text, FontSpec font, int maxWidth) {
  std::vector<std::string> lines;
  std::string line;
  std::string word;
  auto const flush = [&] {
    if (word.empty()) return;
    if (line.empty()) {
      line = word;
    } else {
      std::string candidate = line + ' ' + word;
      if (measure.textWidth(candidate, font) > maxWidth) {
        lines.push_back(std::move(line));
        // The line has just been moved from, so it must be given a new value before it is read
        // again.
        line = word;
      } else {
        line = std::move(candidate);
      }
    }
    word.clear();
  };
  // Going byte by byte keeps UTF-8 whole, since a space byte never occurs inside a longer
  // character. Only spaces separate words.
  for (char const c : text) {
    if (c == ' ')
      flush();
    else
      word += c;
  }
  flush();
  if (!line.empty()) lines.push_back(std::move(line));
  // Even empty text yields one empty line, so callers that multiply the count by a line height
  // still reserve a line.
  if (lines.empty()) lines.emplace_back();
  return lines;
}

// Text to show under a piece. Playing cards and dice use their face text whichever way up they
// lie. Other pieces have a caption only when face down: the face text if known, then nothing for a
// card, and the label for the rest.
std::optional<std::string> captionOf(games::Piece const& piece) {
  bool const faceText = piece.face && !piece.face->empty();
  if (games::playingCard(piece) || games::dieFace(piece)) {
    if (faceText) return *piece.face;
    return std::nullopt;
  }
  if (piece.faceUp) return std::nullopt;
  if (faceText) return *piece.face;
  if (piece.kind == "card") return std::nullopt;
  return piece.label;
}

// A width of at least 200 leaves 160 pixels between the widest zone margins of 20 a side, so the
// subtractions in the layouts stay positive.
int layoutWidth(int clientWidth) { return std::max(clientWidth, 200); }

// Stacks rows of 36 at a step of 40 under the title. With a title 20 high and three seats the rows
// start at 36, 76 and 116, and the height is 156 + 4 = 160. No seats leaves just the title and its
// spacing.
void layoutSeats(Measure const& measure, int width, std::size_t count, CanvasLayout& out) {
  out.slots.clear();
  int const th = measure.lineHeight(kPanelTitle);
  out.caption = {4, 8, width - 8, th};
  int y = th + 16;
  for (std::size_t i = 0; i < count; ++i) {
    out.slots.push_back({i, {4, y, width - 8, 36}});
    y += 40;
  }
  out.height = capped(y + 4);
}

// Sets label and value chips from left to right, starting a new row when the next one would cross
// the right edge. With no items the height still includes one row.
void layoutInfo(Measure const& measure, int width, std::vector<games::InfoItem> const& items, CanvasLayout& out) {
  out.slots.clear();
  int const th = measure.lineHeight(kPanelTitle);
  out.caption = {4, 8, width - 8, th};
  int const vh = measure.lineHeight(kInfoValue);
  int y = th + 16;
  int x = 4;
  int const right = width - 4;
  for (std::size_t i = 0; i < items.size(); ++i) {
    int chipW = measure.textWidth(items[i].label + ":", kInfoLabel) + measure.textWidth(items[i].value, kInfoValue) + 29;
    // A chip is never wider than a full row, so long values have to be shortened or clipped when
    // painted.
    chipW = std::min(chipW, width - 8);
    // The test on x keeps the first chip of a row in place. At width 400 with chips of 150, the
    // first two start at 4 and 162, and the third would end at 470, past 396, so it wraps.
    if (x > 4 && x + chipW > right) {
      x = 4;
      y += vh + 20;
    }
    out.slots.push_back({i, {x, y, chipW, vh + 12}});
    x += chipW + 8;
  }
  out.height = capped(y + vh + 20);
}

// Places the title, then passes the remaining area to the layout for the arrangement. Each one
// returns the y where its content ends, and the bottom margin is added here, in one place.
void layoutZone(Measure const& measure, int width, int sizeBase, ZoneShape const& shape, CanvasLayout& out) {
  out.slots.clear();
  auto const [m, t, b] = marginsOf(shape);
  int const th = measure.lineHeight(kZoneTitle);
  int const a = width - 2 * m;
  out.caption = {m, t, a, th};
  int const y0 = th + t + 12;
  int const inner = std::max(a, 60);
  // An empty zone reserves one line for its message and has no slots. Leaving here also means the
  // layouts below always have at least one piece.
  if (shape.zone.pieces.empty()) {
    out.height = capped(y0 + measure.lineHeight(kEmptyLine) + b);
    return;
  }
  int bottom = 0;
  switch (shape.plan.arrange) {
    case games::Arrangement::Tiles:
    case games::Arrangement::List: bottom = layoutGrid(measure, shape, m, y0, inner, sizeBase, out.slots); break;
    case games::Arrangement::Board: bottom = layoutBoard(shape, m, y0, inner, out.slots); break;
    case games::Arrangement::Spread:
    case games::Arrangement::Pile: bottom = layoutFlow(measure, shape, m, y0, inner, sizeBase, out.slots); break;
  }
  out.height = capped(bottom + b);
}

// For a card with factor 0.095 and limits 50 to 72, a base of 600 gives 57, a base of 400 gives 38
// raised to 50, and a base of 1000 gives 95 lowered to 72.
int baseSize(Look look, games::ZoneSize size, int sizeBase) {
  auto const rule = sizeRule(look, size);
  return std::clamp(roundHalfAway(sizeBase * rule.k), rule.lo, rule.hi);
}

// The scale applies to the wrap width and the gap, while the line height is used just as measure
// reports it. At 1.5 the text wraps at 180 and the gap is 7.5, cut to 7.
int captionHeight(Measure const& measure, games::Piece const& piece, double scale) {
  auto const caption = captionOf(piece);
  if (!caption) return 0;
  auto const lines = wrap(measure, *caption, kCaption, static_cast<int>(120 * scale));
  return static_cast<int>(lines.size()) * measure.lineHeight(kCaption) + static_cast<int>(5 * scale);
}

// Pip centres in a square of 100 by 100. A value below 1 gives no pips and one above 6 gives six,
// so the index stays within the array.
std::vector<PointD> const& diePips(int value) {
  static std::array<std::vector<PointD>, 7> const pips = {{
      {},
      {{50, 50}},
      {{28, 28}, {72, 72}},
      {{28, 28}, {50, 50}, {72, 72}},
      {{28, 28}, {72, 28}, {28, 72}, {72, 72}},
      {{28, 28}, {72, 28}, {50, 50}, {28, 72}, {72, 72}},
      {{28, 25}, {72, 25}, {28, 50}, {72, 50}, {28, 75}, {72, 75}},
  }};
  return pips[static_cast<std::size_t>(std::clamp(value, 0, 6))];
}

// Pip centres on a card of 100 by 140, the same 5 to 7 shape as pieceSize, with the middle at y
// 70. Ranks not in the table return null, which callers have to test for. The pointer stays valid
// because the map is static and const.
std::vector<PointD> const* cardPips(std::string const& rank) {
  static std::map<std::string, std::vector<PointD>> const pips = {
      {"2", {{50, 27}, {50, 113}}},
      {"3", {{50, 27}, {50, 70}, {50, 113}}},
      {"4", {{32, 27}, {68, 27}, {32, 113}, {68, 113}}},
      {"5", {{32, 27}, {68, 27}, {50, 70}, {32, 113}, {68, 113}}},
      {"6", {{32, 27}, {68, 27}, {32, 70}, {68, 70}, {32, 113}, {68, 113}}},
      {"7", {{32, 27}, {68, 27}, {50, 48.5}, {32, 70}, {68, 70}, {32, 113}, {68, 113}}},
      {"8", {{32, 27}, {68, 27}, {50, 48.5}, {32, 70}, {68, 70}, {50, 91.5}, {32, 113}, {68, 113}}},
      {"9", {{32, 27}, {68, 27}, {32, 55.7}, {68, 55.7}, {50, 70}, {32, 84.3}, {68, 84.3}, {32, 113}, {68, 113}}},
      {"10",
       {{32, 27}, {68, 27}, {50, 41.3}, {32, 55.7}, {68, 55.7}, {32, 84.3}, {68, 84.3}, {50, 98.7}, {32, 113}, {68, 113}}},
  };
  auto const it = pips.find(rank);
  return it == pips.end() ? nullptr : &it->second;
}

// Outlines in a box of 100 by 100, built once and returned by reference. A curve's third point is
// its end: the heart starts at 50, 90 and its last curve comes back there. Any letter other than
// D, H or S gives the club.
std::vector<PathOp> const& suitPath(char suit) {
  using K = PathOp::Kind;
  auto const mv = [](double x, double y) { return PathOp{K::Move, {{{x, y}}}}; };
  auto const ln = [](double x, double y) { return PathOp{K::Line, {{{x, y}}}}; };
  auto const cv = [](PointD a, PointD b, PointD c) { return PathOp{K::Curve, {{a, b, c}}}; };
  auto const close = PathOp{K::Close, {}};
  // A circle stores its radius in the x of its second point, so that value must not be moved like
  // a position.
  auto const circle = [](double x, double y, double r) { return PathOp{K::Circle, {{{x, y}, {r, 0}}}}; };
  static std::vector<PathOp> const diamond = {mv(50, 4), ln(88, 50), ln(50, 96), ln(12, 50), close};
  static std::vector<PathOp> const heart = {
      mv(50, 90),
      cv({50, 90}, {6, 62}, {6, 33}),
      cv({6, 17}, {18, 7}, {32, 7}),
      cv({41, 7}, {47, 12}, {50, 20}),
      cv({53, 12}, {59, 7}, {68, 7}),
      cv({82, 7}, {94, 17}, {94, 33}),
      cv({94, 62}, {50, 90}, {50, 90}),
      close};
  static std::vector<PathOp> const spade = {
      mv(50, 5),
      cv({50, 5}, {91, 33}, {91, 58}),
      cv({91, 72}, {81, 80}, {70, 80}),
      cv({62, 80}, {56, 76}, {53, 71}),
      cv({54, 81}, {58, 88}, {65, 95}),
      ln(35, 95),
      cv({42, 88}, {46, 81}, {47, 71}),
      cv({44, 76}, {38, 80}, {30, 80}),
      cv({19, 80}, {9, 72}, {9, 58}),
      cv({9, 33}, {50, 5}, {50, 5}),
      close};
  // Three circles, a block that fills the space between them, and a stem, all overlapping as
  // separate closed shapes.
  static std::vector<PathOp> const club = {
      circle(50, 30, 18), circle(28, 58, 18), circle(72, 58, 18),
      mv(41, 42), ln(59, 42), ln(59, 64), ln(41, 64), close,
      mv(46, 58), cv({46, 77}, {42, 87}, {34, 95}), ln(66, 95), cv({58, 87}, {54, 77}, {54, 58}), close};
  switch (suit) {
    case 'D': return diamond;
    case 'H': return heart;
    case 'S': return spade;
    default: return club;
  }
}

// "10" has two characters and so takes a smaller size. On a card 60 wide it gets 9 pixels where
// other ranks get 10.8, rounded to 11; neither goes below 6.
int indexFontPx(std::string const& rank, double cardWidth) {
  double const u = cardWidth / 100.0;
  return std::max(roundHalfAway((rank == "10" ? 15.0 : 18.0) * u), 6);
}

int courtFontPx(double cardWidth) { return std::max(roundHalfAway(44.0 * cardWidth / 100.0), 8); }

// Being chosen outranks hovering, but only in a spread or a pile. Elsewhere a chosen piece rises
// only while hovered.
int liftOf(bool chosen, bool hovered, games::Arrangement arrange) {
  if (chosen && (arrange == games::Arrangement::Spread || arrange == games::Arrangement::Pile)) return 10;
  return hovered ? 3 : 0;
}

// Returns the centre line of the stroke, so its inner edge lies exactly gap away from the rect.
// With a gap of 2 and a line of 3, each side moves out by 3.5 and the width grows by 7.
RectD ringRect(RectD rect, double gap, double lineWidth) {
  double const out = gap + lineWidth / 2;
  return {rect.x - out, rect.y - out, rect.w + 2 * gap + lineWidth, rect.h + 2 * gap + lineWidth};
}

namespace {

struct Direction {
  double length;
  PointD e;
};

// The length is held at 1 or more so the division is always defined. Two equal points give a zero
// direction, and everything offset along it stays at the starting point.
Direction directionOf(PointD from, PointD to) {
  double const dx = to.x - from.x;
  double const dy = to.y - from.y;
  double const length = std::max(std::hypot(dx, dy), 1.0);
  return {length, {dx / length, dy / length}};
}

}  // namespace

// Draws a sine wave around the straight line between the points, along its normal n. With u 1 and
// a length of 340 there are 2 waves, 28 steps and 29 points, and the amplitude is min(48.6, 24) =
// 24.
std::vector<PointD> snakePoints(PointD from, PointD to, double u) {
  auto const [length, e] = directionOf(from, to);
  PointD const n{-e.y, e.x};
  double const amplitude = std::min(length / 7, 24 * u);
  // A tiny u can make this huge or infinite, so it is checked and cut to a million before rounding
  // to an int, and only then clamped to the wave limit.
  double const waves = u > 0 ? length / (170 * u) : 1.0;
  // A long snake on a small cell would otherwise need a point list as long as the board is tall.
  int const k = std::isfinite(waves) ? std::clamp(roundHalfAway(std::min(waves, 1e6)), 1, kMaxSnakeWaves) : 1;
  int const count = 14 * k;
  std::vector<PointD> points;
  points.reserve(static_cast<std::size_t>(count) + 1);
  double const dx = to.x - from.x;
  double const dy = to.y - from.y;
  for (int i = 0; i <= count; ++i) {
    double const t = static_cast<double>(i) / count;
    // The sine is zero at both ends for a whole number of waves, so the snake meets its two
    // points. The swing narrows to 60 percent towards the end.
    double const off = std::sin(2 * std::numbers::pi * k * t) * amplitude * (1 - 0.4 * t);
    points.push_back({from.x + t * dx + off * n.x, from.y + t * dy + off * n.y});
  }
  return points;
}

std::vector<double> ladderRungs(double length, double u) {
  std::vector<double> rungs;
  // Written this way the test also stops a NaN; a u of zero would make the loop step zero and
  // never end.
  if (!(u > 0)) return rungs;
  // With u 1 and a length of 100 the rungs are at 22 and 49, since 76 is past the limit of 70. A
  // ladder of 52 units or less has none.
  for (double t = 22 * u; t < length - 30 * u; t += 27 * u) rungs.push_back(t);
  return rungs;
}

// Stops short of both points so the arrow does not cover them. For a horizontal link of 200 with u
// 1, the line starts at 20, the tip is at 176, and the middle value lies 18 behind the tip, at
// 158.
ArrowEnds arrowEnds(PointD from, PointD to, double u) {
  auto const e = directionOf(from, to).e;
  PointD const tip{to.x - 24 * u * e.x, to.y - 24 * u * e.y};
  return {{from.x + 20 * u * e.x, from.y + 20 * u * e.y}, {tip.x - 18 * u * e.x, tip.y - 18 * u * e.y}, tip};
}

// Logical coordinates need no further scaling here. A content scale that is zero, negative or NaN
// also gives 1, so the result is always above zero.
double drawScaleFor(double contentScale, bool logicalCoordinates) {
  if (logicalCoordinates || !(contentScale > 0)) return 1.0;
  return contentScale;
}

}  // namespace talvoro::ui
