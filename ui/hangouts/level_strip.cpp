/*
 * Draws a peak meter and builds a row of mixer controls: name, optional switch, volume slider,
 * percentage, optional meter and optional Remove button. The strip is not a window itself; its
 * controls are children of the given parent and are laid out by the row sizer. User actions go out
 * through callbacks, and show brings the controls in line with a Row, or blanks them when there is
 * none. Controls are touched only where something differs, so show can be called often.
 */
#include "ui/hangouts/level_strip.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>

#include "kit/platform_helpers.h"

namespace talvoro::ui {

LevelMeter::LevelMeter(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(120, 12), wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE) {
  // wxAutoBufferedPaintDC needs this style, and it stops the background being erased before each
  // paint, which would flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &LevelMeter::onPaint, this);
}

void LevelMeter::feed(float peak) {
  if (state.feed(peak)) {
    // Counts the redraws asked for, not paint events; a peak that does not change the meter's
    // state adds nothing.
    ++painted;
    Refresh();
  }
}

void LevelMeter::decay() {
  if (state.decay()) {
    ++painted;
    Refresh();
  }
}

void LevelMeter::onPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  auto const size = GetClientSize();
  dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW), 1));
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
  dc.DrawRectangle(0, 0, size.x, size.y);
  // One pixel on each side is left for the frame: at a width of 120 and a level of 0.5 the bar is
  // 118 * 0.5 = 59 pixels.
  int const bar = static_cast<int>(std::lround((size.x - 2) * state.level()));
  if (bar > 0 && IsEnabled()) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(state.clipping() ? wxBrush(wxColour(200, 40, 40)) : wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
    dc.DrawRectangle(1, 1, bar, size.y - 2);
  }
}

LevelStrip::LevelStrip(wxWindow* parent, Options options)
    : focusHome(options.focusHome), row(new wxBoxSizer(wxHORIZONTAL)) {
  auto const flags = wxSizerFlags(0).CentreVertical().Border(wxLEFT | wxRIGHT, 4);
  name = new wxStaticText(parent, wxID_ANY, "", wxDefaultPosition, wxSize(170, -1),
                          wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
  name->SetFont(name->GetFont().Bold());
  row->Add(name, flags);
  if (options.toggle) {
    switchBox = new wxCheckBox(parent, wxID_ANY, "On");
    row->Add(switchBox, flags);
    switchBox->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
      if (onToggle) onToggle(event.IsChecked());
    });
  } else {
    // As wide as the switch would be, so strips with and without it line up.
    wxCheckBox probe(parent, wxID_ANY, "On");
    row->Add(probe.GetBestSize().x, 0, flags);
  }
  caption = new wxStaticText(parent, wxID_ANY, options.label);
  caption->SetMinSize(wxSize(std::max(60, caption->GetBestSize().x), -1));
  row->Add(caption, flags);
  level = new wxSlider(parent, wxID_ANY, 100, 0, 200, wxDefaultPosition, wxSize(260, -1),
                       wxSL_HORIZONTAL | wxSL_AUTOTICKS);
  // On a range of 0 to 200 this puts ticks at 0, 100 and 200, so the unchanged volume is marked in
  // the middle.
  level->SetTickFreq(100);
  level->SetPageSize(10);
  level->SetToolTip("100% is as it comes in");
  level->SetName(options.label);
  // The caption beside it is not tied to it: a screen reader hears the name.
  kit::setAccessibleValue(level, options.label, {});
  row->Add(level, flags);
  percent = new wxStaticText(parent, wxID_ANY, "100%", wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
  // Sized for the widest text, so the controls after it do not shift as the number goes from 5% to
  // 200%.
  percent->SetMinSize(wxSize(percent->GetTextExtent("200%").x + 4, -1));
  percent->SetSize(percent->GetMinSize());
  row->Add(percent, flags);
  if (options.meter) {
    peakMeter = new LevelMeter(parent);
    row->Add(peakMeter, flags);
  }
  if (options.remove) {
    remove = new wxButton(parent, wxID_ANY, "Remove");
    row->Add(remove, flags);
    remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
      if (onRemove) onRemove();
    });
  }
  level->Bind(wxEVT_SCROLL_THUMBTRACK, [this](wxScrollEvent& event) {
    // While the thumb is dragged, show leaves the slider and percentage alone. Either of the two
    // events bound below ends that.
    held = true;
    event.Skip();
  });
  for (auto const type : {wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED}) {
    level->Bind(type, [this](wxScrollEvent& event) {
      held = false;
      event.Skip();
    });
  }
  level->Bind(wxEVT_SLIDER, [this](wxCommandEvent& event) {
    showPercent(event.GetInt());
    if (onPercent) onPercent(event.GetInt());
  });
  // Starts blank. It comes last because show works on the controls made above.
  show(std::nullopt);
}

void LevelStrip::enable(wxWindow* control, bool on) {
  if (control == nullptr || control->IsEnabled() == on) return;
  // Focus moves away before the control is disabled, as a disabled control cannot keep the
  // keyboard.
  if (!on && focusHome != nullptr && wxWindow::FindFocus() == control) focusHome->SetFocus();
  control->Enable(on);
}

void LevelStrip::showPercent(int value) {
  auto const text = wxString::Format("%d%%", value);
  if (percent->GetLabel() != text) percent->SetLabel(text);
}

void LevelStrip::show(std::optional<Row> const& shown) {
  wxString const label = shown ? shown->name : wxString();
  if (name->GetLabel() != label) {
    name->SetLabel(label);
    name->SetToolTip(label);
  }
  if (switchBox != nullptr) {
    enable(switchBox, shown && shown->canToggle);
    bool const on = shown && shown->on;
    if (switchBox->GetValue() != on) switchBox->SetValue(on);
  }
  bool const adjust = shown && shown->canAdjust;
  enable(caption, adjust);
  enable(level, adjust);
  // Out-of-range values are held to the slider's limits, so 250 becomes 200 and -5 becomes 0; an
  // empty strip rests at 100.
  int const target = shown ? std::clamp(shown->percent, 0, 200) : 100;
  if (!held) {
    // SetValue sends no slider event, so an update from here does not come back through onPercent.
    if (level->GetValue() != target) level->SetValue(target);
    showPercent(target);
  }
  if (peakMeter != nullptr) {
    peakMeter->Enable(shown.has_value());
    // An empty strip has its meter decay by one step per call, so it takes repeated calls to show
    // for the level to run down.
    if (!shown) peakMeter->decay();
  }
  if (remove != nullptr) enable(remove, shown && shown->canRemove);
}

void LevelStrip::setLevel(float peak) {
  if (peakMeter != nullptr) peakMeter->feed(peak);
}

bool LevelStrip::has(wxWindow const* window) const {
  // A spacer in the row has no window, so without this check a null argument would match the gap
  // left in place of the switch.
  if (window == nullptr) return false;
  for (auto const* item : row->GetChildren()) {
    if (item->GetWindow() == window) return true;
  }
  return false;
}

std::optional<LevelStrip::Row> stripRow(std::optional<StripRow> const& row) {
  if (!row) return std::nullopt;
  // The values are matched by position, so their order must follow the fields of LevelStrip::Row.
  return LevelStrip::Row{wxString::FromUTF8(row->name), row->percent, row->on,
                         row->canToggle, row->canAdjust, row->canRemove};
}

}  // namespace talvoro::ui
