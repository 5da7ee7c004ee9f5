// What the room's mixer decides: its rows from the send mix, the Level
// strip's row, the row menu, the spoken outcomes of switching, levels,
// removing and adding, and the spoken level check. No windows here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/hangout.h"
#include "ui/hangouts/room_rules.h"

namespace talvoro::ui {

// One extra source as the send mix reports it: its record and its status
// (0 off, 1 ready, 2 opening, 3 sending, 4 failed) with the status message.
struct MixerSource {
  std::uint32_t kind = 0;  // 0 a device, 1 an application
  std::string name;
  float gain = 1.0f;
  std::int32_t code = 0;
  std::string message;
};

// The microphone and what the session says of it.
struct MixerMic {
  float gain = 1.0f;
  bool live = false;
  bool muted = true;
};

inline constexpr std::uint32_t kMicOn = 0, kMicMuted = 1, kMicOffStage = 2, kSourceOff = 3, kSourceReady = 4,
                               kSourceOpening = 5, kSourceSending = 6, kSourceFailed = 7;

// The source state for a send-mix status code; codes outside 1 to 4 are off.
std::uint32_t sourceState(std::int32_t code);

// The microphone first, then each source in the send mix's order.
std::vector<format::MixerEntry> mixerRows(MixerMic const& mic, std::vector<MixerSource> const& sources);

// "mic", or "source:" and the name.
std::string mixerRowId(format::MixerEntry const& entry);

bool isMic(format::MixerEntry const& entry);
// Whether the row counts as switched on.
bool rowOn(format::MixerEntry const& entry);

// The Level strip for the selected row; none clears it.
std::optional<StripRow> mixerStripRow(std::optional<format::MixerEntry> const& entry, bool micLive);

enum class MixerAction { Toggle, Level, Louder, Quieter, Check, Remove, Separator, AddDevice, AddApp };
struct MixerMenuItem {
  MixerAction action;
  std::string label;
  friend bool operator==(MixerMenuItem const&, MixerMenuItem const&) = default;
};
// The row menu; the Level item stands for the presets' submenu.
std::vector<MixerMenuItem> mixerMenu(format::MixerEntry const& entry, bool micLive, bool micMuted);

// The percent within 0 to 200.
std::int32_t clampPercent(std::int32_t percent);

// A source switched: "Radio off"; turned on it reports its new status.
std::string sourceSwitchedText(std::string const& name, bool wasOn, std::int32_t codeAfter, std::string const& message);

// The row to select after a removal: the row that was selected, the new last
// row when that is past the end, row 0 when nothing was selected.
std::size_t rowAfterRemoval(std::optional<std::size_t> selected, std::size_t countAfter);

// "Added Radio, sending" and its siblings.
std::string addedText(std::string const& name, std::int32_t code, std::string const& message, bool extrasOn);

// Why a source cannot be checked now; none when it is sending.
std::optional<std::string> checkRefusal(std::string const& name, std::int32_t code, std::string const& message);

// The check's result at the row's gain.
std::string checkResultText(format::MixerEntry const& entry, float peak, float gain);

// One spoken level check at a time: fifteen ticks of 100 ms, keeping the
// highest peak; the fifteenth reports.
class MixerCheck {
 public:
  static constexpr std::int32_t kTicks = 15;
  // False while another check runs.
  bool start(format::MixerEntry const& entry);
  std::optional<format::MixerEntry> const& entry() const { return checking; }
  struct Done {
    format::MixerEntry entry;
    float peak;
  };
  // Feeds one tick's peak; the finished check on the last tick.
  std::optional<Done> tick(float peak);

 private:
  std::optional<format::MixerEntry> checking;
  float highest = 0;
  std::int32_t ticks = 0;
};

// A level meter's shown value: a 60 dB scale that rises at once and falls
// by 30% an update, with a clipping mark above 0.9.
class MeterLevel {
 public:
  // True when the meter must repaint.
  bool feed(float peak);
  // One step of decay with no input, clearing the clipping mark.
  bool decay();
  float level() const { return shown; }
  bool clipping() const { return clip; }

 private:
  bool store(float next, bool nextClip);
  float shown = 0;
  bool clip = false;
};

// A peak on the meter's 60 dB scale, 0 to 1.
float meterScale(float peak);

}  // namespace talvoro::ui
