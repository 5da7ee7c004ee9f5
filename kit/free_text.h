// Texts and group boxes that never become the label of the window made after
// them. On GTK, wxWidgets makes a static text or a group box the label of
// whichever window is created next beside it, and a screen reader then names
// that window by it: a help line would name the next check box, a group's
// caption the next group. A control's own label is tied to it explicitly
// (labelWith in platform_helpers.h).
#pragma once

#include <wx/statbox.h>
#include <wx/stattext.h>

namespace kit {

class FreeText : public wxStaticText {
 public:
  FreeText(wxWindow* parent, wxString const& text, long style = 0)
      : wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, style) {}

 protected:
  bool GTKWidgetNeedsMnemonic() const override { return false; }
};

class GroupBox : public wxStaticBox {
 public:
  GroupBox(wxWindow* parent, wxString const& label) : wxStaticBox(parent, wxID_ANY, label) {}

 protected:
  bool GTKWidgetNeedsMnemonic() const override { return false; }
};

}  // namespace kit
