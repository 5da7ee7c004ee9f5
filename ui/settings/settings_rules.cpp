/*
 * Holds the settings pages' decisions as functions of plain values, so none of them touches a
 * window. They fall into groups: converting between stored values and choice or slider positions,
 * timing the level check, wording the rows and announcements, and turning a record of the menu bar
 * into shortcut rows. Only LevelCheck keeps state between calls.
 */
#include "ui/settings/settings_rules.h"

#include <algorithm>
#include <cmath>

#include "format/hangout.h"
#include "format/numbers.h"
#include "ui/shell/preferences.h"

namespace talvoro::ui {

// An index out of range gives page 0, not the last page: asked 9 with last 3 opens 0, while
// nothing asked with last 3 opens 3.
int pageToOpen(std::optional<int> asked, int last) {
  int const page = asked.value_or(last);
  return page >= 0 && page < kSettingsPageCount ? page : 0;
}

int sliderPosition(double value, int scale) {
  double const scaled = value * scale;
  // Tested after the multiplication, so a product that overflows to infinity shows 0 too.
  if (!std::isfinite(scaled)) return 0;
  // The clamp keeps the number within the range of int, since converting a double outside it is
  // undefined.
  return static_cast<int>(format::detail::roundCount(std::clamp(scaled, -1e9, 1e9)));
}

// Items are one higher than the device's index, as item 0 is the default. With devices A and B,
// the name B gives 2; of two devices with the same name the first is shown.
int deviceSelection(std::vector<std::string> const& devices, std::string const& name) {
  if (name.empty()) return 0;
  auto const found = std::find(devices.begin(), devices.end(), name);
  return found == devices.end() ? 0 : static_cast<int>(found - devices.begin()) + 1;
}

std::string deviceAt(std::vector<std::string> const& devices, int item) {
  // Item 0 and a negative "nothing selected" both mean the default, and are ruled out before the
  // cast to an unsigned index.
  if (item < 1 || static_cast<std::size_t>(item) > devices.size()) return {};
  return devices[static_cast<std::size_t>(item) - 1];
}

// None means leave the output alone, while an empty string means switch to the default. If the
// current device is no longer in the list, the choice shows item 0, and applying that returns the
// empty string.
std::optional<std::string> outputToApply(std::vector<std::string> const& devices, int item,
                                         std::string const& current) {
  std::string chosen = deviceAt(devices, item);
  if (chosen == current) return std::nullopt;
  return chosen;
}

int skipSelection(int seconds) {
  for (std::size_t i = 0; i < kSkipSteps.size(); ++i) {
    if (kSkipSteps[i] == seconds) return static_cast<int>(i);
  }
  return 1;
}

// Good for one check: once the fifteenth tick has given its result, further calls return none and
// leave the peak as it is.
std::optional<std::string> LevelCheck::tick(float level) {
  if (ticks >= kTicks) return std::nullopt;
  // A meter that reads not-a-number adds nothing to the peak.
  if (level > highest) highest = level;
  // Counts even a reading that didn't raise the peak, so the check always ends after the same
  // number of ticks.
  ++ticks;
  if (ticks < kTicks) return std::nullopt;
  return format::levelDescription(highest);
}

std::string speakingText(std::string const& backendName) {
  if (backendName.empty()) return "No speech output is working.";
  return "Announcements go through " + backendName + ".";
}

std::string speechFailedText(std::string const& label) { return label + " didn't start."; }

std::string soundRowText(std::string const& label, bool on) { return label + (on ? ", on" : ", off"); }

std::string switchedText(std::string const& label, bool nowOn) { return label + (nowOn ? " on" : " off"); }

bool isPlainSpace(int keyCode, bool anyModifier) { return keyCode == ' ' && !anyModifier; }

// `refused` matters only while the hotkey is on; one that is off reads "off" either way.
std::string hotkeyStateWord(bool on, bool refused) {
  if (!on) return "off";
  return refused ? "on, but another program has its key" : "on";
}

std::string hotkeyRowText(std::string const& label, std::string const& keys, bool on, bool refused) {
  return label + ", " + keys + ", " + hotkeyStateWord(on, refused);
}

std::string hotkeyHeldText(std::string const& keys, std::string const& holderLabel) {
  return keys + " is already " + holderLabel + ".";
}

// Cuts at the first tab, then drops each single "&" and turns a pair into one. "&Save &&
// close\tCtrl+S" becomes "Save & close"; a lone "&" at the end is dropped.
std::string labelText(std::string const& stored) {
  std::string const label = stored.substr(0, stored.find('\t'));
  std::string text;
  text.reserve(label.size());
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '&') {
      if (i + 1 < label.size() && label[i + 1] == '&') {
        text += '&';
        ++i;
      }
      continue;
    }
    text += label[i];
  }
  return text;
}

// Goes depth first, so rows keep the order of the menus. An item with a submenu gets no row of its
// own; its label only extends the path, as in "File, Recent".
void collect(std::vector<MenuRecord::Item> const& items, std::string const& path, format::Platform platform,
             std::vector<ShortcutRow>& rows) {
  using Role = MenuRecord::Role;
  for (auto const& item : items) {
    if (item.role == Role::Separator) continue;
    if (item.hasSubmenu) {
      collect(item.submenu, path + ", " + labelText(item.label), platform, rows);
      continue;
    }
    auto const tab = item.label.find('\t');
    // No row for a label without a tab, or with nothing after it.
    if (tab == std::string::npos || tab + 1 == item.label.size()) continue;
    ShortcutRow row{labelText(item.label), format::writtenShortcut(item.label.substr(tab + 1), platform), path};
    bool const appMenuItem = item.role == Role::Exit || item.role == Role::About || item.role == Role::Preferences;
    // Replaces the path the item was found under; the quit item also gets a new command text,
    // while the other two keep their labels.
    if (platform == format::Platform::Mac && appMenuItem) {
      row.menu = "Talvoro";
      if (item.role == Role::Exit) row.command = "Quit Talvoro";
    }
    rows.push_back(std::move(row));
  }
}

std::vector<ShortcutRow> collectMenuBar(std::vector<MenuRecord> const& menus, format::Platform platform) {
  std::vector<ShortcutRow> rows;
  for (auto const& menu : menus) collect(menu.items, labelText(menu.title), platform, rows);
  return rows;
}

// Gives, for example, "Save, Ctrl+S (File)".
std::string shortcutRowText(ShortcutRow const& row) {
  return row.command + ", " + row.shortcut + " (" + row.menu + ")";
}

std::string shortcutsAbout(format::Platform platform) {
  return std::string("Menu commands and their keys. A list's own keys are on its context menu (") +
         (platform == format::Platform::Mac ? "VO+Shift+M or Control+Return" : "Shift+F10 or the Menu key") + ").";
}

}  // namespace talvoro::ui
