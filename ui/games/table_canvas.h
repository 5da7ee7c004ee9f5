// The custom-drawn window that shows one zone, the seats or the table's
// information to sighted players; an accessible list beside it holds the
// focus and speaks the same rows. The canvas never takes the focus.
#pragma once

#include <wx/graphics.h>
#include <wx/window.h>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "games/planning.h"
#include "games/records.h"
#include "ui/games/canvas_rules.h"

namespace talvoro::ui {

class TableCanvas : public wxWindow {
 public:
  enum class Kind { Zone = 0, Seats = 1, Info = 2 };

  struct ZoneLook {
    games::Zone zone;
    games::ZonePlan plan;
    games::Layout layout;
    bool actionable = false;
    std::vector<std::string> chosen;
    std::map<std::int32_t, std::string> seatNames;
    games::Surface surface = games::Surface::None;
    bool onSurface = false;
    bool surfaceFirst = false;
    bool surfaceLast = false;
    bool mineStart = false;
    wxRect surfaceArea;
  };

  TableCanvas(wxWindow* parent, Kind kind);

  void showZone(ZoneLook look);
  void showSeats(std::vector<games::Seat> seats);
  void showInfo(std::vector<games::InfoItem> items);
  void setFocusRow(std::optional<std::size_t> row, bool listFocused);
  void setSurfaceArea(wxRect const& area);
  void relayout();
  bool live(std::size_t row) const;
  std::optional<std::size_t> rowAt(wxPoint const& point) const;

  bool AcceptsFocus() const override { return false; }
  bool AcceptsFocusFromKeyboard() const override { return false; }

  // The colour of the table screen's notice line; invalid (the default
  // colour) with increased contrast.
  static wxColour noticeColour();

  // Draws the canvas's content on a graphics context of the given client size.
  void paintOn(wxGraphicsContext& gc, wxSize client) const;

  std::function<void(std::size_t)> onClick;
  std::function<void(std::size_t)> onRightClick;
  std::function<void()> onHeightChange;

  Kind kind() const { return canvasKind; }
  CanvasLayout const& laidOut() const { return layout; }
  std::optional<std::size_t> hovered() const { return hover; }
  // The row shown as the list's selection, and whether it is ringed as focused.
  std::optional<std::size_t> shownRow() const { return focusRow; }
  bool ringed() const { return listFocused; }
  // Stands in for the mouse in tests.
  void hoverRow(std::optional<std::size_t> row) { hover = row; }

  // The table's surface as last painted: a gradient over the whole canvas
  // costs more than everything on it, and it changes only with the size,
  // the shared area and the theme.
  struct SurfaceLayer {
    std::vector<double> key;
    wxGraphicsBitmap bitmap;
  };

 protected:
  wxSize DoGetBestClientSize() const override { return {200, layout.height}; }

 private:
  void onPaint(wxPaintEvent&);
  void onMotion(wxMouseEvent& event);
  void onLeave(wxMouseEvent& event);
  void onButton(wxMouseEvent& event, bool right);

  Kind canvasKind;
  ZoneLook look;
  std::vector<games::Seat> seats;
  std::vector<games::InfoItem> info;
  CanvasLayout layout;
  int sizeBase = 600;
  int laidOutWidth = -1;
  std::optional<std::size_t> focusRow;
  bool listFocused = false;
  std::optional<std::size_t> hover;
  mutable SurfaceLayer surfaceLayer;
};

// The scale fixed lengths are drawn at, the same one layout uses.
double drawScale(wxWindow const* window);

}  // namespace talvoro::ui
