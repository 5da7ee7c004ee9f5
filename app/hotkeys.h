// Hotkey vocabulary (key table, stored and spoken forms, the rule for which
// combinations may be used) and the store of the system-wide actions' keys.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <wx/string.h>

class wxWindow;

namespace talvoro::app {

// Modifier flags, the toolkit's own values (wxMOD_ALT, wxMOD_CONTROL, ...).
inline constexpr std::uint32_t hotkeyAlt = 1;
inline constexpr std::uint32_t hotkeyCtrl = 2;
inline constexpr std::uint32_t hotkeyShift = 4;
inline constexpr std::uint32_t hotkeyWin = 8;

struct Hotkey {
  std::uint32_t modifiers = 0;
  std::int32_t key = 0;

  friend bool operator==(Hotkey const&, Hotkey const&) = default;
};

struct HotkeyKey {
  std::int32_t code;
  char const* name;
  char const* label;
};

enum class GlobalAction : std::int32_t {
  ShowHide = 0,
  PlayPause = 1,
  Next = 2,
  Previous = 3,
  HangoutMute = 4,
  HangoutVolumeUp = 5,
  HangoutVolumeDown = 6,
  ReadLast = 7,
};

struct GlobalActionInfo {
  GlobalAction action;
  char const* key;
  char const* label;
  char const* defaultKeys;
  bool defaultOn;
};

std::vector<HotkeyKey> const& hotkeyKeys();
std::optional<Hotkey> parseHotkey(std::string_view text);
std::string hotkeyText(Hotkey hotkey);
wxString describeHotkey(Hotkey hotkey);
bool hotkeyAllowed(Hotkey hotkey);
std::vector<GlobalActionInfo> const& globalActions();

// The hotkeys and switches of the global actions, kept in the preference
// store. System-wide registration is not available on this platform, so
// nothing is ever registered and no key press reaches `onAction`.
class GlobalHotkeys {
 public:
  struct State {
    GlobalActionInfo info;
    Hotkey hotkey;
    bool on = false;
    bool failed = false;
  };

  GlobalHotkeys(wxWindow* window, std::function<void(GlobalAction)> onAction);
  ~GlobalHotkeys();
  GlobalHotkeys(GlobalHotkeys const&) = delete;
  GlobalHotkeys& operator=(GlobalHotkeys const&) = delete;

  static bool available();

  State const& state(GlobalAction action) const;
  // True when the change is in force; `error` gets a sentence for people
  // when the system refuses the key (never here).
  bool set(GlobalAction action, bool on, Hotkey hotkey, std::string* error);
  void reset(GlobalAction action);
  // The first other action holding `hotkey`, on or off; null when none.
  State const* holder(Hotkey hotkey, GlobalAction except) const;

  std::function<void()> onChange;

 private:
  std::size_t indexOf(GlobalAction action) const;
  void save(std::size_t index);
  bool registerOne(std::size_t index);
  void unregisterOne(std::size_t index);

  wxWindow* window;
  std::function<void(GlobalAction)> onAction;
  std::vector<State> states;
  std::vector<bool> registered;
};

}  // namespace talvoro::app
