// How a table canvas paints: seats, table information, and a zone with its
// surface, pieces, board and links.
#include <wx/brush.h>
#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "games/pieces.h"
#include "kit/utf8.h"
#include "ui/games/canvas_look.h"
#include "ui/games/table_canvas.h"

namespace talvoro::ui {

using canvas::colour;
using canvas::fontOf;
using canvas::theme;
using canvas::WindowMeasure;

namespace {

// Widens the layout's whole-pixel rectangles so that the scaled, fractional offsets added later
// are not rounded at each step.
wxRect2DDouble toD(Rect const& r) { return {double(r.x), double(r.y), double(r.w), double(r.h)}; }

// An unset wxColour() for the fill or the outline leaves that part undrawn, which is how callers
// ask for only one of them. The outline width is rounded to a whole number and kept at 1 or more:
// 1.5 gives 2 and 0.4 gives 1.
void roundRect(wxGraphicsContext& gc, wxRect2DDouble r, double radius, wxColour const& fill, wxColour const& outline,
               double width) {
  gc.SetBrush(fill.IsOk() ? gc.CreateBrush(wxBrush(fill)) : wxNullGraphicsBrush);
  if (outline.IsOk())
    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(outline, std::max<double>(std::lround(width), 1))));
  else
    gc.SetPen(wxNullGraphicsPen);
  gc.DrawRoundedRectangle(r.m_x, r.m_y, r.m_width, r.m_height, radius);
}

// Strokes a hollow frame whose place ringRect works out from the gap and the line width. The empty
// brush matters: the ring goes over a finished piece, and a brush left from an earlier step would
// paint it out.
void ring(wxGraphicsContext& gc, wxRect2DDouble r, double gap, double lineWidth, double radius, wxColour const& c) {
  auto const rr = ringRect({r.m_x, r.m_y, r.m_width, r.m_height}, gap, lineWidth);
  gc.SetBrush(wxNullGraphicsBrush);
  gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(c, lineWidth)));
  gc.DrawRoundedRectangle(rr.x, rr.y, rr.w, rr.h, radius);
}

// A round gradient from `inner` at the point (fx, fy), given as fractions of
// the area, out to `outer` at `reach`.
wxGraphicsBrush glow(wxGraphicsContext& gc, wxRect2DDouble const& area, double fx, double fy, double reach,
                     Rgb inner, Rgb outer) {
  // For an area 800 wide starting at 0, fx 0.5 gives x = 400. The same point serves as focus and
  // centre below, so the gradient spreads evenly in all directions.
  double const x = area.m_x + fx * area.m_width;
  double const y = area.m_y + fy * area.m_height;
  return gc.CreateRadialGradientBrush(x, y, x, y, reach, colour(inner), colour(outer));
}

// Draws a translucent black copy 1.5 pixels lower. It has to come before the body it belongs to,
// which then covers all but a thin edge at the bottom. `r` is a copy, so the caller's rectangle
// stays where it was.
void shadow(wxGraphicsContext& gc, wxRect2DDouble r, double radius) {
  r.m_y += 1.5;
  roundRect(gc, r, radius, wxColour(0, 0, 0, 70), wxColour(), 1);
}

// (x, y) is the top left corner of the text, not its baseline. The font is set on every call, so a
// caller need not restore it after measuring with extent().
void text(wxGraphicsContext& gc, wxString const& s, FontSpec spec, wxColour const& c, double x, double y,
          bool serif = false) {
  gc.SetFont(fontOf(spec, serif), c);
  gc.DrawText(s, x, y);
}

// Measures with the font that text() would use for the same spec and serif flag; the two calls
// must agree or centring drifts. The size is cut to whole pixels, the height includes the descent,
// and the context is left with this font in black.
wxSize extent(wxGraphicsContext& gc, wxString const& s, FontSpec spec, double* descent = nullptr, bool serif = false) {
  gc.SetFont(fontOf(spec, serif), *wxBLACK);
  double w = 0, h = 0, d = 0;
  gc.GetTextExtent(s, &w, &h, &d);
  if (descent) *descent = d;
  return {int(w), int(h)};
}

}  // namespace

namespace {

// One paint of one canvas: the state it reads and the steps it draws.
struct Painter {
  // Filled in by position with braces in paintOn(), so the order of these fields is part of the
  // contract. The references are borrowed for the length of one paint.
  wxWindow const& window;
  wxGraphicsContext& gc;
  Theme const& t;
  double s;
  wxSize client;
  // Built from `window`, so it must stay declared after it. Wrapping and line heights come from
  // here, while extent() asks the graphics context.
  WindowMeasure measure{&window};

  // Turns a design measure into pixels at the current scale; with s = 1.5, px(8) is 12.
  double px(double v) const { return v * s; }
  wxColour fg() const { return window.GetForegroundColour(); }

  // Gap and radius are design measures, scaled here; a caller that passed pixels would scale them
  // twice.
  void focusRing(wxRect2DDouble r, double gap, double radius, wxColour const& c) { ring(gc, r, px(gap), px(3), px(radius), c); }

  void title(wxString const& label, Rect const& caption) {
    text(gc, label, {18, true}, fg(), caption.x, caption.y);
  }

  // Works in two passes: wrap everything and add up the heights, then draw from the top of a block
  // that is centred vertically. The height has to be known before the first row can be placed.
  void drawFaceLines(games::FaceLines const& lines, wxRect2DDouble r, FontSpec titleFont, FontSpec lineFont,
                     wxColour const& titleColour, wxColour const& lineColour, bool centred) {
    // The margin is taken off the width as a whole, so centred text keeps 5 units on either side.
    int const maxW = static_cast<int>(r.m_width - px(10));
    // Keeps with each wrapped row which font it was wrapped in, so that the height sum and the
    // drawing pick the same one.
    struct Row {
      std::string text;
      bool isTitle;
    };
    std::vector<Row> rows;
    for (auto& line : wrap(measure, lines.title, titleFont, maxW)) rows.push_back({std::move(line), true});
    for (auto const& further : lines.lines)
      for (auto& line : wrap(measure, further, lineFont, maxW)) rows.push_back({std::move(line), false});
    double total = 0;
    for (auto const& row : rows) total += measure.lineHeight(row.isTitle ? titleFont : lineFont);
    // Three rows of 20 in a box 100 high make a total of 60, so the first row starts 20 below the
    // top.
    double y = r.m_y + (r.m_height - total) / 2;
    for (auto const& row : rows) {
      FontSpec const font = row.isTitle ? titleFont : lineFont;
      wxString const s8 = kit::fromUtf8(row.text);
      double const x = centred ? r.m_x + r.m_width / 2 - extent(gc, s8, font).x / 2.0 : r.m_x + px(10);
      text(gc, s8, font, row.isTitle ? titleColour : lineColour, x, y);
      y += measure.lineHeight(font);
    }
  }

