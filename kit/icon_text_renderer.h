// The data view's renderer for a row with a picture: one native text cell
// that draws the picture before its text, so a screen reader finds a single
// cell per row whose name is the row's spoken line.
#pragma once

#include <wx/bitmap.h>
#include <wx/dataview.h>

namespace kit {

// Renders a `wxDataViewIconText` value: its bitmap drawn `side` pixels
// square (whatever the bitmap's own pixel size), then its text. Every row
// keeps room for the picture, so rows without one stay aligned.
class IconTextRenderer : public wxDataViewTextRenderer {
 public:
  explicit IconTextRenderer(int side);

  bool SetValue(wxVariant const& value) override;
  bool GetValue(wxVariant& value) const override;

 private:
  wxBitmap shown;  // keeps the picture of the row being drawn alive
  wxString text;
};

}  // namespace kit
