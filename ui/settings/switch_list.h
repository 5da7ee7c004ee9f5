// The key of the lists of switches on the settings pages (sounds, global
// hotkeys): Space with no modifier held switches the selected row.
#pragma once

#include <wx/event.h>

#include <cstddef>
#include <functional>

#include "kit/virtual_list.h"

namespace talvoro::ui {

// The list's key handler; `list` holds it, so it lives as long as the list.
std::function<bool(wxKeyEvent&)> spaceSwitches(kit::VirtualList& list, std::function<void(std::size_t row)> toggle);

}  // namespace talvoro::ui
