// The dialog that offers an available update: the new and running versions,
// an earlier failed attempt at this version, and the release notes.
#pragma once

#include <wx/window.h>

#include <string>

#include "brixupdate/src/core/Manifest.h"

namespace talvoro::ui {

// Blocks until the dialog closes; true only for "Update now".
bool askToUpdate(wxWindow* parent, brixupdate::AvailableUpdate const& update, std::string const& runningVersion);

}  // namespace talvoro::ui
