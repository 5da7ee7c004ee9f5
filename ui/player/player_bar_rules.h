// The player bar's arithmetic and keys: the position slider's range and
// value in whole seconds, which key runs which command, and where each seek
// key goes.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace talvoro::ui {

// The slider's maximum: the duration rounded up, but 1 below 2 seconds (so
// an unknown duration of 0 gives the range 0 to 1).
int positionMax(double duration);
// A position as a slider value: whole seconds, 0 when negative, at most `maximum`.
int positionValue(double seconds, int maximum);

enum class SeekKey { home, end, back5, forward5, back30, forward30, digit };
// The target of a seek key, kept within 0 and (when known) the duration;
// none when the key needs a duration that is not known yet.
std::optional<double> seekTarget(SeekKey key, int digit, double position, double duration);

// What a key without modifiers does on the position slider.
struct PlayerKeyAction {
  bool togglePause = false;  // Space; otherwise `seek` (and `digit` for a digit)
  SeekKey seek = SeekKey::home;
  int digit = 0;
};
// None for a key the slider leaves to its own handling. Keypad keys do what
// their main-block twins do, with Num Lock on or off.
std::optional<PlayerKeyAction> playerKeyAction(int keyCode);

// A screen reader takes some keys before the program sees them: Orca's
// desktop layout takes the keypad with Num Lock off (and its Enter and
// Insert); Insert and Caps Lock are its modifiers.
bool screenReaderTakes(int keyCode);

// One command of the position slider as the Shortcuts page and the help
// list it: the keys that always reach the program, then the keypad keys a
// screen reader may take first.
struct PlayerKeyRow {
  std::string command;
  std::string keys;
  std::string keypad;
  PlayerKeyAction action;            // a digit's own digit is its place in the codes
  std::span<int const> keyCodes;     // the codes behind `keys`
  std::span<int const> keypadCodes;  // the codes behind `keypad`
};
std::span<PlayerKeyRow const> playerKeyRows();
// "Back 5 seconds, Left or Up; keypad Left or Up".
std::string playerKeyRowText(PlayerKeyRow const& row);

}  // namespace talvoro::ui
