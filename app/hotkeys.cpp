/*
 * Turns hotkeys from text into modifier flags plus a key code and back, and keeps a hotkey and a
 * switch for each global action in the wxConfig store. The key table is the common base: parsing
 * looks names up in it, writing looks codes up, and hotkeyAllowed() refuses a code it lacks.
 * GlobalHotkeys fills `states` in the order of globalActions() when built; later changes go
 * through set(), which updates the row, saves it and then calls onChange. `registered` runs
 * parallel to `states` by index and stays false.
 */
#include "app/hotkeys.h"


#include <wx/config.h>

#include <array>

#include "base/ascii.h"

namespace talvoro::app {
namespace {

// Identifier base of the system registrations, one per action.
constexpr int hotkeyIdBase = 0xB000;

HotkeyKey const* keyByCode(std::int32_t code) {
  for (auto const& row : hotkeyKeys())
    if (row.code == code) return &row;
  return nullptr;
}

// Compares exactly, and the table's names are lower case, so the text must be lowered first, as
// parseHotkey() does.
HotkeyKey const* keyByName(std::string_view name) {
  for (auto const& row : hotkeyKeys())
    if (name == row.name) return &row;
  return nullptr;
}

// The hotkey in words: the word of each modifier held (Ctrl, Alt, Shift,
// Windows, in that order), each followed by "+", then the key's `word`.
std::string spelled(Hotkey hotkey, std::array<char const*, 4> const& modifierWords, char const* HotkeyKey::*word) {
  // Runs parallel to `modifierWords`: a new order here needs the same order in both callers' word
  // lists.
  static constexpr std::array<std::uint32_t, 4> kModifiers{hotkeyCtrl, hotkeyAlt, hotkeyShift, hotkeyWin};
  std::string out;
  for (std::size_t i = 0; i < kModifiers.size(); ++i) {
    if (hotkey.modifiers & kModifiers[i]) out += std::string(modifierWords[i]) + "+";
  }
  // A code outside the table adds no key word, so such a hotkey ends in "+", as in "ctrl+", which
  // parseHotkey() rejects.
  if (auto const* row = keyByCode(hotkey.key)) out += row->*word;
  return out;
}

wxString prefKey(GlobalActionInfo const& info, char const* which) {
  return wxString::Format("/Hotkeys/%s/%s", info.key, which);
}

// Dereferences without a check, so each `defaultKeys` text in globalActions() must parse: a
// misspelt key name there would mean reading an empty optional.
Hotkey defaultHotkey(GlobalActionInfo const& info) { return *parseHotkey(info.defaultKeys); }

}  // namespace

std::vector<HotkeyKey> const& hotkeyKeys() {
  // Built once, on the first call, and never changed after, so the row pointers that keyByCode()
  // and keyByName() return stay valid.
  static std::vector<HotkeyKey> const table = [] {
    static char const* const letterNames[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                              "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
    static char const* const letterLabels[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                               "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
    static char const* const digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    static char const* const fNames[] = {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12"};
    static char const* const fLabels[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
    std::vector<HotkeyKey> rows;
    // The code is the capital letter's while the stored name is lower case: i = 2 gives code 67
    // ('C'), name "c", label "C".
    for (int i = 0; i < 26; ++i) rows.push_back({'A' + i, letterNames[i], letterLabels[i]});
    for (int i = 0; i < 10; ++i) rows.push_back({'0' + i, digits[i], digits[i]});
    for (int i = 0; i < 12; ++i) rows.push_back({340 + i, fNames[i], fLabels[i]});
    rows.insert(rows.end(), {{314, "left", "Left"},
                             {316, "right", "Right"},
                             {315, "up", "Up"},
                             {317, "down", "Down"},
                             {313, "home", "Home"},
                             {312, "end", "End"},
                             {366, "pageup", "Page Up"},
                             {367, "pagedown", "Page Down"},
                             {322, "insert", "Insert"},
                             {127, "delete", "Delete"},
                             {32, "space", "Space"}});
    return rows;
  }();
  return table;
}

// Takes the pieces between "+" in any order and tolerates a repeated modifier: "Shift+CTRL+P"
// gives modifiers 4 | 2 = 6 and key 80. It doesn't apply hotkeyAllowed(), so a plain "p" parses
// too.
std::optional<Hotkey> parseHotkey(std::string_view text) {
  std::string const lower = talvoro::asciiLower(text);

  std::uint32_t modifiers = 0;
  std::optional<std::string_view> keyName;
  // `rest` and `keyName` are views into `lower`, which therefore has to outlive the loop and the
  // lookup after it.
  std::string_view rest(lower);
  for (;;) {
    auto const plus = rest.find('+');
    auto const piece = rest.substr(0, plus);
    if (piece == "ctrl" || piece == "control") {
      modifiers |= hotkeyCtrl;
    } else if (piece == "alt") {
      modifiers |= hotkeyAlt;
    } else if (piece == "shift") {
      modifiers |= hotkeyShift;
    } else if (piece == "win" || piece == "windows") {
      modifiers |= hotkeyWin;
    } else {
      // Refuses a second key ("a+b") and an empty piece, which comes from empty text, a doubled
      // "+" or a trailing one: after "ctrl+" the next pass sees nothing left.
      if (piece.empty() || keyName) return std::nullopt;
      keyName = piece;
    }
    if (plus == std::string_view::npos) break;
    rest.remove_prefix(plus + 1);
  }
  if (!keyName) return std::nullopt;
  auto const* row = keyByName(*keyName);
  if (!row) return std::nullopt;
  return Hotkey{modifiers, row->code};
}

std::string hotkeyText(Hotkey hotkey) { return spelled(hotkey, {"ctrl", "alt", "shift", "win"}, &HotkeyKey::name); }

// For display, not for storing: the label "Page Up" has a space that the name "pageup" lacks, so
// parseHotkey() can't read it back.
wxString describeHotkey(Hotkey hotkey) {
  return wxString::FromUTF8(spelled(hotkey, {"Ctrl", "Alt", "Shift", "Windows"}, &HotkeyKey::label));
}

// Windows is enough by itself; without it two of Ctrl, Alt and Shift are needed. Ctrl+P has one
// and is refused, Ctrl+Shift+P has two and passes.
bool hotkeyAllowed(Hotkey hotkey) {
  if (!keyByCode(hotkey.key)) return false;
  if (hotkey.modifiers & hotkeyWin) return true;
  int held = 0;
  for (auto flag : {hotkeyAlt, hotkeyCtrl, hotkeyShift})
    if (hotkey.modifiers & flag) ++held;
  return held >= 2;
}

// The second column is part of the preference path, so renaming one loses what users stored under
// it. The default keys must parse and should differ from each other.
std::vector<GlobalActionInfo> const& globalActions() {
  static std::vector<GlobalActionInfo> const table = {
      {GlobalAction::ShowHide, "ShowHide", "Show or hide Talvoro", "ctrl+alt+shift+r", true},
      {GlobalAction::PlayPause, "PlayPause", "Play or pause", "ctrl+alt+shift+p", false},
      {GlobalAction::Next, "Next", "Next in queue", "ctrl+alt+shift+right", false},
      {GlobalAction::Previous, "Previous", "Previous in queue", "ctrl+alt+shift+left", false},
      {GlobalAction::HangoutMute, "HangoutMute", "Mute or unmute microphone", "ctrl+alt+shift+m", false},
      {GlobalAction::HangoutVolumeUp, "HangoutVolumeUp", "Hangout volume up", "ctrl+alt+shift+up", false},
      {GlobalAction::HangoutVolumeDown, "HangoutVolumeDown", "Hangout volume down", "ctrl+alt+shift+down", false},
      {GlobalAction::ReadLast, "ReadLast", "Read the last announcement", "ctrl+alt+shift+l", false},
  };
  return table;
}

GlobalHotkeys::GlobalHotkeys(wxWindow* window_, std::function<void(GlobalAction)> onAction_)
    : window(window_), onAction(std::move(onAction_)) {
  auto* config = wxConfigBase::Get();
  for (auto const& info : globalActions()) {
    wxString stored;
    bool on = info.defaultOn;
    if (config) {
      config->Read(prefKey(info, "Keys"), &stored, wxString());
      config->Read(prefKey(info, "On"), &on, info.defaultOn);
    }
    auto const parsed = parseHotkey(std::string(stored.utf8_str()));
    // Missing, unreadable or disallowed text falls back to the default: with nothing stored, the
    // empty string fails to parse. The fallback stays in memory and isn't written to the store
    // here.
    Hotkey const hotkey = parsed && hotkeyAllowed(*parsed) ? *parsed : defaultHotkey(info);
    states.push_back(State{info, hotkey, on, false});
  }
  registered.assign(states.size(), false);
}

GlobalHotkeys::~GlobalHotkeys() {
  for (std::size_t i = 0; i < states.size(); ++i) unregisterOne(i);
}

bool GlobalHotkeys::available() { return false; }

// The reference points into `states`, which isn't resized after construction; a later set() shows
// through it.
GlobalHotkeys::State const& GlobalHotkeys::state(GlobalAction action) const { return states[indexOf(action)]; }

// Takes the hotkey as given, without asking hotkeyAllowed() or holder(). A disallowed one would be
// saved, then replaced by the default when the next GlobalHotkeys is built.
bool GlobalHotkeys::set(GlobalAction action, bool on, Hotkey hotkey, std::string* /*error*/) {
  auto const index = indexOf(action);
  unregisterOne(index);
  states[index].hotkey = hotkey;
  states[index].on = on;
  states[index].failed = false;
  save(index);
  // Comes last, so a listener that reads state() or the store finds the new values.
  if (onChange) onChange();
  return true;
}

void GlobalHotkeys::reset(GlobalAction action) {
  // Stays valid through set(), which changes the row's hotkey and switch but not its `info`.
  auto const& info = states[indexOf(action)].info;
  set(action, info.defaultOn, defaultHotkey(info), nullptr);
}

GlobalHotkeys::State const* GlobalHotkeys::holder(Hotkey hotkey, GlobalAction except) const {
  for (auto const& s : states)
    if (s.info.action != except && s.hotkey == hotkey) return &s;
  return nullptr;
}

std::size_t GlobalHotkeys::indexOf(GlobalAction action) const {
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].info.action == action) return i;
  // An action missing from the table resolves to the first row, so each enumerator needs a row in
  // globalActions().
  return 0;
}

void GlobalHotkeys::save(std::size_t index) {
  auto* config = wxConfigBase::Get();
  // Without a store the change lasts only as long as this object.
  if (!config) return;
  auto const& s = states[index];
  config->Write(prefKey(s.info, "On"), s.on);
  config->Write(prefKey(s.info, "Keys"), wxString::FromUTF8(hotkeyText(s.hotkey)));
  config->Flush();
}

// System-wide hotkeys cannot be registered on this platform; these stay
// inert so that the registration bookkeeping keeps its shape.
bool GlobalHotkeys::registerOne(std::size_t index) {
  (void)window;
  (void)hotkeyIdBase;
  registered[index] = false;
  return false;
}

void GlobalHotkeys::unregisterOne(std::size_t index) { registered[index] = false; }

}  // namespace talvoro::app