  // Draws one row per slot, in the order turn highlight, colour dot, label, focus ring, so that
  // the highlight lies under the text and the ring over everything.
  void seats(CanvasLayout const& layout, std::vector<games::Seat> const& list, std::optional<std::size_t> focusRow,
             bool listFocused) {
    title("Players", layout.caption);
    for (auto const& slot : layout.slots) {
      // A slot refers to its seat by index, and a row beyond the end of the list is passed over
      // rather than read.
      if (slot.row >= list.size()) continue;
      auto const& seat = list[slot.row];
      auto const r = toD(slot.rect);
      if (seat.isTurn) roundRect(gc, r, px(8), colour(t.accentFill), wxColour(), 1);
      gc.SetBrush(gc.CreateBrush(wxBrush(colour(t.seatColours[static_cast<std::size_t>(games::seatColour(seat.seat))]))));
      gc.SetPen(wxNullGraphicsPen);
      // The dot is 14 units across, so starting 7 above the middle of the row centres it.
      gc.DrawEllipse(r.m_x + px(10), r.m_y + r.m_height / 2 - px(7), px(14), px(14));
      FontSpec const font{15, seat.isYou};
      auto const label = kit::fromUtf8(seat.label);
      int const th = extent(gc, label, font).y;
      text(gc, label, font, seat.isTurn ? colour(t.accentText) : fg(), r.m_x + px(36), r.m_y + (r.m_height - th) / 2);
      // An empty focusRow never equals a row number, so no ring is drawn when nothing has the
      // focus.
      if (listFocused && focusRow == slot.row) focusRing(r, 2, 10, colour(t.accent));
    }
  }

  // Each row is a muted label followed by a bold value. The value starts where the measured label
  // ends plus a gap of 5, so the colon has to be part of the measured string. Both share the y
  // worked out from the label's height.
  void infoItems(CanvasLayout const& layout, std::vector<games::InfoItem> const& items,
                 std::optional<std::size_t> focusRow, bool listFocused) {
    title("Table", layout.caption);
    for (auto const& slot : layout.slots) {
      if (slot.row >= items.size()) continue;
      auto const r = toD(slot.rect);
      roundRect(gc, r, px(8), wxColour(), colour(t.line), s);
      auto const label = kit::fromUtf8(items[slot.row].label + ":");
      auto const size = extent(gc, label, {14, false});
      double const y = r.m_y + (r.m_height - size.y) / 2;
      text(gc, label, {14, false}, colour(t.muted), r.m_x + px(12), y);
      text(gc, kit::fromUtf8(items[slot.row].value), {14, true}, fg(), r.m_x + px(12) + size.x + px(5), y);
      if (listFocused && focusRow == slot.row) focusRing(r, 2, 10, colour(t.accent));
    }
  }
};

// The most pixels a canvas keeps its surface for (a wide table's zone is a
// tenth of it).
constexpr long long kMostLayerPixels = 2'000'000;

// The zone canvas's paint: surface, title, then pieces or a board.
struct ZonePainter : Painter {
  // These references, like the ones in Painter, point at the canvas's own state and are only read
  // during the paint.
  TableCanvas::ZoneLook const& look;
  CanvasLayout const& layout;
  int sizeBase;
  std::optional<std::size_t> focusRow;
  bool listFocused;
  std::optional<std::size_t> hover;
  // Where the canvas lies in its parent; surface() uses it to bring the shared surface area into
  // this canvas's own coordinates.
  wxPoint position;
  // The kept picture of the surface, owned by the canvas so that it lasts from one paint to the
  // next. With null the surface is drawn directly each time.
  TableCanvas::SurfaceLayer* layer = nullptr;

  // Felt and water count as dark; the board surface does not. The answer decides the ring colours
  // and the look of text pieces, so a new dark surface has to be added here as well.
  bool darkSurface() const {
    return look.onSurface && (look.surface == games::Surface::Felt || look.surface == games::Surface::Water);
  }
  wxColour zoneText() const {
    switch (look.surface) {
      case games::Surface::Felt: return colour(t.feltText);
      case games::Surface::Board: return colour(t.boardText);
      case games::Surface::Water: return colour(t.waterText);
      case games::Surface::None: break;
    }
    return fg();
  }
  // Away from a surface captions are muted. Felt has a muted colour of its own, while water and
  // the remaining surfaces use their full text colour.
  wxColour captionColour() const {
    if (!look.onSurface) return colour(t.muted);
    if (look.surface == games::Surface::Felt) return colour(t.feltMuted);
    if (look.surface == games::Surface::Water) return colour(t.waterText);
    return zoneText();
  }
  // On a dark surface chosen is yellow and focus is white, so the two can be told apart. Elsewhere
  // both are the accent colour and only their different gaps separate them.
  wxColour chosenRing() const { return darkSurface() ? wxColour(255, 213, 74) : colour(t.accent); }
  wxColour focusColour() const { return darkSurface() ? wxColour(255, 255, 255) : colour(t.accent); }

  // The surface as one key of numbers: what it is drawn from.
  std::vector<double> surfaceKey(wxRect2DDouble const& area) const {
    // Whatever drawSurface() reads has to be in this key. A new input left out would let surface()
    // go on showing a bitmap drawn with the old value.
    std::vector<double> key{double(client.x), double(client.y), area.m_x, area.m_y, area.m_width, area.m_height,
                            double(static_cast<int>(look.surface)), double(t.highContrast), double(look.mineStart), s};
    // The colours themselves are stored, so a change of theme gives a different key and a redraw.
    for (Rgb const& c : {t.plainSurface, t.felt, t.feltEdge, t.boardSurface, t.water, t.waterEdge, t.line})
      key.insert(key.end(), {double(c.r), double(c.g), double(c.b)});
    return key;
  }

