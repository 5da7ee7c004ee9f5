/*
 * Maps plain values to small decisions about keys, sizer flags, colours, selections and names.
 * Nothing here keeps state, so calls need no order. The key tests compare the whole modifier
 * value, so one extra modifier makes them fail. The name list functions share one numbering: entry
 * 0 is the fixed one and names[i] is entry i + 1.
 */
#include "kit/rules.h"

#include <wx/defs.h>
#include <wx/sizer.h>

namespace kit {

int rowFlags(int flags) {
  // wxEXPAND would stretch the control over the row's height and leave the centring nothing to do.
  flags &= ~wxEXPAND;
  // A margin on top alone would push the control off the row's centre line; with wxBOTTOM also
  // set, as in wxALL, both stay.
  if ((flags & wxTOP) && !(flags & wxBOTTOM)) flags &= ~wxTOP;
  return flags | wxALIGN_CENTER_VERTICAL;
}

bool isPlainEscape(int keyCode, int modifiers) {
  return keyCode == WXK_ESCAPE && modifiers == wxMOD_NONE;
}

bool isHelpKeyCode(int keyCode, int modifiers) {
  if (keyCode == WXK_F1) return modifiers == wxMOD_NONE;
  return (keyCode == '/' || keyCode == '?') && modifiers == (wxMOD_CMD | wxMOD_SHIFT);
}

bool isRefreshKeyCode(int keyCode, int modifiers) {
  if (keyCode == 'R') return modifiers == wxMOD_CMD;
  return keyCode == WXK_F5 && modifiers == wxMOD_NONE;
}

bool isContextMenuKey(int keyCode, int modifiers) {
  if (keyCode == WXK_MENU || keyCode == WXK_WINDOWS_MENU) return modifiers == wxMOD_NONE;
  if (keyCode == WXK_F10) return modifiers == wxMOD_SHIFT;
  if (keyCode == WXK_RETURN || keyCode == WXK_NUMPAD_ENTER) return modifiers == wxMOD_RAW_CONTROL;
  return false;
}

int pageStepOfKey(int keyCode, int modifiers) {
  if (modifiers != wxMOD_CONTROL) return 0;
  if (keyCode == WXK_PAGEDOWN) return 1;
  if (keyCode == WXK_PAGEUP) return -1;
  return 0;
}

std::uint8_t dimChannel(std::uint8_t foreground, std::uint8_t background) {
  // Summed as int because 7 * 255 does not fit a byte: 200 over 100 gives 1700 / 10 = 170.
  return static_cast<std::uint8_t>((7 * int(foreground) + 3 * int(background)) / 10);
}

wxString breadcrumb(std::vector<wxString> const& titles) {
  wxString joined;
  for (auto const& title : titles) {
    if (title.empty()) continue;
    if (!joined.empty()) joined += wxString::FromUTF8("  \u203A  ");
    joined += title;
  }
  return joined;
}

std::optional<std::size_t> nearestRow(std::optional<std::size_t> previous, std::size_t count) {
  if (!previous || count == 0) return std::nullopt;
  // With 3 rows left, an old index of 4 gives 2; the zero check above keeps count - 1 from
  // wrapping.
  return *previous < count ? *previous : count - 1;
}

long restoredCaret(long caret, long lastBefore, long lastAfter) {
  return caret - lastBefore + lastAfter;
}

std::vector<wxString> namesAfter(wxString const& first, std::vector<std::string> const& names) {
  std::vector<wxString> out;
  out.reserve(names.size() + 1);
  out.push_back(first);
  for (auto const& name : names) out.push_back(wxString::FromUTF8(name));
  return out;
}

// A name given twice yields its first entry; an empty or unknown name falls back to entry 0.
int nameIndex(std::vector<std::string> const& names, std::string const& name) {
  if (name.empty()) return 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<int>(i + 1);
  }
  return 0;
}

std::string nameAt(std::vector<std::string> const& names, int index) {
  if (index < 1 || static_cast<std::size_t>(index) > names.size()) return {};
  return names[static_cast<std::size_t>(index - 1)];
}

}  // namespace kit
