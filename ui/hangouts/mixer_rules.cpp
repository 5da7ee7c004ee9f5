/*
 * Turns plain values for the microphone and the extra sources into mixer rows, strip rows, menus
 * and spoken sentences. Status codes pass through sourceState for both the rows and the check
 * refusals, so the two agree on what counts as off. Kind 0 marks the microphone, and isMic is how
 * the functions tell it from a source. MixerCheck and MeterLevel keep the only state, fed from
 * outside one update at a time.
 */
#include "ui/hangouts/mixer_rules.h"

#include <algorithm>
#include <cmath>

namespace talvoro::ui {

// Shifts codes 1 to 4 past the microphone states: 3 becomes 6, kSourceSending. A code such as 9 or
// -1 reads as off.
std::uint32_t sourceState(std::int32_t code) {
  return code >= 1 && code <= 4 ? static_cast<std::uint32_t>(code) + 3u : kSourceOff;
}

std::vector<format::MixerEntry> mixerRows(MixerMic const& mic, std::vector<MixerSource> const& sources) {
  std::vector<format::MixerEntry> rows;
  format::MixerEntry micRow;
  micRow.kind = 0;
  micRow.name = "Microphone";
  micRow.percent = percentOf(mic.gain);
  micRow.state = mic.live ? (mic.muted ? kMicMuted : kMicOn) : kMicOffStage;
  rows.push_back(micRow);
  for (auto const& source : sources) {
    format::MixerEntry row;
    // Applications become 2 and the rest 1, since 0 is kept for the microphone and isMic tests
    // nothing else.
    row.kind = source.kind == 1 ? 2u : 1u;
    row.name = source.name;
    row.percent = percentOf(source.gain);
    row.state = sourceState(source.code);
    row.error = source.message;
    rows.push_back(row);
  }
  return rows;
}

bool isMic(format::MixerEntry const& entry) { return entry.kind == 0; }

std::string mixerRowId(format::MixerEntry const& entry) { return isMic(entry) ? "mic" : "source:" + entry.name; }

bool rowOn(format::MixerEntry const& entry) { return isMic(entry) ? entry.state == kMicOn : entry.state != kSourceOff; }

std::optional<StripRow> mixerStripRow(std::optional<format::MixerEntry> const& entry, bool micLive) {
  if (!entry) return std::nullopt;
  StripRow row;
  row.name = entry->name;
  row.percent = entry->percent;
  row.on = rowOn(*entry);
  row.canToggle = !isMic(*entry) || micLive;
  row.canAdjust = true;
  row.canRemove = !isMic(*entry);
  return row;
}

std::vector<MixerMenuItem> mixerMenu(format::MixerEntry const& entry, bool micLive, bool micMuted) {
  std::vector<MixerMenuItem> items;
  if (isMic(entry)) {
    if (micLive) items.push_back({MixerAction::Toggle, micMuted ? "Un&mute microphone\tSpace" : "&Mute microphone\tSpace"});
  } else {
    items.push_back({MixerAction::Toggle, entry.state == kSourceOff ? "Turn &on\tSpace" : "Turn &off\tSpace"});
  }
  items.push_back({MixerAction::Level, "&Level"});
  items.push_back({MixerAction::Louder, "Lou&der\tCtrl+Right"});
  items.push_back({MixerAction::Quieter, "&Quieter\tCtrl+Left"});
  items.push_back({MixerAction::Check, "&Check level"});
  if (!isMic(entry)) items.push_back({MixerAction::Remove, "&Remove\tDelete"});
  items.push_back({MixerAction::Separator, ""});
  items.push_back({MixerAction::AddDevice, "Add &input device…"});
  items.push_back({MixerAction::AddApp, "Add &app playing sound…"});
  return items;
}

std::int32_t clampPercent(std::int32_t percent) { return std::clamp(percent, 0, 200); }

std::string sourceSwitchedText(std::string const& name, bool wasOn, std::int32_t codeAfter, std::string const& message) {
  if (wasOn) return name + " off";
  if (codeAfter == 4) return name + " on, but it " + message;
  if (codeAfter == 3) return name + " on, sending";
  return name + " on";
}

std::size_t rowAfterRemoval(std::optional<std::size_t> selected, std::size_t countAfter) {
  // The test for 0 comes first because countAfter is unsigned and 0 - 1 would wrap. Row 2 selected
  // with 2 rows left gives min(2, 1), the new last row.
  if (!selected || countAfter == 0) return 0;
  return std::min(*selected, countAfter - 1);
}

std::string addedText(std::string const& name, std::int32_t code, std::string const& message, bool extrasOn) {
  std::string text = "Added " + name;
  switch (code) {
    case 2:
      return text + ", opening";
    case 3:
      return text + ", sending";
    case 4:
      return text + ", but it " + message;
    default:
      return text + (extrasOn ? ". It sends while you're on the stage." : ". Turn on Send extra sources to send it.");
  }
}

std::optional<std::string> checkRefusal(std::string const& name, std::int32_t code, std::string const& message) {
  switch (sourceState(code)) {
    case kSourceOff:
      return name + " is off";
    case kSourceReady:
      return name + " isn't sending. Extra sources send while you're on the stage, with Send extra sources on.";
    case kSourceOpening:
      return name + " is still opening";
    case kSourceFailed:
      return name + " " + message;
    default:
      return std::nullopt;
  }
}

std::string checkResultText(format::MixerEntry const& entry, float peak, float gain) {
  // A gain above 100% can push the product past full scale: 0.8 at 1.5 is 1.2, described as 1.0.
  auto const said = format::levelDescription(std::min(1.0f, peak * gain));
  return isMic(entry) ? said : entry.name + ": " + said;
}

bool MixerCheck::start(format::MixerEntry const& entry) {
  if (checking) return false;
  checking = entry;
  highest = 0;
  ticks = 0;
  return true;
}

std::optional<MixerCheck::Done> MixerCheck::tick(float peak) {
  if (!checking) return std::nullopt;
  highest = std::max(highest, peak);
  // ticks starts at 0, so calls 1 to 14 return nothing and call 15, finding 14, reports. The entry
  // is copied into done before the reset, after which start accepts a new check.
  if (ticks++ < kTicks - 1) return std::nullopt;
  Done done{*checking, highest};
  checking.reset();
  return done;
}

float meterScale(float peak) {
  // The negated test sends NaN to 0 along with silence, and keeps 0 away from log10.
  if (!(peak > 0.0f)) return 0.0f;
  // A peak of 0.1 is -20 dB and gives 1 - 20/60, about 0.67; 0.001 is -60 dB and gives 0.
  return std::clamp(1.0f + 20.0f * std::log10(std::min(peak, 1.0f)) / 60.0f, 0.0f, 1.0f);
}

bool MeterLevel::store(float next, bool nextClip) {
  if (next < 0.01f) next = 0.0f;
  // The difference is measured from the value last kept, so a slow rise still repaints once it
  // adds up to 0.005.
  if (std::fabs(next - shown) < 0.005f && nextClip == clip) return false;
  shown = next;
  clip = nextClip;
  return true;
}

// From a shown 1.0, a peak of 0.01 scales to 0.33, but the value falls only to 0.7. Clipping is
// judged on the raw peak, not the scaled one.
bool MeterLevel::feed(float peak) { return store(std::max(meterScale(peak), shown * 0.7f), peak > 0.9f); }

bool MeterLevel::decay() { return store(shown * 0.7f, false); }

}  // namespace talvoro::ui