  // Draws directly, or through a bitmap kept in `layer` that is redrawn only when its key changes.
  // Computing a gradient for each paint is the cost this saves, so flat surfaces do not use the
  // bitmap.
  void surface() {
    // The area is given in the parent's coordinates. With the area at x = 10 and this canvas at x
    // = 210, it starts at -200 here, so the gradient and rounded corners belong to the whole
    // surface and this canvas shows its part of them.
    wxRect2DDouble area(look.surfaceArea.x - position.x, look.surfaceArea.y - position.y, look.surfaceArea.width,
                        look.surfaceArea.height);
    // Without a usable area the canvas itself becomes the surface.
    if (look.surfaceArea.width < 1 || look.surfaceArea.height < 1) area = {0, 0, double(client.x), double(client.y)};
    // A gradient is kept as a bitmap of the canvas's own pixels; at another
    // content scale it would be resampled, and a very tall canvas would
    // hold a bitmap as big as itself, so those are drawn every time.
    bool const gradient = look.surface == games::Surface::Felt || look.surface == games::Surface::Water;
    // Widening before the multiplication keeps a huge canvas from overflowing int. A canvas of
    // 2000 by 1000 is exactly at the limit and still kept. The checks for zero matter because an
    // image needs a positive size.
    bool const small = client.x > 0 && client.y > 0 && static_cast<long long>(client.x) * client.y <= kMostLayerPixels;
    if (layer == nullptr || !gradient || !small || gc.GetContentScaleFactor() != 1.0) {
      drawSurface(gc, area);
      return;
    }
    auto key = surfaceKey(area);
    // A bitmap that is null, as before the first paint, is rebuilt even if the keys happen to
    // match.
    if (key != layer->key || layer->bitmap.IsNull()) {
      wxImage image(client.x, client.y, true);
      image.InitAlpha();
      // InitAlpha() starts out opaque, so the alpha is cleared by hand. Otherwise the pixels
      // outside the rounded corners would come out black instead of letting the background
      // through.
      std::fill_n(image.GetAlpha(), static_cast<std::size_t>(client.x) * static_cast<std::size_t>(client.y), 0);
      {
        // The context writes its drawing into the image when it is destroyed, so this block must
        // close before the image is turned into a bitmap.
        std::unique_ptr<wxGraphicsContext> own(wxGraphicsContext::Create(image));
        if (!own) {
          // With no context for the image the surface is drawn directly. The layer is left
          // untouched, so the next paint tries again.
          drawSurface(gc, area);
          return;
        }
        own->SetAntialiasMode(gc.GetAntialiasMode());
        drawSurface(*own, area);
      }
      layer->bitmap = gc.CreateBitmapFromImage(image);
      // Stored only once the bitmap has been made, so the key describes what the bitmap holds.
      layer->key = std::move(key);
    }
    gc.DrawBitmap(layer->bitmap, 0, 0, client.x, client.y);
  }

  // Draws on `on`, which is either the window's context or the one for the kept image. Everything
  // in here, the glow brush included, must be made from `on` and not from `gc`.
  void drawSurface(wxGraphicsContext& on, wxRect2DDouble const& area) {
    on.PushState();
    double const big = std::max(area.m_width, area.m_height);
    switch (look.surface) {
      case games::Surface::None: on.SetBrush(on.CreateBrush(wxBrush(colour(t.plainSurface)))); break;
      // For an area of 800 by 600 the light sits at (400, 210) and fades to the edge colour over
      // 0.7 * 800 = 560 pixels.
      case games::Surface::Felt: on.SetBrush(glow(on, area, 0.5, 0.35, 0.7 * big, t.felt, t.feltEdge)); break;
      case games::Surface::Board: on.SetBrush(on.CreateBrush(wxBrush(colour(t.boardSurface)))); break;
      case games::Surface::Water: on.SetBrush(glow(on, area, 0.4, 0.3, 0.75 * big, t.water, t.waterEdge)); break;
    }
    // A plain surface needs its line to be seen at all; the coloured ones get a line only in high
    // contrast, where it is 2 wide instead of 1.
    if (look.surface == games::Surface::None || t.highContrast)
      on.SetPen(on.CreatePen(wxGraphicsPenInfo(colour(t.line), t.highContrast ? 2 : 1)));
    else
      on.SetPen(wxNullGraphicsPen);
    // One pixel less each way keeps the right and bottom border inside the area.
    on.DrawRoundedRectangle(area.m_x, area.m_y, area.m_width - 1, area.m_height - 1, px(20));
    if (look.mineStart) {
      // Dark ink on the light board, white on the rest, both translucent so the surface shows
      // through.
      wxColour const c = look.surface == games::Surface::Board ? wxColour(59, 42, 16, 77) : wxColour(255, 255, 255, 71);
      on.SetPen(on.CreatePen(wxGraphicsPenInfo(c, px(2), wxPENSTYLE_SHORT_DASH)));
      on.StrokeLine(0, px(1), client.x, px(1));
    }
    on.PopState();
  }

  // The surface goes first because it covers the canvas; the title and the pieces are laid over
  // it.
  void paint() {
    bool const list = look.plan.arrange == games::Arrangement::List;
    if (look.onSurface)
      surface();
    else if (look.plan.area == games::ZoneArea::Side)
      roundRect(gc, {0.5, 0.5, client.x - 1.0, client.y - 1.0}, px(16), wxColour(), colour(t.line), 1);
    auto const label = kit::fromUtf8(look.zone.label);
    FontSpec const titleFont{16, true};
    auto const& cap = layout.caption;
    // On a surface the title is centred over its caption rectangle; in a list, or away from a
    // surface, it starts at the left to line up with the rows.
    double const tx = !look.onSurface || list ? cap.x : cap.x + cap.w / 2.0 - extent(gc, label, titleFont).x / 2.0;
    text(gc, label, titleFont, zoneText(), tx, cap.y);
    // An empty zone ends here with a short notice, so board() and piece() run only when there is
    // at least one piece.
    if (look.zone.pieces.empty()) {
      wxString const nothing = "Nothing here.";
      FontSpec const font{13, false};
      double const x = !look.onSurface || list ? cap.x : client.x / 2.0 - extent(gc, nothing, font).x / 2.0;
      text(gc, nothing, font, look.onSurface ? zoneText() : colour(t.muted), x, cap.y + cap.h - 1 + px(12));
      return;
    }
    if (look.plan.arrange == games::Arrangement::Board)
      board();
    else
      for (auto const& slot : layout.slots) piece(slot);
  }

  // Moves the tones down by one, so the first real tone gives 0 and indexes the theme's tone
  // tables directly. No tone gives -1, which callers must test for before indexing.
  int toneIndex(games::Piece const& p) const {
    auto const tone = games::toneOf(look.layout, p);
    return tone == games::Tone::None ? -1 : static_cast<int>(tone) - 1;
  }

