/*
 * Holds the drawing state that canvases share: one theme, rebuilt in place, and one cache of
 * fonts. WindowMeasure measures with the same cached fonts, never the serif ones, and keeps its
 * line heights by size and weight.
 */
#include "ui/games/canvas_look.h"

#include <wx/settings.h>

#include <tuple>

#include "kit/platform_helpers.h"

namespace talvoro::ui::canvas {

Theme& theme() {
  static Theme current = makeTheme(wxSystemSettings::GetAppearance().IsDark(), kit::highContrast());
  return current;
}

// Assigns into the same static object, so references already taken from theme() see the new
// colours.
void reloadTheme() { theme() = makeTheme(wxSystemSettings::GetAppearance().IsDark(), kit::highContrast()); }

wxColour colour(Rgb c, int alpha) { return {c.r, c.g, c.b, static_cast<unsigned char>(alpha)}; }

wxFont const& fontOf(FontSpec spec, bool serif) {
  static std::map<std::tuple<int, bool, bool>, wxFont> made;
  auto const key = std::make_tuple(spec.px, spec.bold, serif);
  if (auto const it = made.find(key); it != made.end()) return it->second;
  // Once 257 fonts are held, the next new one empties the cache, so a returned reference must not
  // be kept across later calls.
  if (made.size() > 256) made.clear();
  wxFontInfo info(wxSize(0, spec.px));
  info.Family(serif ? wxFONTFAMILY_ROMAN : wxFONTFAMILY_DEFAULT)
      .Weight(spec.bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
  if (serif) info.FaceName("DejaVu Serif");
  return made.emplace(key, wxFont(info)).first->second;
}

int WindowMeasure::textWidth(std::string const& text, FontSpec spec) const {
  int w = 0, h = 0;
  window->GetTextExtent(wxString::FromUTF8(text), &w, &h, nullptr, nullptr, &fontOf(spec));
  return w;
}

int WindowMeasure::lineHeight(FontSpec spec) const {
  auto const key = std::make_pair(spec.px, spec.bold);
  if (auto const it = heights.find(key); it != heights.end()) return it->second;
  wxFont const& font = fontOf(spec);
  int w = 0, h = 0;
  window->GetTextExtent("Ag", &w, &h, nullptr, nullptr, &font);
  heights.emplace(key, h);
  return h;
}

}  // namespace talvoro::ui::canvas
