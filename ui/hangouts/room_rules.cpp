/*
 * Works out the room's labels, rows, menu items and focus decisions from the arguments alone,
 * keeping no state between calls. Volumes arrive as gains and go through percentOf(), so the
 * roster row, the strip and the volume steps round the same way. The person menu is built as plain
 * data, in display order, and the caller attaches the actions.
 */
#include "ui/hangouts/room_rules.h"

#include <algorithm>
#include <cmath>

#include "format/text.h"

namespace talvoro::ui {

// Rounds instead of cutting off: 1.256 gives 126, where a cast would give 125. Nothing is clamped
// here, so callers that need a range apply it themselves.
std::int32_t percentOf(float volume) { return static_cast<std::int32_t>(std::lround(volume * 100.0f)); }

// The label names what a press will do, not the present state. On the stage a raised hand plays no
// part.
std::string primaryLabel(bool onStage, bool micMuted, bool handRaised) {
  if (onStage) return micMuted ? "Unmute microphone" : "Mute microphone";
  return handRaised ? "Lower hand" : "Raise hand";
}

// The number of people is used only when connected: state 2 with 5 people gives "Connected, 5
// here". An unknown state is treated like idle.
std::optional<std::string> roomStatusLine(std::int32_t state, std::size_t people) {
  switch (state) {
    case 1:
      return "Connecting…";
    case 2:
      return "Connected, " + std::to_string(people) + " here";
    case 3:
      return "Reconnecting…";
    default:
      return std::nullopt;
  }
}

format::RosterEntry rosterEntry(hangout::Person const& person, bool spatial) {
  format::RosterEntry entry;
  entry.name = person.name;
  entry.role = person.role;
  entry.host = person.owner;
  entry.onStage = person.onStage;
  entry.handRaised = person.handRaised;
  entry.muted = person.muted;
  entry.speaking = person.speaking;
  // The user's own row is fixed at 100. For others a negative percent is raised to 0 before the
  // cast, since -10 turned into an unsigned number would become a huge volume.
  entry.volume = person.you ? 100u : static_cast<std::uint32_t>(std::max(0, percentOf(person.volume)));
  entry.centred = person.centred && spatial;
  return entry;
}

std::string rosterStateCell(hangout::Person const& person) {
  // The owner counts as being on the stage even when `onStage` is not set, so a raised hand is
  // never shown for them.
  bool const up = person.owner || person.onStage;
  std::string cell = person.muted && up ? "Muted" : "Unmuted";
  if (person.handRaised && !up) cell = "Hand raised, " + cell;
  if (person.speaking) cell += ", speaking";
  return cell;
}

// The user's own row is marked "(you)", stays at 100 and can't be adjusted, in line with the
// volume actions, which leave oneself out.
StripRow personStripRow(hangout::Person const& person) {
  StripRow row;
  row.name = person.you ? person.name + " (you)" : person.name;
  row.percent = person.you ? 100 : percentOf(person.volume);
  row.on = true;
  row.canToggle = true;
  row.canAdjust = !person.you;
  row.canRemove = false;
  return row;
}

bool chatFollows(std::optional<std::size_t> selected, std::size_t count, bool listFocused, bool lineSpoken) {
  // With 5 lines, a selection on index 4 is at the end and follows; one on index 3 stays where the
  // user is reading.
  bool const atEnd = !selected || (count > 0 && *selected + 1 == count);
  return atEnd && !(listFocused && lineSpoken);
}

bool peopleFocusDue(bool owed, std::size_t rows, bool focusElsewhere) { return owed && rows > 0 && !focusElsewhere; }

// Sending is checked first, so an empty box during a send gets the waiting message.
std::optional<std::string> chatRefusal(bool sending, std::string const& trimmed) {
  if (sending) return "Wait for the last message to send";
  if (trimmed.empty()) return "Write something first";
  return std::nullopt;
}

// The order of the pushes is the order on screen. Rights decide the moderation and role items,
// while the volume items and the report depend only on the person not being the user.
std::vector<PersonMenuItem> personMenu(hangout::Person const& p, PersonRights const& rights) {
  std::vector<PersonMenuItem> items{{PersonAction::Profile, "Open &profile"}};
  if (!p.you) {
    // A name may contain an ampersand, which a menu would take as the mark of a shortcut letter,
    // so it is escaped.
    items.push_back({PersonAction::Volume, "&Volume for " + format::escapeAmpersands(p.name)});
    // The keys named after the tab here and in the next item have to agree with those the People
    // list handles itself.
    items.push_back({PersonAction::Louder, "Lou&der\tCtrl+Right"});
    items.push_back({PersonAction::Quieter, "&Quieter\tCtrl+Left"});
    items.push_back({PersonAction::Centred, "&Centred, in stereo", p.centred});
  }
  if (rights.canModerate) {
    items.push_back({PersonAction::Separator, ""});
    if (p.onStage || p.owner) {
      items.push_back({PersonAction::ToAudience, "Move to &audience"});
    } else {
      items.push_back({PersonAction::ToStage, "&Bring to stage"});
      if (p.handRaised) items.push_back({PersonAction::LowerHand, "&Lower hand"});
    }
  }
  // For a "mod" the owner gets both the removal and "Make admin", while someone who isn't the
  // owner gets only the removal. For an "admin" only the owner gets a role item.
  if (rights.canChangeRoles) {
    if (p.role == "mod") items.push_back({PersonAction::RemoveModerator, "Remove &moderator role"});
    if (p.role != "mod" && p.role != "admin") items.push_back({PersonAction::MakeModerator, "Promote to &moderator"});
    if (rights.isOwner) {
      if (p.role == "admin") {
        items.push_back({PersonAction::RemoveAdmin, "Remove adm&in"});
      } else {
        items.push_back({PersonAction::MakeAdmin, "Make adm&in"});
      }
    }
  }
  if (rights.canModerate) {
    items.push_back({PersonAction::Kick, "&Remove from hangout"});
    // Banning needs both rights: `canEnd` without `canModerate` does not bring up the item.
    if (rights.canEnd) items.push_back({PersonAction::Ban, "Ba&n from hangout…"});
  }
  if (!p.you) {
    items.push_back({PersonAction::Separator, ""});
    items.push_back({PersonAction::Report, "Repor&t user…"});
  }
  return items;
}

// Expects a whole percent. Only an exact match is marked, so at 80 no preset is shown as current.
std::vector<VolumePreset> volumePresets(std::int32_t currentPercent) {
  std::vector<VolumePreset> presets;
  for (auto const v : kVolumes) {
    presets.push_back({v, std::to_string(v) + "%" + (v == currentPercent ? ", current" : "")});
  }
  return presets;
}

// Adds the step to the rounded percent, then clamps: a gain of 0.05 with a step of -10 gives -5
// and ends at 0.
std::int32_t nudgedPercent(float volume, std::int32_t step) {
  return std::clamp(percentOf(volume) + step, 0, 200);
}

std::string percentSentence(std::string const& name, std::int32_t percent) {
  return name + ", " + std::to_string(percent) + "%";
}

// The note about spatial audio is added only when centring is switched on; the sentence for
// switching it off is the same either way.
std::string centringSentence(std::string const& name, bool centred, bool spatial) {
  if (!centred) return name + ", back in their place";
  return name + ", centred, in stereo" + (spatial ? "" : ", when spatial audio is on");
}

std::string banQuestion(std::string const& name) {
  return name + " will be removed and cannot rejoin while the ban lasts.";
}

}  // namespace talvoro::ui
