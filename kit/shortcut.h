// Keyboard shortcuts in the toolkit's own syntax ("ctrl+shift+n",
// "rawctrl+tab", "f5") and the control names derived from labels.
#pragma once

#include <wx/accel.h>
#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// Modifier bits of a shortcut. "ctrl" is the command key of menus; "rawctrl"
// is the physical Control key. On GTK both end up as Control in the
// accelerator, but the record keeps them apart so menus can spot two
// shortcuts that would collide.
inline constexpr std::int32_t kModAlt = 1;
inline constexpr std::int32_t kModCtrl = 2;
inline constexpr std::int32_t kModShift = 4;
inline constexpr std::int32_t kModRawCtrl = 8;

struct Shortcut {
  std::int32_t modifiers = 0;
  std::int32_t keyCode = 0;
  bool operator==(Shortcut const&) const = default;
};

std::optional<Shortcut> parseShortcut(std::string_view text);

// The accelerator flags this platform gives a shortcut's modifiers.
int acceleratorFlags(Shortcut const& shortcut);

// True when both shortcuts produce the same accelerator on this platform
// (for example "ctrl+a" and "rawctrl+a" on GTK).
bool sameAccelerator(Shortcut const& a, Shortcut const& b);

wxString formatShortcut(Shortcut const& shortcut);
wxAcceleratorEntry toAcceleratorEntry(Shortcut const& shortcut, int command);

std::string keyFromLabel(wxString const& label);

}  // namespace kit
