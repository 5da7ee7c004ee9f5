/*
 * Keeps a copy of what it is given to show, lays it out as slots for the current width, and uses
 * those slots to find the row under the mouse. The show methods replace the content and lay out
 * again, while focus, hover and surface changes only repaint. When the layout's height changes,
 * the canvas asks its owner, or else its parent, to lay out around it. Clicks go out through
 * callbacks as row numbers.
 */
#include "ui/games/table_canvas.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <utility>

#include "ui/games/canvas_look.h"

namespace talvoro::ui {

using canvas::colour;
using canvas::theme;
using canvas::WindowMeasure;

// On GTK, window coordinates are already logical pixels, and the flag tells drawScaleFor so. A
// null window counts as a scale of 1.0.
double drawScale(wxWindow const* window) {
#ifdef __WXGTK__
  bool const logical = true;
#else
  bool const logical = false;
#endif
  return drawScaleFor(window ? window->GetDPIScaleFactor() : 1.0, logical);
}

wxColour TableCanvas::noticeColour() {
  if (theme().highContrast) return wxColour();
  return colour(theme().notice);
}

TableCanvas::TableCanvas(wxWindow* parent, Kind kind) : canvasKind(kind) {
  // wxAutoBufferedPaintDC in onPaint needs this style. The base class was default-constructed, so
  // the window itself exists only after Create.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE);
  Bind(wxEVT_PAINT, &TableCanvas::onPaint, this);
  Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& event) {
    event.Skip();
    canvas::reloadTheme();
    Refresh();
  });
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    // Only a new width changes the layout. Ignoring height changes also keeps the resize that
    // follows a new minimum height from starting another round.
    if (GetClientSize().x != laidOutWidth) relayout();
  });
  Bind(wxEVT_MOTION, &TableCanvas::onMotion, this);
  Bind(wxEVT_LEAVE_WINDOW, &TableCanvas::onLeave, this);
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { onButton(e, false); });
  Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) { onButton(e, true); });
}

void TableCanvas::showZone(ZoneLook next) {
  look = std::move(next);
  laidOutWidth = -1;
  relayout();
}

void TableCanvas::showSeats(std::vector<games::Seat> next) {
  seats = std::move(next);
  laidOutWidth = -1;
  relayout();
}

void TableCanvas::showInfo(std::vector<games::InfoItem> items) {
  info = std::move(items);
  laidOutWidth = -1;
  relayout();
}

void TableCanvas::setFocusRow(std::optional<std::size_t> row, bool focused) {
  if (row == focusRow && focused == listFocused) return;
  focusRow = row;
  listFocused = focused;
  Refresh();
}

// showZone replaces the whole look, this area included, so an area set here lasts only until the
// next look arrives.
void TableCanvas::setSurfaceArea(wxRect const& area) {
  if (area == look.surfaceArea) return;
  look.surfaceArea = area;
  Refresh();
}

void TableCanvas::relayout() {
  int const clientW = GetClientSize().x;
  int const width = layoutWidth(clientW);
  sizeBase = sizeBaseOf(width);
  // Stores the raw client width, not the one from layoutWidth, because the size handler compares
  // it with the raw width.
  laidOutWidth = clientW;
  int const before = layout.height;
  WindowMeasure const measure(this);
  switch (canvasKind) {
    case Kind::Seats: layoutSeats(measure, width, seats.size(), layout); break;
    case Kind::Info: layoutInfo(measure, width, info, layout); break;
    case Kind::Zone: {
      ZoneShape const shape{look.zone, look.plan, look.seatNames, look.onSurface, look.surfaceFirst, look.surfaceLast};
      layoutZone(measure, width, sizeBase, shape, layout);
      break;
    }
  }
  // A relayout that ends at the same height only repaints and leaves the parent alone.
  if (layout.height != before) {
    SetMinSize(wxSize(-1, layout.height));
    // Queued on this window, so a canvas destroyed first drops it.
    CallAfter([this] {
      if (onHeightChange)
        onHeightChange();
      else if (GetParent())
        GetParent()->Layout();
    });
  }
  Refresh();
}

// Decides which rows react to hovering. Seats and information rows do throughout; a zone's piece
// does only while the zone is actionable and the piece itself is selectable.
bool TableCanvas::live(std::size_t row) const {
  if (canvasKind != Kind::Zone) return true;
  return look.actionable && row < look.zone.pieces.size() && look.zone.pieces[row].selectable;
}

std::optional<std::size_t> TableCanvas::rowAt(wxPoint const& point) const {
  // Searched from the back, so the later slot wins where two overlap: a point inside both slot 3
  // and slot 4 gives slot 4's row.
  for (auto it = layout.slots.rbegin(); it != layout.slots.rend(); ++it)
    if (it->rect.contains(point.x, point.y)) return it->row;
  return std::nullopt;
}

void TableCanvas::onMotion(wxMouseEvent& event) {
  auto row = rowAt(event.GetPosition());
  if (row && !live(*row)) row.reset();
  SetCursor(row ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
  if (row != hover) {
    hover = row;
    Refresh();
  }
}

void TableCanvas::onLeave(wxMouseEvent& event) {
  event.Skip();
  if (hover) {
    hover.reset();
    Refresh();
  }
}

// Reports the row under the pointer even when it isn't live, so the receiver decides what a click
// on it means. A click outside the slots is dropped.
void TableCanvas::onButton(wxMouseEvent& event, bool right) {
  auto const row = rowAt(event.GetPosition());
  auto const& callback = right ? onRightClick : onClick;
  if (row && callback) callback(*row);
}

void TableCanvas::onPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  // Declared after the paint DC and so destroyed before it, which finishes the drawing before the
  // buffer is copied to the screen. If no context can be made, the cleared background remains.
  std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
  if (!gc) return;
  gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
  paintOn(*gc, GetClientSize());
}

}  // namespace talvoro::ui
