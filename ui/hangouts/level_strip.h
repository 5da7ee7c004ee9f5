// One row of controls under a list of the room view that adjusts its
// selected entry: the name, an optional "On" switch, a 0 to 200% slider with
// its percent, an optional live level meter and an optional Remove button.
// It shows what its owner hands it and reports changes through callbacks.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/window.h>

#include <functional>
#include <optional>

#include "ui/hangouts/mixer_rules.h"

namespace talvoro::ui {

// The strip's peak meter on a 60 dB scale; keyboard navigation skips it.
class LevelMeter : public wxWindow {
 public:
  explicit LevelMeter(wxWindow* parent);
  bool AcceptsFocus() const override { return false; }
  bool AcceptsFocusFromKeyboard() const override { return false; }

  void feed(float peak);
  void decay();
  float shown() const { return state.level(); }
  bool clipping() const { return state.clipping(); }
  // Repaints so far; a steady level paints nothing.
  int paints() const { return painted; }

 private:
  void onPaint(wxPaintEvent& event);
  MeterLevel state;
  int painted = 0;
};

class LevelStrip {
 public:
  struct Options {
    wxWindow* focusHome = nullptr;
    wxString label;
    bool toggle = false;
    bool meter = false;
    bool remove = false;
  };
  struct Row {
    wxString name;
    int percent = 100;
    bool on = false;
    bool canToggle = false;
    bool canAdjust = false;
    bool canRemove = false;
  };

  LevelStrip(wxWindow* parent, Options options);

  std::function<void(int)> onPercent;
  std::function<void(bool)> onToggle;
  std::function<void()> onRemove;

  void show(std::optional<Row> const& row);
  void enable(wxWindow* control, bool on);
  void showPercent(int percent);
  void setLevel(float peak);
  bool has(wxWindow const* window) const;

  wxBoxSizer* sizer() const { return row; }
  wxStaticText* nameText() const { return name; }
  wxCheckBox* toggle() const { return switchBox; }
  wxSlider* slider() const { return level; }
  wxStaticText* percentText() const { return percent; }
  LevelMeter* meter() const { return peakMeter; }
  wxButton* removeButton() const { return remove; }
  bool dragging() const { return held; }

 private:
  wxWindow* focusHome;
  wxBoxSizer* row;
  wxStaticText* name = nullptr;
  wxCheckBox* switchBox = nullptr;
  wxStaticText* caption = nullptr;
  wxSlider* level = nullptr;
  wxStaticText* percent = nullptr;
  LevelMeter* peakMeter = nullptr;
  wxButton* remove = nullptr;
  bool held = false;
};

// The strip's row for a decided one.
std::optional<LevelStrip::Row> stripRow(std::optional<StripRow> const& row);

}  // namespace talvoro::ui
