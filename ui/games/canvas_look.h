// What every table canvas draws and measures with: the table theme in
// force, its colours as toolkit colours, fonts made once, and text measured
// through the canvas window as layout and wrapping expect.
#pragma once

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/window.h>

#include <map>
#include <string>
#include <utility>

#include "ui/games/canvas_rules.h"

namespace talvoro::ui::canvas {

// The theme of the system's appearance; a colour change makes it again.
Theme& theme();
void reloadTheme();

wxColour colour(Rgb c, int alpha = 255);

// Fonts are kept once made: making one costs more than painting a card.
wxFont const& fontOf(FontSpec spec, bool serif = false);

class WindowMeasure : public Measure {
 public:
  explicit WindowMeasure(wxWindow const* window) : window(window) {}
  int textWidth(std::string const& text, FontSpec spec) const override;
  int lineHeight(FontSpec spec) const override;

 private:
  wxWindow const* window;
  mutable std::map<std::pair<int, bool>, int> heights;
};

}  // namespace talvoro::ui::canvas