  void piece(Slot const& slot);
  void marks(Slot const& slot, games::Piece const& p, Look pl, wxRect2DDouble r, int lift, bool chosen);
  void playingCard(games::Piece const& p, wxRect2DDouble r);
  void die(games::Piece const& p, wxRect2DDouble r);
  void drawBack(wxRect2DDouble r);
  void drawSuit(char suit, wxColour const& ink, wxRect2DDouble card, double cx, double cy, double size, bool turned);
  void board();
  void links(games::BoardPlan const& bp, double cell);
};

// Suit outlines are given on a grid of 100 by 100. They are scaled to a square of side `b` whose
// top left corner is (x, y); a flip is applied on the grid, before scaling, so the square stays in
// place.
wxGraphicsPath suitPathIn(wxGraphicsContext& gc, char suit, double x, double y, double b, bool flip) {
  auto path = gc.CreatePath();
  double const k = b / 100;
  auto const at = [&](PointD p) {
    if (flip) p = turned(p);
    return wxPoint2DDouble(x + p.x * k, y + p.y * k);
  };
  for (auto const& op : suitPath(suit)) {
    switch (op.kind) {
      case PathOp::Move: path.MoveToPoint(at(op.p[0])); break;
      case PathOp::Line: path.AddLineToPoint(at(op.p[0])); break;
      case PathOp::Curve: path.AddCurveToPoint(at(op.p[0]), at(op.p[1]), at(op.p[2])); break;
      case PathOp::Close: path.CloseSubpath(); break;
      case PathOp::Circle: {
        auto const c = at(op.p[0]);
        // The second point of a circle carries its radius in x, so it is scaled but not moved or
        // flipped.
        path.AddCircle(c.m_x, c.m_y, op.p[1].x * k);
        break;
      }
    }
  }
  return path;
}

// Positions and sizes are in hundredths of the card's width, which makes a card 100 by 140. On a
// card 200 wide, u is 2: a suit of size 12 at cx = 12 is 24 pixels wide and starts 12 pixels in
// from the left.
void ZonePainter::drawSuit(char suit, wxColour const& ink, wxRect2DDouble card, double cx, double cy, double size,
                           bool flip) {
  double const u = card.m_width / 100;
  double const b = size * u;
  auto const path = suitPathIn(gc, suit, card.m_x + cx * u - b / 2, card.m_y + cy * u - b / 2, b, flip);
  gc.SetPen(wxNullGraphicsPen);
  gc.SetBrush(gc.CreateBrush(wxBrush(ink)));
  // With the odd-even rule, the overlaps between the parts of a suit would be left as holes.
  gc.FillPath(path, wxWINDING_RULE);
}

// Draws the body, the two corner indexes, then the middle: one large suit for an ace, a framed
// letter for J, Q and K, or pips. A piece that is not a playing card draws nothing.
void ZonePainter::playingCard(games::Piece const& p, wxRect2DDouble r) {
  auto const face = games::playingCard(p);
  if (!face) return;
  double const w = r.m_width;
  double const u = w / 100;
  shadow(gc, r, 0.08 * w);
  roundRect(gc, r, 0.08 * w, colour(t.cardFace), colour(t.cardEdge), t.lineWidth);
  wxColour const ink = colour(face->suit == 'D' || face->suit == 'H' ? t.cardRed : t.cardInk);
  FontSpec const index{indexFontPx(face->rank, w), true};
  auto const rank = kit::fromUtf8(face->rank);
  double descent = 0;
  auto const size = extent(gc, rank, index, &descent);
  // Centres the rank at 12 and puts its baseline at 21. With u = 1, a height of 16 and a descent
  // of 3, the text starts at 21 - 13 = 8.
  text(gc, rank, index, ink, r.m_x + 12 * u - size.x / 2.0, r.m_y + 21 * u - (size.y - descent));
  gc.PushState();
  // The opposite corner: 88 is 100 - 12 and 119 is 140 - 21. Moving the origin there before the
  // half turn lets the same offsets draw the index upside down.
  gc.Translate(r.m_x + 88 * u, r.m_y + 119 * u);
  gc.Rotate(std::numbers::pi);
  text(gc, rank, index, ink, -size.x / 2.0, -(size.y - descent));
  gc.PopState();
  drawSuit(face->suit, ink, r, 12, 31, 12, false);
  drawSuit(face->suit, ink, r, 88, 109, 12, true);
  if (face->rank == "A") {
    drawSuit(face->suit, ink, r, 50, 70, 44, false);
  } else if (face->rank == "J" || face->rank == "Q" || face->rank == "K") {
    gc.SetBrush(gc.CreateBrush(wxBrush(wxColour(ink.Red(), ink.Green(), ink.Blue(), 18))));
    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(wxColour(ink.Red(), ink.Green(), ink.Blue(), 115), std::max(1.5 * u, 1.0))));
    gc.DrawRoundedRectangle(r.m_x + 23 * u, r.m_y + 17 * u, 54 * u, 106 * u, 5 * u);
    drawSuit(face->suit, ink, r, 50, 42, 20, false);
    FontSpec const court{courtFontPx(w), true};
    double d = 0;
    auto const letter = extent(gc, rank, court, &d, true);
    // Measured above with the same serif flag, so the letter is centred at 50 with its baseline at
    // 98.
    text(gc, rank, court, ink, r.m_x + 50 * u - letter.x / 2.0, r.m_y + 98 * u - (letter.y - d), true);
  } else if (auto const* pips = cardPips(face->rank)) {
    // Pips below the middle of the card, at 70, are turned upside down; one exactly on the middle
    // stays upright. A rank without a pip table draws no middle.
    for (auto const& pip : *pips) drawSuit(face->suit, ink, r, pip.x, pip.y, 17, pip.y > 70);
  }
}

void ZonePainter::die(games::Piece const& p, wxRect2DDouble r) {
  double const u = r.m_width / 100;
  // An inset of 3 on each side leaves 94 of the 100 units for the body.
  wxRect2DDouble const body(r.m_x + 3 * u, r.m_y + 3 * u, 94 * u, 94 * u);
  shadow(gc, body, 18 * u);
  roundRect(gc, body, 18 * u, colour(t.cardFace), colour(t.cardEdge), t.lineWidth);
  gc.SetBrush(gc.CreateBrush(wxBrush(colour(t.cardInk))));
  gc.SetPen(wxNullGraphicsPen);
  // Pips are 19 units across, so taking 9.5 off turns a centre into the corner DrawEllipse wants.
  // A die without a face asks for the pips of 0.
  for (auto const& pip : diePips(games::dieFace(p).value_or(0)))
    gc.DrawEllipse(r.m_x + (pip.x - 9.5) * u, r.m_y + (pip.y - 9.5) * u, 19 * u, 19 * u);
}

