// What the settings dialog and its pages decide, without the toolkit: the
// page that opens, the level check, which device or speech output a choice
// applies, the rows and spoken texts of the sound and hotkey lists, and the
// menu shortcut rows collected from a record of the menu bar.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/shortcuts.h"

namespace talvoro::ui {

inline constexpr int kSettingsPageCount = 8;

// The page index asked for, else the one shown last in this run; an index
// outside the notebook opens the first page.
int pageToOpen(std::optional<int> asked, int last);

// The position of a slider showing `value` times `scale`, halves away from
// zero; a value that is not a number shows 0.
int sliderPosition(double value, int scale);

// The item of a device choice ("System default" first, then `devices`) that
// shows `name`: 0 for an empty name or one no device has.
int deviceSelection(std::vector<std::string> const& devices, std::string const& name);
// The device name an item of that choice stands for; empty for the default.
std::string deviceAt(std::vector<std::string> const& devices, int item);
// The output to switch to when the choice shows item `item` while `current`
// is in use; none when nothing would change.
std::optional<std::string> outputToApply(std::vector<std::string> const& devices, int item,
                                         std::string const& current);

// The item of the skip choice for a stored interval (the second, 10 s, when
// it is not one of the steps).
int skipSelection(int seconds);

// One level check: fed the meter every 100 ms, it keeps the peak and on the
// fifteenth tick returns the spoken result.
class LevelCheck {
 public:
  static constexpr std::int32_t kTicks = 15;
  std::optional<std::string> tick(float level);
  float peak() const { return highest; }

 private:
  float highest = 0;
  std::int32_t ticks = 0;
};

// "Announcements go through <name>.", or that none is working.
std::string speakingText(std::string const& backendName);
// What a failed switch of the speech output says.
std::string speechFailedText(std::string const& label);

// "New message, on".
std::string soundRowText(std::string const& label, bool on);
// What switching says, with the new state: "New message off".
std::string switchedText(std::string const& label, bool nowOn);
// The Space rule of the switch lists: Space with no modifier held.
bool isPlainSpace(int keyCode, bool anyModifier);

// "off", "on", or that another program has its key.
std::string hotkeyStateWord(bool on, bool refused);
std::string hotkeyRowText(std::string const& label, std::string const& keys, bool on, bool refused);
std::string hotkeyHeldText(std::string const& keys, std::string const& holderLabel);

inline constexpr char kNoHotkeys[] = "Global hotkeys aren't available on this system yet.";
inline constexpr char kHotkeyRefused[] =
    "Use at least two of Ctrl, Alt and Shift, or the Windows key, so the hotkey doesn't take a key other programs "
    "need.";

// A menu as the shortcut list reads it: each item's label as stored (with
// its mnemonic and, after a tab, its shortcut), what it is, and its submenu.
struct MenuRecord {
  enum class Role : std::int32_t { Command = 0, Separator = 1, Exit = 2, About = 3, Preferences = 4 };
  struct Item {
    std::string label;
    Role role = Role::Command;
    std::vector<Item> submenu;  // walked when `hasSubmenu`
    bool hasSubmenu = false;
  };
  std::string title;
  std::vector<Item> items;
};

struct ShortcutRow {
  std::string command;
  std::string shortcut;
  std::string menu;
};

// The label without its mnemonic marks ("&&" stays one "&") and shortcut.
std::string labelText(std::string const& stored);
// Appends a row for every item of `items` with a shortcut, walking submenus
// with the path "<path>, <item>". On the Mac the quit, about and settings
// items are listed under the application menu; elsewhere under their own.
void collect(std::vector<MenuRecord::Item> const& items, std::string const& path, format::Platform platform,
             std::vector<ShortcutRow>& rows);
std::vector<ShortcutRow> collectMenuBar(std::vector<MenuRecord> const& menus, format::Platform platform);
std::string shortcutRowText(ShortcutRow const& row);
// The line above the list, naming this system's context-menu keys.
std::string shortcutsAbout(format::Platform platform);
// Above the player's keys: a screen reader may take the keypad keys first.
inline constexpr char kPlayerKeysAbout[] =
    "Keys of the player's position slider. With Num Lock off a screen reader may take the keypad keys; the keys "
    "beside them always work.";

}  // namespace talvoro::ui
