// What the room view decides about the people, the chat and the person
// actions: labels, rows, the menu by rank, volume steps and the spoken
// sentences. No windows here; the view wires these to its controls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/hangout.h"
#include "hangout/records.h"

namespace talvoro::ui {

// One row as a level strip shows it.
struct StripRow {
  std::string name;
  std::int32_t percent = 100;
  bool on = true;
  bool canToggle = true;
  bool canAdjust = true;
  bool canRemove = false;
  friend bool operator==(StripRow const&, StripRow const&) = default;
};

// A volume or gain as a whole percent, halves away from zero.
std::int32_t percentOf(float volume);

// "Mute microphone" / "Unmute microphone" on the stage, else the hand.
std::string primaryLabel(bool onStage, bool micMuted, bool handRaised);

// The status line for the session's state (0 idle, 1 joining, 2 connected,
// 3 reconnecting); none while idle, when the line stays as it is.
std::optional<std::string> roomStatusLine(std::int32_t state, std::size_t people);

// The roster's words for one person; centred counts only with spatial audio.
format::RosterEntry rosterEntry(hangout::Person const& person, bool spatial);
// The State column: "Hand raised, Unmuted, speaking".
std::string rosterStateCell(hangout::Person const& person);
// The Volume strip for the selected person.
StripRow personStripRow(hangout::Person const& person);

// Whether a new chat line moves the selection to it: only while nothing or
// the last line is selected, and not while the list has the focus and the
// line is spoken (a screen reader would read the new row too, and the line
// would be heard twice).
bool chatFollows(std::optional<std::size_t> selected, std::size_t count, bool listFocused, bool lineSpoken);

// Whether the People list takes the focus it was owed (the room came on
// screen while the list was still empty, which a screen reader reads as a
// table of no rows): as soon as it has rows, unless the user has put the
// focus somewhere else meanwhile.
bool peopleFocusDue(bool owed, std::size_t rows, bool focusElsewhere);

// What refuses a chat send, said queued; none when the text goes out.
std::optional<std::string> chatRefusal(bool sending, std::string const& trimmed);

// What the menu acts on: the person's rank against the user's.
struct PersonRights {
  bool canModerate = false;
  bool canChangeRoles = false;
  bool isOwner = false;
  bool canEnd = false;
};

enum class PersonAction {
  Profile,
  Volume,  // the presets' submenu
  Louder,
  Quieter,
  Centred,
  Separator,
  ToAudience,
  ToStage,
  LowerHand,
  RemoveModerator,
  MakeModerator,
  RemoveAdmin,
  MakeAdmin,
  Kick,
  Ban,
  Report,
};

struct PersonMenuItem {
  PersonAction action;
  std::string label;
  bool checked = false;  // the centring item's mark
  friend bool operator==(PersonMenuItem const&, PersonMenuItem const&) = default;
};

// The person menu, items that do not apply left out.
std::vector<PersonMenuItem> personMenu(hangout::Person const& person, PersonRights const& rights);

inline constexpr std::int32_t kVolumes[] = {0, 25, 50, 75, 100, 125, 150, 200};

struct VolumePreset {
  std::int32_t percent;
  std::string label;  // "100%, current"
  friend bool operator==(VolumePreset const&, VolumePreset const&) = default;
};
// The presets with the current one marked; `current` is a gain (1 is 100%).
std::vector<VolumePreset> volumePresets(std::int32_t currentPercent);

// The percent after a step from the current volume, within 0 to 200.
std::int32_t nudgedPercent(float volume, std::int32_t step);
// "finch, 80%".
std::string percentSentence(std::string const& name, std::int32_t percent);

// "finch, centred, in stereo", with a note while spatial audio is off.
std::string centringSentence(std::string const& name, bool centred, bool spatial);

struct BanLength {
  char const* label;
  std::optional<std::int64_t> minutes;
};
inline constexpr BanLength kBanLengths[] = {
    {"10 minutes", 10}, {"1 hour", 60}, {"24 hours", 1440}, {"Forever", std::nullopt}};
std::string banQuestion(std::string const& name);

}  // namespace talvoro::ui