// Builds the back in layers: shadow, card, coloured panel, crossed lines held inside the panel,
// then a light frame on top of them.
void ZonePainter::drawBack(wxRect2DDouble r) {
  double const u = r.m_width / 100;
  double const radius = 0.08 * r.m_width;
  shadow(gc, r, radius);
  roundRect(gc, r, radius, colour(t.cardFace), colour(t.cardEdge), t.lineWidth);
  wxRect2DDouble const panel(r.m_x + 7 * u, r.m_y + 7 * u, 86 * u, r.m_height - 14 * u);
  roundRect(gc, panel, 5 * u, colour(t.cardBack), wxColour(), 1);
  gc.PushState();
  // The diagonals start and end outside the panel, so without the clip they would run over the
  // card's white edge.
  gc.Clip(panel.m_x, panel.m_y, panel.m_width, panel.m_height);
  gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(colour(t.cardBackLine), std::max(3 * u, 1.0))));
  // Lines at 45 degrees that are 14 units apart are 14 * sqrt(2) apart along the edge. The floor
  // of 1 pixel keeps the step positive, so the loop below ends.
  double const step = std::max(14 * u * std::numbers::sqrt2, 1.0);
  // Each line moves as far across as down. It must start a full panel height to the left, or the
  // lower left corner would stay bare.
  for (double o = -panel.m_height; o < panel.m_width + panel.m_height; o += step) {
    gc.StrokeLine(panel.m_x + o, panel.m_y, panel.m_x + o + panel.m_height, panel.m_y + panel.m_height);
    gc.StrokeLine(panel.m_x + o, panel.m_y + panel.m_height, panel.m_x + o + panel.m_height, panel.m_y);
  }
  gc.ResetClip();
  gc.PopState();
  gc.SetBrush(wxNullGraphicsBrush);
  gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(wxColour(255, 255, 255, 140), std::max(1.5 * u, 1.0))));
  gc.DrawRoundedRectangle(r.m_x + 13 * u, r.m_y + 13 * u, 74 * u, r.m_height - 26 * u, 3 * u);
}

// Fits a rectangle to the look, draws the face in it, and hands the same rectangle to marks(). A
// new look therefore needs a case in both switches, unless the default rectangle suits it.
void ZonePainter::piece(Slot const& slot) {
  if (slot.row >= look.zone.pieces.size()) return;
  auto const& p = look.zone.pieces[slot.row];
  auto const arrange = look.plan.arrange;
  Look const pl = lookOf(p, look.plan);
  auto const lines = games::faceLines(p);
  bool const chosen = games::isChosen(p, look.chosen);
  bool const isHovered = hover == slot.row;
  int const lift = liftOf(chosen, isHovered, arrange);
  double const L = px(lift);
  auto const sr = toD(slot.rect);
  wxRect2DDouble r;
  switch (pl) {
    case Look::CardFace:
    case Look::CardBack:
    case Look::Back: {
      double const w = px(baseSize(pl, look.plan.size, sizeBase));
      // The card is centred in its slot and moved up by the lift; its height is always 1.4 times
      // its width.
      r = {sr.m_x + (sr.m_width - w) / 2, sr.m_y - L, w, 1.4 * w};
      // A pile is three backs, each 3 units up and left of the last. Starting at (+3, +6) puts
      // them at x +3, 0 and -3 and y +6, +3 and 0, so the pile is centred and its top card is
      // level with a single one.
      if (pl == Look::Back) {
        r.m_x += px(3);
        r.m_y += px(6);
      }
      break;
    }
    case Look::Die:
    case Look::Glyph: {
      double const w = px(baseSize(pl, look.plan.size, sizeBase));
      r = {sr.m_x + (sr.m_width - w) / 2, sr.m_y - L, w, w};
      break;
    }
    default:
      if (arrange == games::Arrangement::Tiles || arrange == games::Arrangement::List) {
        r = sr;
      } else {
        // The slot also holds the caption and a chip for each seat. The 23 per seat must match the
        // step marks() takes between chips: two seats take 46 units off the height.
        double const below = captionHeight(measure, p, s) + static_cast<double>(p.seats.size()) * px(23);
        r = {sr.m_x, sr.m_y - L, sr.m_width, sr.m_height - below};
      }
  }
  int const tone = toneIndex(p);
  // Raises -1 to 0 so the cast gives a valid index; the value means something only where `tone >=
  // 0` is tested too.
  auto const ti = static_cast<std::size_t>(std::max(tone, 0));
  switch (pl) {
    case Look::CardFace: playingCard(p, r); break;
    case Look::CardBack: drawBack(r); break;
    case Look::Back:
      // Drawn from the back forwards, so the last one ends up on top.
      for (int i = 0; i < 3; ++i) drawBack({r.m_x - px(3 * i), r.m_y - px(3 * i), r.m_width, r.m_height});
      break;
    case Look::TextCard: {
      shadow(gc, r, px(8));
      roundRect(gc, r, px(8), colour(t.cardFace), colour(t.cardEdge), t.lineWidth);
      if (tone >= 0) {
        gc.PushState();
        // The whole rounded card is filled again but only its top 7 units show, so the tone strip
        // follows the curve of the corners.
        gc.Clip(r.m_x, r.m_y, r.m_width, px(7));
        roundRect(gc, r, px(8), colour(t.toneStrong[ti]), wxColour(), 1);
        gc.ResetClip();
        gc.PopState();
      }
      bool const small = look.plan.size == games::ZoneSize::Small;
      drawFaceLines(lines, r, {small ? 11 : 14, true}, {11, false}, colour(t.cardInk), colour(t.cardMuted), true);
      break;
    }
    case Look::Die: die(p, r); break;
    case Look::Glyph: {
      roundRect(gc, {r.m_x, r.m_y + 1, r.m_width, r.m_height}, px(6), wxColour(0, 0, 0, 77), wxColour(), 1);
      roundRect(gc, r, px(6), colour(t.glyphFace), t.highContrast ? colour(t.glyphInk) : wxColour(), 2);
      auto const title = kit::fromUtf8(lines.title);
      auto const size = extent(gc, title, {22, true});
      text(gc, title, {22, true}, colour(t.glyphInk), r.m_x + (r.m_width - size.x) / 2, r.m_y + (r.m_height - size.y) / 2);
      break;
    }
    case Look::Tile: {
      Rgb fill = tone >= 0 ? t.toneFill[ti] : t.tile;
      Rgb border = t.line;
      Rgb ink = tone >= 0 ? t.toneInk[ti] : t.tileText;
      // The later rule wins: a reveal replaces the tone's colours, and being chosen replaces both.
      // Hovering changes just the border, and only on a piece that is not chosen.
      if (p.reveal == "correct" || p.reveal == "winner") {
        fill = t.toneFill[0], border = t.toneStrong[0], ink = t.toneInk[0];
      } else if (p.reveal == "wrong") {
        fill = t.toneFill[1], border = t.toneStrong[1], ink = t.toneInk[1];
      }
      if (chosen) {
        fill = t.accentFill, border = t.accent, ink = t.accentText;
      } else if (isHovered) {
        border = t.accent;
      }
      roundRect(gc, r, px(12), colour(fill), colour(border), px(2));
      bool const glyph = games::isGlyph(lines.title) && lines.lines.empty();
      FontSpec const titleFont{glyph ? 22 : look.plan.size == games::ZoneSize::Large ? 19 : 16, true};
      wxColour const lineColour = tone >= 0 || chosen ? colour(ink) : colour(t.muted);
      drawFaceLines(lines, r, titleFont, {13, false}, colour(ink), lineColour, true);
      break;
    }
    case Look::Text:
    case Look::Cell: {
      // Set in steps, each overriding the one before: the plain tile, translucent black on a dark
      // surface, then the tone's fill and ink.
      wxColour fill = colour(t.tile), border = colour(t.line), ink = colour(t.tileText);
      if (darkSurface()) fill = wxColour(0, 0, 0, 71), border = wxColour(255, 255, 255, 89), ink = zoneText();
      if (tone >= 0) fill = colour(t.toneFill[ti]), ink = colour(t.toneInk[ti]);
      bool const stark = t.highContrast && darkSurface();
      if (stark) fill = *wxBLACK, border = *wxWHITE;
      roundRect(gc, r, px(10), fill, border, stark ? 2 : 1);
      drawFaceLines(lines, r, {14, true}, {13, false}, ink, ink, arrange != games::Arrangement::List);
      break;
    }
  }
  // Comes last, because the veil, the rings and the badge lie over the finished face.
  marks(slot, p, pl, r, lift, chosen);
}

