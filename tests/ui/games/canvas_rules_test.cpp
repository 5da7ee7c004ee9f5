/*
 * Pins the drawing rules of the game canvas as plain values, with no window or real font: theme
 * colours, the look and caption of a piece, word wrap, the rectangles of seats, info chips and
 * zones, and the geometry of pips, snakes, ladders and arrows. Text sizes come from a fake measure
 * with simple arithmetic, so the expected pixels can be worked out by hand. The layout functions
 * fill a CanvasLayout passed in by the caller; several tests reuse one for a second call, which
 * must replace the former result.
 */
#include "ui/games/canvas_rules.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace talvoro::ui {
namespace {

// Every character is half the font's pixel height wide; a line is 4 pixels taller than the font.
class FixedMeasure : public Measure {
 public:
  // Multiplies before it halves, so the half pixel is lost once per text and not once per
  // character: 7 characters at 13 pixels give 91 / 2 = 45, not 7 * 6 = 42. The length is in bytes,
  // so a star glyph counts as several characters.
  int textWidth(std::string const& text, FontSpec font) const override {
    return static_cast<int>(text.size()) * font.px / 2;
  }
  int lineHeight(FontSpec font) const override { return font.px + 4; }
};

// The label is built from p.id, since the parameter has already been moved from. The value stays
// unset; tests that need a card or die value assign it afterwards.
games::Piece piece(std::string id, std::string kind, bool faceUp, std::optional<std::string> face = std::nullopt) {
  games::Piece p;
  p.id = std::move(id);
  p.kind = std::move(kind);
  p.label = "label of " + p.id;
  p.faceUp = faceUp;
  p.face = std::move(face);
  return p;
}

games::ZonePlan plan(games::Arrangement arrange, games::ZoneSize size = games::ZoneSize::Normal, int columns = 0) {
  games::ZonePlan p;
  p.arrange = arrange;
  p.size = size;
  p.columns = columns;
  return p;
}

TEST(CanvasTheme, FourModesTakeTheirColumnsAndContrastFlattensSurfaces) {
  auto const light = makeTheme(false, false);
  EXPECT_EQ(light.felt, (Rgb{36, 111, 71}));
  EXPECT_EQ(light.feltEdge, (Rgb{28, 96, 60}));
  EXPECT_FALSE(light.highContrast);
  EXPECT_EQ(light.lineWidth, 1.0);

  auto const dark = makeTheme(true, false);
  EXPECT_EQ(dark.toneFill[0], (Rgb{20, 83, 45}));
  EXPECT_EQ(dark.toneInk[0], (Rgb{220, 252, 231}));
  EXPECT_EQ(dark.toneFill[0], light.toneInk[0]);  // the tone arrays swap roles
  EXPECT_EQ(dark.cardInk, (Rgb{28, 25, 23}));

  auto const contrastLight = makeTheme(false, true);
  // High contrast drops the separate edge shade: the felt edge equals the felt here, and the water
  // edge equals the water in the dark variant below.
  EXPECT_EQ(contrastLight.feltEdge, contrastLight.felt);
  EXPECT_EQ(contrastLight.felt, (Rgb{11, 58, 32}));
  EXPECT_EQ(contrastLight.line, (Rgb{0, 0, 0}));
  EXPECT_EQ(contrastLight.cardEdge, (Rgb{0, 0, 0}));
  EXPECT_EQ(contrastLight.linkArrow, (Rgb{74, 53, 18}));
  EXPECT_EQ(contrastLight.lineWidth, 2.0);
  EXPECT_EQ(contrastLight.dimmedOpacity, 0.78);
  EXPECT_TRUE(contrastLight.highContrast);

  auto const contrastDark = makeTheme(true, true);
  EXPECT_EQ(contrastDark.linkArrow, (Rgb{255, 255, 255}));
  EXPECT_EQ(contrastDark.tokenRing, (Rgb{255, 255, 255}));
  EXPECT_EQ(contrastDark.boardSurface, (Rgb{0, 0, 0}));
  EXPECT_EQ(contrastDark.waterEdge, contrastDark.water);
  EXPECT_EQ(contrastDark.notice, (Rgb{248, 113, 113}));

  // The ink on seat colours depends on neither flag: seat 6 takes black and seat 0 white in all
  // four modes.
  for (bool const d : {false, true})
    for (bool const c : {false, true}) {
      auto const theme = makeTheme(d, c);
      EXPECT_EQ(theme.seatInk[6], (Rgb{0, 0, 0}));
      EXPECT_EQ(theme.seatInk[0], (Rgb{255, 255, 255}));
    }
}

TEST(CanvasTheme, VeilAlphaFollowsTheDimmedOpacity) {
  EXPECT_EQ(veilAlpha(makeTheme(false, false)), 97);
  // The veil covers what the dimmed opacity leaves over: at 0.78 that is 0.22 * 255 = 56.1, so 56.
  // A higher opacity gives a weaker veil, hence the larger 97 without high contrast.
  EXPECT_EQ(veilAlpha(makeTheme(true, true)), 56);
}

// The order of the rules matters because several fit one piece. A board makes a cell even of a
// face-down card; face down beats the value of a die; a card without a value but with face text is
// a text card; an option is a tile even when its face is a single glyph. That same glyph is drawn
// as a glyph in a spread but as text in a list.
TEST(CanvasLooks, FirstRuleThatAppliesDecides) {
  auto ace = piece("a", "card", true);
  ace.value = "AS";
  // Copied from the ace so that the two differ in nothing the rules should care about but faceUp;
  // the new id tells them apart in a failure message.
  auto faceDownAce = ace;
  faceDownAce.id = "b";
  faceDownAce.faceUp = false;
  auto textCard = piece("c", "card", true, "Go back three spaces");
  auto die = piece("d", "die", true);
  die.value = 4;
  auto faceDownDie = die;
  faceDownDie.faceUp = false;
  auto glyph = piece("g", "token", true, "★");
  auto option = piece("o", "option", true, "★");
  auto word = piece("w", "token", true, "Alpha");
  struct Case {
    games::Piece const& p;
    games::Arrangement arrange;
    Look look;
  } const cases[] = {
      {faceDownAce, games::Arrangement::Board, Look::Cell},
      {ace, games::Arrangement::Spread, Look::CardFace},
      {faceDownAce, games::Arrangement::Pile, Look::CardBack},
      {faceDownDie, games::Arrangement::Spread, Look::Back},
      {textCard, games::Arrangement::Spread, Look::TextCard},
      {die, games::Arrangement::Spread, Look::Die},
      {option, games::Arrangement::Spread, Look::Tile},
      {word, games::Arrangement::Tiles, Look::Tile},
      {glyph, games::Arrangement::Spread, Look::Glyph},
      {glyph, games::Arrangement::List, Look::Text},
      {word, games::Arrangement::Spread, Look::Text},
  };
  for (auto const& c : cases)
    EXPECT_EQ(lookOf(c.p, plan(c.arrange)), c.look) << c.p.id << " in arrangement " << static_cast<int>(c.arrange);
}

TEST(CanvasWrap, GreedyAtSpacesNeverEmptyNeverBreaksAWord) {
  FixedMeasure const m;  // 13-pixel font: 6.5 pixels a character
  FontSpec const font{13, false};
  // Runs of spaces shrink to one, and blank text still gives one empty line, so a caller can count
  // on a first line. A word wider than the limit stays whole: 12 characters are 78 pixels against
  // 10. "one two" measures 45, so it fits a width of 45 exactly and splits at 44. A tab is neither
  // a break nor removed.
  struct Case {
    std::string text;
    int width;
    std::vector<std::string> lines;
  } const cases[] = {
      {"a  b", 100, {"a b"}},
      {"", 100, {""}},
      {"   ", 100, {""}},
      {"enormousword", 10, {"enormousword"}},
      {"one two three", 45, {"one two", "three"}},
      {"one two three", 44, {"one", "two", "three"}},
      {"tab\there x", 1000, {"tab\there x"}},
  };
  for (auto const& c : cases) EXPECT_EQ(wrap(m, c.text, font, c.width), c.lines) << '"' << c.text << '"';
}

// A caption takes the face text if there is one, even on a face-down token, and otherwise the
// label. A die needs it although it is face up, because pips don't show the word. The back of a
// card gets none, and neither does a token whose text is already on view.
TEST(CanvasCaption, UnderPiecesOnlyWhereTheFaceDoesNotShowIt) {
  auto die = piece("d", "die", true, "Four");
  die.value = 4;
  EXPECT_EQ(captionOf(die), "Four");
  EXPECT_EQ(captionOf(piece("t", "token", false)), "label of t");
  EXPECT_EQ(captionOf(piece("c", "card", false)), std::nullopt);
  EXPECT_EQ(captionOf(piece("u", "token", true, "Up")), std::nullopt);
  EXPECT_EQ(captionOf(piece("f", "token", false, "Hidden")), "Hidden");
}

TEST(CanvasLayout, SeatsStackUnderTheTitle) {
  FixedMeasure const m;  // 18-pixel bold line height 22
  CanvasLayout out;
  layoutSeats(m, 300, 3, out);
  EXPECT_EQ(out.caption, (Rect{4, 8, 292, 22}));
  ASSERT_EQ(out.slots.size(), 3u);
  // The first seat starts 8 pixels under the title: 8 + 22 + 8 = 38. Its width is the canvas less
  // a margin of 4 on both sides.
  EXPECT_EQ(out.slots[0].rect, (Rect{4, 38, 292, 36}));
  EXPECT_EQ(out.slots[1].rect.y, 78);
  EXPECT_EQ(out.slots[2].rect.y, 118);
  // A seat takes 36 pixels and a gap of 4, so the height is 42 + 40 per seat: 42 + 3 * 40 = 162,
  // and 42 with no seats.
  EXPECT_EQ(out.height, 162);
  // The same layout object is filled again, so the three slots of the first call have to be gone.
  layoutSeats(m, 300, 0, out);
  EXPECT_TRUE(out.slots.empty());
  EXPECT_EQ(out.height, 42);
}

TEST(CanvasLayout, InfoChipsWrapAndAreCutToTheWidth) {
  FixedMeasure const m;  // 14 pixels: 7 a character; value line 18
  CanvasLayout out;
  std::vector<games::InfoItem> items = {
      {"a", "Round", "2"},                      // 6*7 + 7 + 29 = 78
      {"b", "Pot", "30"},                       // 4*7 + 14 + 29 = 71
      {"c", std::string(40, 'x'), "value"},    // wider than the canvas
      {"d", "Turn", "Ann"},                     // 5*7 + 21 + 29 = 85
  };
  layoutInfo(m, 200, items, out);
  ASSERT_EQ(out.slots.size(), 4u);
  // Chips run left to right with gaps of 8: the first ends at 4 + 78 = 82, so the second starts at
  // 90.
  EXPECT_EQ(out.slots[0].rect, (Rect{4, 38, 78, 30}));
  EXPECT_EQ(out.slots[1].rect, (Rect{90, 38, 71, 30}));
  // The uncut chip would need 41 * 7 + 35 + 29 = 351 pixels. It is cut to 200 - 2 * 4 = 192 and
  // moves to a new row at 38 + 30 + 8 = 76; as it fills that row, the last chip wraps too.
  EXPECT_EQ(out.slots[2].rect, (Rect{4, 76, 192, 30}));
  EXPECT_EQ(out.slots[3].rect, (Rect{4, 114, 85, 30}));
  EXPECT_EQ(out.height, 114 + 18 + 20);
}

TEST(CanvasLayout, ZoneMarginsByPlace) {
  FixedMeasure const m;  // 16-pixel bold title line 20, 13-pixel line 17
  // The heights are written as title line, top margin, gap under the title, one 13-pixel text line
  // for the empty zone, and bottom margin. The first zone on a surface gets 20 above instead of
  // 12, and the last one 24 below instead of 12. The caption width is 600 less the side margin
  // twice, such as 600 - 2 * 16 = 568 in the side area.
  struct Case {
    bool onSurface, first, last;
    games::ZoneArea area;
    Rect caption;
    int height;
  } const cases[] = {
      {true, true, true, games::ZoneArea::Table, {20, 20, 560, 20}, 20 + 20 + 12 + 17 + 24},
      {true, false, false, games::ZoneArea::Table, {20, 12, 560, 20}, 20 + 12 + 12 + 17 + 12},
      {false, false, false, games::ZoneArea::Side, {16, 12, 568, 20}, 20 + 12 + 12 + 17 + 16},
      {false, false, false, games::ZoneArea::Table, {4, 8, 592, 20}, 20 + 8 + 12 + 17 + 4},
  };
  for (auto const& c : cases) {
    ZoneShape shape;
    shape.onSurface = c.onSurface;
    shape.surfaceFirst = c.first;
    shape.surfaceLast = c.last;
    shape.plan.area = c.area;
    CanvasLayout out;
    // The first number is the width to lay out in, the second the base for piece sizes; keeping
    // them apart lets a narrow zone hold cards of the same size as a wide one.
    layoutZone(m, 600, 616, shape, out);
    EXPECT_EQ(out.caption, c.caption);
    EXPECT_EQ(out.height, c.height);
    EXPECT_TRUE(out.slots.empty());
  }
}

TEST(CanvasLayout, TilesKeepARequestedColumnCountOnlyWhileCellsStayWideEnough) {
  FixedMeasure const m;
  ZoneShape shape;
  shape.plan = plan(games::Arrangement::Tiles, games::ZoneSize::Normal, 3);
  for (auto const* id : {"a", "b", "c"}) shape.zone.pieces.push_back(piece(id, "token", true, "Word"));
  CanvasLayout out;
  layoutZone(m, 408, 424, shape, out);  // inner 400
  ASSERT_EQ(out.slots.size(), 3u);
  // Three columns would leave (400 - 2 * 8) / 3 = 128 pixels a cell, which is too narrow, so the
  // grid falls back to two: (400 - 8) / 2 = 196. The third tile then opens a second row at the
  // left margin.
  EXPECT_EQ(out.slots[0].rect.w, 196);
  EXPECT_EQ(out.slots[1].rect.x, 4 + 196 + 8);
  EXPECT_EQ(out.slots[2].rect.x, 4);
  EXPECT_GT(out.slots[2].rect.y, out.slots[0].rect.y);

  ZoneShape glyphs;
  glyphs.plan = plan(games::Arrangement::Tiles);
  for (auto const* id : {"x", "y"}) glyphs.zone.pieces.push_back(piece(id, "token", true, "★"));
  layoutZone(m, 408, 424, glyphs, out);
  ASSERT_EQ(out.slots.size(), 2u);
  EXPECT_EQ(out.slots[0].rect.h, out.slots[0].rect.w);  // square cells
}

// Column counts a games host chose, through the reader to the grid: every
// tile is laid out inside the zone, with no sum overflowing on the way.
TEST(CanvasLayout, HostColumnCountsNeverOverflowTheGrid) {
  FixedMeasure const m;
  // The counts lie at the ends of the 32-bit range, beyond it (1 << 40) and below zero. They go
  // through parseLayout and planZone because the int in a ZonePlan could not carry the largest
  // one.
  for (std::int64_t const columns : {std::int64_t{INT32_MAX}, std::int64_t{INT32_MAX} - 7, std::int64_t{1} << 40,
                                     std::int64_t{-1}, std::int64_t{INT32_MIN}}) {
    auto const layout =
        games::parseLayout({{"zones", {{"grid", {{"arrange", "tiles"}, {"columns", columns}}}}}});
    ZoneShape shape;
    // Matches the key in the layout above, which ties the column count to this zone.
    shape.zone.id = "grid";
    for (auto const* id : {"a", "b", "c"}) shape.zone.pieces.push_back(piece(id, "token", true, "Word"));
    shape.plan = games::planZone(layout, shape.zone, false);
    CanvasLayout out;
    layoutZone(m, 408, 424, shape, out);
    ASSERT_EQ(out.slots.size(), 3u) << columns;
    for (auto const& slot : out.slots) {
      EXPECT_GT(slot.rect.w, 0) << columns;
      EXPECT_GE(slot.rect.x, 0) << columns;
      EXPECT_LE(slot.rect.x + slot.rect.w, 408) << columns;
    }
  }
}

TEST(CanvasLayout, PileOfBacksOverlapsAndIsCentred) {
  FixedMeasure const m;
  ZoneShape shape;
  shape.plan = plan(games::Arrangement::Pile);
  for (auto const* id : {"1", "2", "3", "4", "5"}) shape.zone.pieces.push_back(piece(id, "card", false));
  CanvasLayout out;
  layoutZone(m, 600, 616, shape, out);
  ASSERT_EQ(out.slots.size(), 5u);
  int const inner = 592;
  // Five cards at a step of 23 span 4 * 23 + 59 = 151 pixels. Half the remaining 441 rounds down
  // to 220, so the pile starts at 224, and a card hides 36 pixels of the one before it.
  int const left = 4 + (inner - 151) / 2;
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(out.slots[i].rect, (Rect{left + static_cast<int>(i) * 23, 20 + 8 + 12 + 10, 59, 82})) << i;
}

TEST(CanvasLayout, SpreadWrapsOnlyPastTheInnerWidthAndPileNever) {
  FixedMeasure const m;
  ZoneShape shape;
  shape.plan = plan(games::Arrangement::Spread);
  // Face-down cards 59 wide at size base 616: 59 + 71 * k; inner 200 holds three (59 + 71 + 71 = 201 > 200, so two).
  for (auto const* id : {"1", "2", "3"}) shape.zone.pieces.push_back(piece(id, "card", false));
  CanvasLayout out;
  // The zone is 208 wide while the size base stays 616, so the cards keep their 59 pixels and the
  // row has to break.
  layoutZone(m, 208, 616, shape, out);
  ASSERT_EQ(out.slots.size(), 3u);
  EXPECT_EQ(out.slots[0].rect.y, out.slots[1].rect.y);
  EXPECT_EQ(out.slots[2].rect.y, out.slots[0].rect.y + 82 + 12);
  // Same pieces and width, but a pile stays on one row however little room there is.
  shape.plan.arrange = games::Arrangement::Pile;
  layoutZone(m, 208, 616, shape, out);
  EXPECT_EQ(out.slots[2].rect.y, out.slots[0].rect.y);
}

TEST(CanvasLayout, HugeZonesAreCapped) {
  FixedMeasure const m;
  ZoneShape shape;
  shape.plan = plan(games::Arrangement::List);
  for (int i = 0; i < 2000; ++i) shape.zone.pieces.push_back(piece("s" + std::to_string(i), "square", true));
  CanvasLayout out;
  layoutZone(m, 600, 616, shape, out);
  // The cap limits the height alone: all 2000 pieces still get a slot, so indexes into the slots
  // keep matching the pieces.
  EXPECT_EQ(out.height, kMaxCanvasHeight);
  EXPECT_EQ(out.slots.size(), 2000u);
}

TEST(CanvasGeometry, IndexFontsAndCourtLettersHaveFloors) {
  EXPECT_EQ(indexFontPx("10", 59), 9);
  // Two characters get a smaller font than one at the same width: 6 against 7 at 38 pixels. On a
  // 10-pixel card the index stops at 6 and the court letter at 8.
  EXPECT_EQ(indexFontPx("10", 38), 6);
  EXPECT_EQ(indexFontPx("9", 38), 7);
  EXPECT_EQ(indexFontPx("A", 10), 6);
  EXPECT_EQ(courtFontPx(10), 8);
}

TEST(CanvasGeometry, PipTables) {
  // Values outside a die are tolerated: 9 shows six pips and a negative number none.
  EXPECT_EQ(diePips(9).size(), 6u);
  EXPECT_TRUE(diePips(-2).empty());
  ASSERT_NE(cardPips("7"), nullptr);
  // The height of a pip decides whether it is drawn upright or turned. The two checked here mirror
  // each other about 70, as 48.5 + 91.5 = 140.
  EXPECT_EQ((*cardPips("7"))[2], (PointD{50, 48.5}));  // upright: at or above the middle
  EXPECT_EQ((*cardPips("8"))[5], (PointD{50, 91.5}));  // turned: below 70
  EXPECT_EQ(cardPips("K"), nullptr);
  // A half turn about (50, 50): 100 - 12 = 88 and 100 - 31 = 69.
  EXPECT_EQ(turned({12, 31}), (PointD{88, 69}));
  EXPECT_EQ(suitPath('D').size(), 5u);
  // An unknown suit letter still yields a path, starting with a circle, so front() has something
  // to return.
  EXPECT_EQ(suitPath('X').front().kind, PathOp::Circle);
}

TEST(CanvasGeometry, SnakesLaddersArrowsRingsAndLift) {
  double const u = 0.5;
  auto const snake = snakePoints({0, 0}, {442 * u, 0}, u);
  // A wave takes 14 points plus one closing point for the whole snake: three waves give 3 * 14 + 1
  // = 43. With a unit of 0, below, one wave is left: 15 points.
  EXPECT_EQ(snake.size(), 43u);
  EXPECT_EQ(snake.front(), (PointD{0, 0}));
  EXPECT_NEAR(snake.back().x, 442 * u, 1e-9);
  EXPECT_NEAR(snake.back().y, 0, 1e-9);
  // A long snake over tiny cells keeps a bounded point list.
  EXPECT_EQ(snakePoints({0, 0}, {1e7, 0}, 0.16).size(), static_cast<std::size_t>(14 * kMaxSnakeWaves + 1));
  EXPECT_EQ(snakePoints({0, 0}, {10, 0}, 0).size(), 15u);

  EXPECT_TRUE(ladderRungs(52 * u, u).empty());
  // Rungs start at 22u and follow every 27u. A third at 76u would sit 24u from the end and is left
  // out; at a length of 52u not even the first one fits.
  EXPECT_EQ(ladderRungs(100 * u, u), (std::vector<double>{22 * u, 49 * u}));

  auto const arrow = arrowEnds({0, 0}, {200, 0}, 1.0);
  // The tip stops 24 short of the target, the head is 18 long (176 - 18 = 158), and the shaft
  // starts 20 away from the source.
  EXPECT_EQ(arrow.tip, (PointD{176, 0}));
  EXPECT_EQ(arrow.base, (PointD{158, 0}));
  EXPECT_EQ(arrow.start, (PointD{20, 0}));

  // The ring's rectangle follows the middle of its stroke: a gap of 2 plus half of 3 moves the
  // sides out by 3.5, so x is 10 - 3.5 = 6.5 and the width 50 + 7 = 57.
  EXPECT_EQ(ringRect({10, 10, 50, 70}, 2, 3), (RectD{6.5, 6.5, 57, 77}));

  EXPECT_EQ(liftOf(true, false, games::Arrangement::Spread), 10);
  EXPECT_EQ(liftOf(true, false, games::Arrangement::Tiles), 0);
  EXPECT_EQ(liftOf(false, true, games::Arrangement::Spread), 3);
}

TEST(CanvasGeometry, LogicalCoordinatesAreNotScaledTwice) {
  EXPECT_EQ(drawScaleFor(2.0, true), 1.0);  // GTK at GDK_SCALE=2
  EXPECT_EQ(drawScaleFor(1.5, false), 1.5);
  // A scale of 0 counts as 1, so a missing factor can't shrink the drawing to nothing.
  EXPECT_EQ(drawScaleFor(0, false), 1.0);
}

}  // namespace
}  // namespace talvoro::ui
