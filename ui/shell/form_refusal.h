// How a form refuses what was typed: it says why at once, puts the focus back
// in the field at fault and stays open.
#pragma once

#include <wx/window.h>

#include <functional>
#include <string>

#include "a11y/announcer.h"

namespace talvoro::ui {

// `done` is the form's submit answer; `field` may be none.
inline void refuseInput(a11y::Announcer& announcer, wxWindow* field, std::string const& text,
                        std::function<void(bool)> const& done) {
  announcer.announce(text, a11y::Priority::interrupt);
  if (field != nullptr) field->SetFocus();
  done(false);
}

}  // namespace talvoro::ui