void ZonePainter::marks(Slot const& slot, games::Piece const& p, Look pl, wxRect2DDouble r, int lift, bool chosen) {
  // While the zone is actionable, pieces that cannot be selected are dimmed. This goes before the
  // rings and the badge so that they keep their full colour.
  if (look.actionable && !p.selectable) roundRect(gc, r, px(8), wxColour(0, 0, 0, veilAlpha(t)), wxColour(), 1);
  // A tile already shows that it is chosen by its own colours.
  if (chosen && pl != Look::Tile) ring(gc, r, px(2), px(3), px(8), chosenRing());
  bool const good = p.reveal == "correct" || p.reveal == "winner";
  // Same gap, width and radius as the chosen ring, so on a right answer that was chosen it covers
  // that ring.
  if (good && pl != Look::Tile) ring(gc, r, px(2), px(3), px(8), colour(t.toneStrong[0]));
  if (!p.reveal.empty()) {
    // The corner of the badge, not its centre. Being 24 across and starting 16 left of the piece's
    // edge and 8 above it, it sticks out by 8 at the right and the top.
    double const cx = r.m_x + r.m_width - px(16), cy = r.m_y - px(8), d = px(24);
    gc.SetBrush(gc.CreateBrush(wxBrush(colour(p.reveal == "wrong" ? t.toneStrong[1] : t.toneStrong[0]))));
    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(colour(t.tile), px(2))));
    gc.DrawEllipse(cx, cy, d, d);
    wxString const symbol = p.reveal == "wrong" ? wxString::FromUTF8("✕")
                            : p.reveal == "winner" ? wxString::FromUTF8("★")
                                                   : wxString::FromUTF8("✓");
    auto const size = extent(gc, symbol, {14, true});
    text(gc, symbol, {14, true}, *wxWHITE, cx + (d - size.x) / 2, cy + (d - size.y) / 2);
  }
  auto const sr = toD(slot.rect);
  // Adds the lift back, so the caption stays put while the piece rises. For a card 140 high in a
  // slot at 100 with a lift of 10, 90 + 10 + 140 + 5 = 245, the same as without the lift.
  double ty = r.m_y + px(lift) + r.m_height + px(5);
  if (auto const caption = captionOf(p)) {
    FontSpec const font{12, false};
    for (auto const& line : wrap(measure, *caption, font, static_cast<int>(px(120)))) {
      auto const s8 = kit::fromUtf8(line);
      text(gc, s8, font, captionColour(), sr.m_x + sr.m_width / 2 - extent(gc, s8, font).x / 2.0, ty);
      ty += measure.lineHeight(font);
    }
    ty += px(5);
  }
  for (auto const m : p.seats) {
    auto const it = look.seatNames.find(m);
    // A seat without a name still gets its chip and coloured dot, with empty text.
    auto const name = kit::fromUtf8(it == look.seatNames.end() ? std::string() : it->second);
    FontSpec const font{12, true};
    // Of the 26 units, 20 lie before the name, for the dot, and 6 after it. The chip stops growing
    // at 120.
    double const cw = std::min(px(26) + measure.textWidth(name.utf8_string(), font), px(120));
    wxRect2DDouble const chip(sr.m_x + (sr.m_width - cw) / 2, ty, cw, px(18));
    roundRect(gc, chip, px(9), colour(t.tile), wxColour(), 1);
    gc.SetBrush(gc.CreateBrush(wxBrush(colour(t.seatColours[static_cast<std::size_t>(games::seatColour(m))]))));
    gc.SetPen(wxNullGraphicsPen);
    gc.DrawEllipse(chip.m_x + px(4), ty + px(3), px(12), px(12));
    text(gc, name, font, colour(t.tileText), chip.m_x + px(20), ty + (px(18) - measure.lineHeight(font)) / 2);
    // A chip of 18 and a gap of 5; piece() reserves this same 23 per seat.
    ty += px(23);
  }
  // The gap is 3 where the chosen ring has 2, so both can be seen on one piece.
  if (listFocused && focusRow == slot.row) ring(gc, r, px(3), px(3), px(10), focusColour());
}

