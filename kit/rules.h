// The toolkit's decisions as plain functions, so they can be checked with
// tables; the widgets only wire them up.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// Sizer flags of a control placed in a horizontal row: no expansion, no
// top-only spacing, centred vertically.
int rowFlags(int flags);

// Escape pressed with no modifier key at all (key modifiers as wxMOD_* bits).
bool isPlainEscape(int keyCode, int modifiers);

// The help key: F1 alone, or "/" or "?" with exactly Ctrl and Shift.
bool isHelpKeyCode(int keyCode, int modifiers);

// The refresh key: "R" with exactly Ctrl, or F5 alone.
bool isRefreshKeyCode(int keyCode, int modifiers);

// Keys that open a list's context menu from the keyboard: the Menu key,
// Shift+F10, and Control+Enter (also on the keypad).
bool isContextMenuKey(int keyCode, int modifiers);

// The page a notebook's page key asks for: +1 (the next page) for
// Ctrl+PageDown, -1 for Ctrl+PageUp, 0 for any other key or modifiers.
int pageStepOfKey(int keyCode, int modifiers);

// One colour channel of a description: 7 parts text, 3 parts background.
std::uint8_t dimChannel(std::uint8_t foreground, std::uint8_t background);

// The header breadcrumb: the non-empty titles joined by "  ›  ".
wxString breadcrumb(std::vector<wxString> const& titles);

// The row to select after a refresh when the selected item is gone: the old
// index, or the last row when the list became shorter; none for an empty list
// or when nothing was selected.
std::optional<std::size_t> nearestRow(std::optional<std::size_t> previous, std::size_t count);

// Where the caret goes after a failed text is put back in front of what the
// user typed: the same place within the user's text.
long restoredCaret(long caret, long lastBefore, long lastAfter);

// Name lists of choices whose entry 0 is a fixed first entry.
std::vector<wxString> namesAfter(wxString const& first, std::vector<std::string> const& names);
int nameIndex(std::vector<std::string> const& names, std::string const& name);
std::string nameAt(std::vector<std::string> const& names, int index);

}  // namespace kit
