// What a control sends its handler when the user changes or presses it, for
// GUI tests that drive a view's controls without typing into them.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/slider.h>

namespace talvoro::testing {

// The command event of a control changed to `value`.
inline void changed(wxWindow* control, wxEventType type, int value) {
  wxCommandEvent event(type, control->GetId());
  event.SetEventObject(control);
  event.SetInt(value);
  control->GetEventHandler()->ProcessEvent(event);
}

inline void choose(wxChoice* choice, int item) {
  choice->SetSelection(item);
  changed(choice, wxEVT_CHOICE, item);
}

inline void slide(wxSlider* slider, int value) {
  slider->SetValue(value);
  changed(slider, wxEVT_SLIDER, value);
}

inline void tick(wxCheckBox* box, bool on) {
  box->SetValue(on);
  changed(box, wxEVT_CHECKBOX, on ? 1 : 0);
}

// A click as the button itself reports it.
inline void click(wxButton* button) {
  wxCommandEvent event(wxEVT_BUTTON, button->GetId());
  event.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(event);
}

}  // namespace talvoro::testing