// Goes over the slots twice with the links in between: squares and their text first, then snakes,
// ladders and arrows, then tokens and rings. In a single pass the links would hide the tokens, or
// later squares would cover the links.
void ZonePainter::board() {
  auto const bp = games::boardPlan(look.zone, look.plan.board ? &*look.plan.board : nullptr);
  bool const water = look.surface == games::Surface::Water;
  auto const isOutside = [&](std::string const& id) {
    return std::find(bp.outside.begin(), bp.outside.end(), id) != bp.outside.end();
  };
  double cell = 0;
  for (auto const& slot : layout.slots) {
    auto const& p = look.zone.pieces[slot.row];
    bool const outside = isOutside(p.id);
    // Taking 1.5 off each side leaves 3 pixels of surface between neighbouring squares.
    wxRect2DDouble const R(slot.rect.x + 1.5, slot.rect.y + 1.5, slot.rect.w - 3, slot.rect.h - 3);
    Rgb const light = water ? t.poolLight : t.squareLight;
    Rgb const darkSq = water ? t.poolDark : t.squareDark;
    Rgb ink = water ? t.poolInk : t.squareInk;
    auto const at = bp.cells.find(p.id);
    // Row plus column gives the chequer pattern: (1, 1) sums to 2 and is light, (1, 2) sums to 3
    // and is dark. Pieces outside the board are always light.
    int const parity = at == bp.cells.end() ? 0 : at->second.first + at->second.second;
    Rgb fill = outside || parity % 2 == 0 ? light : darkSq;
    if (int const tone = toneIndex(p); tone >= 0) {
      fill = t.toneFill[static_cast<std::size_t>(tone)];
      ink = t.toneInk[static_cast<std::size_t>(tone)];
    }
    double const radius = outside ? px(8) : water ? 0.3 * R.m_width : px(4);
    roundRect(gc, R, radius, colour(fill), t.highContrast ? colour(ink) : wxColour(), 1);
    // The unit for margins and type. A square uses its own width; a piece outside the board uses a
    // fixed 52, so its margin does not grow with its width.
    double const q = outside ? px(52) : R.m_width;
    double ty = R.m_y + 0.07 * q;
    if (!outside && look.plan.board && look.plan.board->valueCaption && !p.value.is_null()) {
      // Strings are taken as they are, since dump() would put quotes around them; other values are
      // written as JSON.
      std::string const value = p.value.is_string() ? p.value.get<std::string>() : p.value.dump();
      // Type grows with the square but stays within 8 and 14 units: at scale 1 a square 47 wide
      // gives 11.28, cut to 11, and a very large one stops at 14.
      FontSpec const font{static_cast<int>(std::clamp(0.24 * q, px(8), px(14))), true};
      text(gc, kit::fromUtf8(value), font, colour(ink), R.m_x + 0.09 * q, ty);
      ty += 0.24 * q + 0.04 * q;
    }
    if (outside || p.face) {
      FontSpec const font{outside ? static_cast<int>(px(13)) : static_cast<int>(std::clamp(0.17 * q, px(7), px(12))), true};
      double const x = outside ? R.m_x + px(8) : R.m_x + 0.09 * q;
      // The width left is the square less a margin of 0.09 * q on each side.
      for (auto const& line : wrap(measure, games::faceLines(p).title, font, static_cast<int>(R.m_width - 0.18 * q))) {
        text(gc, kit::fromUtf8(line), font, colour(ink), x, ty);
        ty += measure.lineHeight(font);
      }
    }
    // Takes the full slot, not the inset square, because links() measures from one cell to the
    // next. It stays 0 when no piece lies on the board, and then no links are drawn.
    if (!outside) cell = slot.rect.w;
  }
  if (cell > 0 && !bp.links.empty()) links(bp, cell);
  for (auto const& slot : layout.slots) {
    auto const& p = look.zone.pieces[slot.row];
    auto const sr = toD(slot.rect);
    if (!p.seats.empty()) {
      bool const outside = isOutside(p.id);
      // On a square a token is 0.4 of the width, held between 10 and 26 units, so a square 50 wide
      // gets tokens of 20.
      double const dt = outside ? px(22) : std::clamp(0.4 * sr.m_width, px(10), px(26));
      // Tokens on a square start at the bottom right and go left; outside the board they start at
      // the left and go right. In a square 50 wide at scale 1 the first starts at 50 - 1 - 3 - 20
      // = 26.
      double x = outside ? sr.m_x + px(8) : sr.m_x + sr.m_width - 1 - 0.06 * sr.m_width - dt;
      double const y = outside ? sr.m_y + sr.m_height - 1 - px(6) - dt : sr.m_y + sr.m_height - 1 - 0.07 * sr.m_width - dt;
      FontSpec const font{std::max(static_cast<int>(0.55 * dt), 6), true};
      for (auto const m : p.seats) {
        auto const c = static_cast<std::size_t>(games::seatColour(m));
        gc.SetBrush(gc.CreateBrush(wxBrush(colour(t.seatColours[c]))));
        gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(colour(t.tokenRing), px(2))));
        gc.DrawEllipse(x, y, dt, dt);
        auto const it = look.seatNames.find(m);
        auto const initial = kit::fromUtf8(games::initialOf(it == look.seatNames.end() ? "?" : it->second));
        auto const size = extent(gc, initial, font);
        text(gc, initial, font, colour(t.seatInk[c]), x + (dt - size.x) / 2, y + (dt - size.y) / 2);
        // To the left the step is a token and 0.03 of the width: from 26 with tokens of 20 in a
        // square of 50, the next starts at 4.5.
        x += outside ? dt + px(4) : -(0.03 * sr.m_width + dt);
      }
    }
    wxRect2DDouble const R(sr.m_x + 1.5, sr.m_y + 1.5, sr.m_width - 3, sr.m_height - 3);
    if (games::isChosen(p, look.chosen)) ring(gc, R, px(1), px(3), px(6), chosenRing());
    if (listFocused && focusRow == slot.row) ring(gc, R, px(2), px(3), px(8), focusColour());
  }
}

