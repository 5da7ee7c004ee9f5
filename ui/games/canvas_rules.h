// The table canvases' decisions, without windows: the palette for each
// appearance, how a piece is drawn and how much room it takes, word wrap and
// the slot layouts over a measuring interface, and the drawing geometry
// (pips, suit signs, index fonts, snakes, ladders, arrows, rings, veils).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "games/pieces.h"
#include "games/planning.h"
#include "games/records.h"

namespace talvoro::ui {

// ---- Palette ----

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(Rgb const&, Rgb const&) = default;
};

struct Theme {
  Rgb feltEdge, felt, feltText, feltMuted, boardSurface, boardText, squareLight, squareDark, squareInk,
      waterEdge, water, waterText, poolLight, poolDark, poolInk, cardFace, cardEdge, cardInk, cardMuted,
      cardRed, cardBack, cardBackLine, glyphFace, glyphInk;
  std::array<Rgb, 4> toneFill, toneInk, toneStrong;  // by tone - 1
  Rgb ladderRail, ladderRung, snakeBody, snakeStripe, linkArrow;
  std::array<Rgb, 8> seatColours, seatInk;  // by seatColour(seat)
  Rgb tokenRing, tile, tileText, line, plainSurface, muted, accent, accentFill, accentText, notice;
  double lineWidth = 1.0;
  double dimmedOpacity = 0.62;
  bool highContrast = false;
};

// The palette for a light or dark appearance, with or without the system's
// increased contrast.
Theme makeTheme(bool dark, bool contrast);
// Alpha of the black veil over a dimmed piece.
int veilAlpha(Theme const& theme);

// ---- Looks and measuring ----

enum class Look : std::int32_t { CardFace = 0, CardBack = 1, Back = 2, TextCard = 3, Die = 4, Tile = 5, Glyph = 6, Text = 7, Cell = 8 };

Look lookOf(games::Piece const& piece, games::ZonePlan const& plan);

struct FontSpec {
  int px = 13;
  bool bold = false;
  friend bool operator==(FontSpec const&, FontSpec const&) = default;
};

// Text measured in a font; the canvas measures through its window, tests
// through fixed metrics.
class Measure {
 public:
  virtual ~Measure() = default;
  virtual int textWidth(std::string const& text, FontSpec font) const = 0;
  // Height of "Ag" in the font.
  virtual int lineHeight(FontSpec font) const = 0;
};

// Greedy word wrap at spaces; never empty, a word wider than maxWidth stands alone.
std::vector<std::string> wrap(Measure const& measure, std::string const& text, FontSpec font, int maxWidth);

// The text under a piece in the flow arrangements.
std::optional<std::string> captionOf(games::Piece const& piece);

// ---- Slot layouts ----

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(Rect const&, Rect const&) = default;
  bool contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

struct Slot {
  std::size_t row = 0;
  Rect rect;
  friend bool operator==(Slot const&, Slot const&) = default;
};

struct CanvasLayout {
  Rect caption;
  std::vector<Slot> slots;
  int height = 40;
};

// What a zone canvas lays out; the rest of what it paints stays with the canvas.
struct ZoneShape {
  games::Zone zone;
  games::ZonePlan plan;
  std::map<std::int32_t, std::string> seatNames;
  bool onSurface = false;
  bool surfaceFirst = false;
  bool surfaceLast = false;
};

// The tallest a canvas grows, however large its board.
constexpr int kMaxCanvasHeight = 30000;

// Layout width from the client width, and the reference length piece sizes follow.
int layoutWidth(int clientWidth);
inline int sizeBaseOf(int width) { return width + 16; }

void layoutSeats(Measure const& measure, int width, std::size_t count, CanvasLayout& out);
void layoutInfo(Measure const& measure, int width, std::vector<games::InfoItem> const& items, CanvasLayout& out);
void layoutZone(Measure const& measure, int width, int sizeBase, ZoneShape const& shape, CanvasLayout& out);

// Base size of a piece of a fixed-size look (cards, backs, dice, glyphs) at a size base.
int baseSize(Look look, games::ZoneSize size, int sizeBase);
// Caption height under a piece, 0 without a caption.
int captionHeight(Measure const& measure, games::Piece const& piece, double scale);

// ---- Drawing geometry ----

struct PointD {
  double x = 0, y = 0;
  friend bool operator==(PointD const&, PointD const&) = default;
};

// One step of a suit sign's path in its 100 by 100 box.
struct PathOp {
  enum Kind { Move, Line, Curve, Close, Circle } kind = Move;
  std::array<PointD, 3> p{};  // Curve: two controls and the end; Circle: centre and (radius, 0)
};

std::vector<PointD> const& diePips(int value);  // clamped to 0..6
std::vector<PointD> const* cardPips(std::string const& rank);  // null for a rank without pips
std::vector<PathOp> const& suitPath(char suit);
// The point of a sign drawn turned (a half turn about the box centre).
inline PointD turned(PointD p) { return {100 - p.x, 100 - p.y}; }

int indexFontPx(std::string const& rank, double cardWidth);
int courtFontPx(double cardWidth);

// Lift of a piece: chosen in a flow, hovered, or none (unscaled pixels).
int liftOf(bool chosen, bool hovered, games::Arrangement arrange);

// The rectangle a ring strokes so its inner edge lies gap outside rect.
struct RectD {
  double x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(RectD const&, RectD const&) = default;
};
RectD ringRect(RectD rect, double gap, double lineWidth);

// The waves of a snake between two centres with u = cell / 100; the wave count is bounded.
constexpr int kMaxSnakeWaves = 24;
std::vector<PointD> snakePoints(PointD from, PointD to, double u);
// Positions along a ladder of length L (from its first end) where rungs go.
std::vector<double> ladderRungs(double length, double u);
// The tip and base centre of an arrow from one centre to another.
struct ArrowEnds {
  PointD start, base, tip;
};
ArrowEnds arrowEnds(PointD from, PointD to, double u);

// The scale that both layout and painting use for fixed lengths. GTK
// coordinates are already logical pixels, so the window's content scale
// (2 at GDK_SCALE=2) must not multiply them again.
double drawScaleFor(double contentScale, bool logicalCoordinates);

}  // namespace talvoro::ui
