/*
 * Turns key codes into player commands, seek keys into target times and times into whole slider
 * seconds; its only data are constant tables. A key goes through playerKeyAction, which searches
 * kRows, and then, unless it toggles pause, through seekTarget. positionMax and positionValue fit
 * the times to the slider. The listing texts are made from the same kRows, so the code lists and
 * the wording of a row must be changed together.
 */
#include "ui/player/player_bar_rules.h"

#include <wx/defs.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace talvoro::ui {

int positionMax(double duration) {
  double const top = std::ceil(duration);
  // Written as a negation so that NaN also ends up at 1. A duration of 1.2 rounds up to 2 and
  // passes.
  if (!(top >= 2)) return 1;
  // Capped at the largest 32-bit int before the cast, because converting a larger double or
  // infinity to int is undefined.
  return static_cast<int>(std::min(top, 2147483647.0));
}

int positionValue(double seconds, int maximum) {
  // Catches NaN as well as zero and negative times.
  if (!(seconds > 0)) return 0;
  // Drops the fraction, so a second counts only once it is complete: 59.9 gives 59. The minimum is
  // taken as doubles, before the cast, so a huge time cannot overflow.
  return static_cast<int>(std::min(std::trunc(seconds), static_cast<double>(maximum)));
}

std::optional<double> seekTarget(SeekKey key, int digit, double position, double duration) {
  // False for 0, negative and NaN durations alike.
  bool const known = duration > 0;
  double target = 0;
  switch (key) {
    case SeekKey::home:
      target = 0;
      break;
    case SeekKey::end:
      if (!known) return std::nullopt;
      target = duration;
      break;
    case SeekKey::back5:
      target = position - 5;
      break;
    case SeekKey::forward5:
      target = position + 5;
      break;
    case SeekKey::back30:
      target = position - 30;
      break;
    case SeekKey::forward30:
      target = position + 30;
      break;
    case SeekKey::digit:
      if (!known) return std::nullopt;
      // With a duration of 90, digit 5 gives 45 and digit 0 gives the start.
      target = digit / 10.0 * duration;
      break;
  }
  // Back 5 from second 3 gives -2, which becomes 0. The upper bound applies only to a known
  // duration; without one, forward 30 from 10 gives 40 unchecked.
  if (target < 0) target = 0;
  if (known && target > duration) target = duration;
  return target;
}

namespace {

// The rows below hold spans into these arrays, so the arrays need static storage and must not
// become temporaries.
constexpr std::array<int, 1> kSpace{WXK_SPACE};
constexpr std::array<int, 1> kHome{WXK_HOME};
constexpr std::array<int, 1> kHomePad{WXK_NUMPAD_HOME};
constexpr std::array<int, 1> kEnd{WXK_END};
constexpr std::array<int, 1> kEndPad{WXK_NUMPAD_END};
constexpr std::array<int, 2> kBack{WXK_LEFT, WXK_UP};
constexpr std::array<int, 2> kBackPad{WXK_NUMPAD_LEFT, WXK_NUMPAD_UP};
constexpr std::array<int, 2> kForward{WXK_RIGHT, WXK_DOWN};
constexpr std::array<int, 2> kForwardPad{WXK_NUMPAD_RIGHT, WXK_NUMPAD_DOWN};
constexpr std::array<int, 1> kBack30{WXK_PAGEUP};
constexpr std::array<int, 1> kBack30Pad{WXK_NUMPAD_PAGEUP};
constexpr std::array<int, 1> kForward30{WXK_PAGEDOWN};
constexpr std::array<int, 1> kForward30Pad{WXK_NUMPAD_PAGEDOWN};
// In digit order: the place of a code is its digit.
constexpr std::array<int, 10> kDigits{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
// Must stay in digit order too, since playerKeyAction takes the digit from the place in whichever
// list matched.
constexpr std::array<int, 10> kDigitsPad{WXK_NUMPAD0, WXK_NUMPAD1, WXK_NUMPAD2, WXK_NUMPAD3, WXK_NUMPAD4,
                                         WXK_NUMPAD5, WXK_NUMPAD6, WXK_NUMPAD7, WXK_NUMPAD8, WXK_NUMPAD9};

// The order here is the order playerKeyRows lists. In the first row togglePause decides and the
// seek value is only a filler; its keypad list is empty, so no keypad key toggles pause.
std::array<PlayerKeyRow, 8> const kRows{{
    {"Play or pause", "Space", "", {true, SeekKey::home, 0}, kSpace, {}},
    {"Go to the start", "Home", "keypad Home", {false, SeekKey::home, 0}, kHome, kHomePad},
    {"Go to the end", "End", "keypad End", {false, SeekKey::end, 0}, kEnd, kEndPad},
    {"Back 5 seconds", "Left or Up", "keypad Left or Up", {false, SeekKey::back5, 0}, kBack, kBackPad},
    {"Forward 5 seconds", "Right or Down", "keypad Right or Down", {false, SeekKey::forward5, 0}, kForward,
     kForwardPad},
    {"Back 30 seconds", "Page Up", "keypad Page Up", {false, SeekKey::back30, 0}, kBack30, kBack30Pad},
    {"Forward 30 seconds", "Page Down", "keypad Page Down", {false, SeekKey::forward30, 0}, kForward30,
     kForward30Pad},
    {"Go to a tenth of the way through (5 is the middle)", "0 to 9",
     "keypad 0 to 9 with Num Lock on", {false, SeekKey::digit, 0}, kDigits, kDigitsPad},
}};

}  // namespace

std::optional<PlayerKeyAction> playerKeyAction(int keyCode) {
  for (auto const& row : kRows) {
    for (auto const codes : {row.keyCodes, row.keypadCodes}) {
      auto const found = std::find(codes.begin(), codes.end(), keyCode);
      if (found == codes.end()) continue;
      PlayerKeyAction action = row.action;
      // The table's digit is a placeholder, replaced in the copy: '7' is found at place 7 and
      // gives digit 7.
      if (action.seek == SeekKey::digit) action.digit = static_cast<int>(found - codes.begin());
      return action;
    }
  }
  return std::nullopt;
}

// Covers every keypad code in kRows except the digits, so a new keypad code there may need a case
// here as well.
bool screenReaderTakes(int keyCode) {
  switch (keyCode) {
    case WXK_INSERT:
    case WXK_CAPITAL:
    case WXK_NUMPAD_ENTER:
    case WXK_NUMPAD_HOME:
    case WXK_NUMPAD_LEFT:
    case WXK_NUMPAD_UP:
    case WXK_NUMPAD_RIGHT:
    case WXK_NUMPAD_DOWN:
    case WXK_NUMPAD_PAGEUP:
    case WXK_NUMPAD_PAGEDOWN:
    case WXK_NUMPAD_END:
    case WXK_NUMPAD_BEGIN:
    case WXK_NUMPAD_INSERT:
    case WXK_NUMPAD_DELETE:
    case WXK_NUMPAD_MULTIPLY:
    case WXK_NUMPAD_ADD:
    case WXK_NUMPAD_SUBTRACT:
    case WXK_NUMPAD_DIVIDE:
      return true;
    default:
      // With Num Lock on the keypad digits are digits, and Orca leaves them.
      return false;
  }
}

std::span<PlayerKeyRow const> playerKeyRows() { return kRows; }

// A row without keypad keys ends after its main keys: "Play or pause, Space".
std::string playerKeyRowText(PlayerKeyRow const& row) {
  std::string text = row.command + ", " + row.keys;
  if (!row.keypad.empty()) text += "; " + row.keypad;
  return text;
}

}  // namespace talvoro::ui