// Draws each link between the centres of two cells. The centres are computed from one reference
// slot and the cell size, which relies on all cells being squares of side `c`.
void ZonePainter::links(games::BoardPlan const& bp, double c) {
  Slot const* ref = nullptr;
  for (auto const& slot : layout.slots)
    if (bp.cells.count(look.zone.pieces[slot.row].id)) {
      ref = &slot;
      break;
    }
  if (!ref) return;
  auto const [rr, rc] = bp.cells.at(look.zone.pieces[ref->row].id);
  // Rows and columns count from 1. A reference in column 3 at x = 100 with cells of 50 puts the
  // board's left edge at 100 - 2 * 50 = 0.
  PointD const origin{ref->rect.x - (rc - 1) * c, ref->rect.y - (rr - 1) * c};
  auto const centre = [&](std::string const& id) -> std::optional<PointD> {
    auto const it = bp.cells.find(id);
    if (it == bp.cells.end()) return std::nullopt;
    // Half a cell back from the far edge is the centre: column 3 with cells of 50 gives 2.5 * 50 =
    // 125 from the origin. An id that is not on the board gives nothing.
    return PointD{origin.x + (it->second.second - 0.5) * c, origin.y + (it->second.first - 0.5) * c};
  };
  // Link sizes are in hundredths of a cell, so they grow and shrink with the board.
  double const u = c / 100;
  gc.PushState();
  auto const pen = [&](Rgb col, int alpha, double width, wxPenStyle style = wxPENSTYLE_SOLID) {
    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(colour(col, alpha), width, style).Cap(wxCAP_ROUND).Join(wxJOIN_ROUND)));
  };
  auto const line = [&](PointD a, PointD b) { gc.StrokeLine(a.x, a.y, b.x, b.y); };
  for (auto const& link : bp.links) {
    auto const from = centre(link.from), to = centre(link.to);
    if (!from || !to) continue;
    double const dx = to->x - from->x, dy = to->y - from->y;
    // At least 1, so two ends at the same centre do not divide by zero; the direction is then (0,
    // 0).
    double const L = std::max(std::hypot(dx, dy), 1.0);
    // `e` points along the link with length 1 and `n` is at right angles to it; together they
    // place rails and arrowheads at any slope.
    PointD const e{dx / L, dy / L}, n{-e.y, e.x};
    if (link.kind == games::LinkKind::Snake) {
      auto const points = snakePoints(*from, *to, u);
      auto path = gc.CreatePath();
      path.MoveToPoint(points.front().x, points.front().y);
      for (std::size_t i = 1; i < points.size(); ++i) path.AddLineToPoint(points[i].x, points[i].y);
      pen(t.snakeBody, 230, 15 * u);
      gc.StrokePath(path);
      // The same path again, narrower and dotted, so the pattern lies along the middle of the
      // body.
      pen(t.snakeStripe, 230, 4 * u, wxPENSTYLE_DOT);
      gc.StrokePath(path);
      gc.PushState();
      gc.Translate(from->x, from->y);
      // The head sits at the start of the link, turned so that its own x axis points away from the
      // other end. Everything drawn up to PopState() is in that frame: the head reaches from -12
      // to 20, with the eyes towards the front.
      gc.Rotate(std::atan2(-e.y, -e.x));
      gc.SetPen(wxNullGraphicsPen);
      gc.SetBrush(gc.CreateBrush(wxBrush(colour(t.snakeBody))));
      gc.DrawEllipse(-12 * u, -12 * u, 32 * u, 24 * u);
      gc.SetBrush(gc.CreateBrush(*wxWHITE_BRUSH));
      gc.DrawEllipse(5 * u, -9 * u, 6 * u, 6 * u);
      gc.DrawEllipse(5 * u, 3 * u, 6 * u, 6 * u);
      // Drawn over the whites and a little further forward, so the snake looks ahead.
      gc.SetBrush(gc.CreateBrush(wxBrush(wxColour(17, 17, 17))));
      gc.DrawEllipse(7 * u, -8 * u, 3 * u, 3 * u);
      gc.DrawEllipse(7 * u, 4 * u, 3 * u, 3 * u);
      gc.PopState();
    } else if (link.kind == games::LinkKind::Ladder) {
      // The offset from the middle line to one rail; the rails are 30 units apart.
      PointD const w{15 * u * n.x, 15 * u * n.y};
      // Both ends are pulled in by 12 units, so the ladder stops short of the cell centres.
      PointD const a{from->x + 12 * u * e.x, from->y + 12 * u * e.y}, b{to->x - 12 * u * e.x, to->y - 12 * u * e.y};
      pen(t.ladderRung, 230, 5 * u);
      // Each distance is measured from `a`, along the ladder.
      for (double const along : ladderRungs(L, u)) {
        PointD const m{a.x + along * e.x, a.y + along * e.y};
        line({m.x + w.x, m.y + w.y}, {m.x - w.x, m.y - w.y});
      }
      // The rails come after the rungs and cover their ends.
      pen(t.ladderRail, 230, 7 * u);
      line({a.x + w.x, a.y + w.y}, {b.x + w.x, b.y + w.y});
      line({a.x - w.x, a.y - w.y}, {b.x - w.x, b.y - w.y});
    } else {
      auto const ends = arrowEnds(*from, *to, u);
      pen(t.linkArrow, 255, 6 * u);
      // The shaft stops at the base of the head; taken to the tip, its round cap would blunt the
      // point.
      line(ends.start, ends.base);
      auto path = gc.CreatePath();
      path.MoveToPoint(ends.tip.x, ends.tip.y);
      path.AddLineToPoint(ends.base.x + 11 * u * n.x, ends.base.y + 11 * u * n.y);
      path.AddLineToPoint(ends.base.x - 11 * u * n.x, ends.base.y - 11 * u * n.y);
      path.CloseSubpath();
      gc.SetPen(wxNullGraphicsPen);
      gc.SetBrush(gc.CreateBrush(wxBrush(colour(t.linkArrow))));
      gc.FillPath(path);
    }
  }
  gc.PopState();
}

}  // namespace

// Builds a new painter for each paint and runs the one step that fits the kind of canvas. For a
// zone, the surface layer is what carries over to the next paint.
void TableCanvas::paintOn(wxGraphicsContext& gc, wxSize client) const {
  Theme const& t = theme();
  double const s = drawScale(this);
  switch (canvasKind) {
    case Kind::Seats: Painter{*this, gc, t, s, client}.seats(layout, seats, focusRow, listFocused); break;
    case Kind::Info: Painter{*this, gc, t, s, client}.infoItems(layout, info, focusRow, listFocused); break;
    case Kind::Zone:
      // The inner braces fill the Painter base, and the rest follow the order in which ZonePainter
      // declares its fields; moving a field there means changing this list.
      ZonePainter{{*this, gc, t, s, client}, look, layout, sizeBase, focusRow, listFocused, hover, GetPosition(),
                  &surfaceLayer}
          .paint();
      break;
  }
}

}  // namespace talvoro::ui
