#pragma once
// Words of the live voice rooms: list rows, roster, chat, mixer and levels.

#include <cstddef>
#include <cstdint>
#include <string>


namespace talvoro::format {

// One person as the roster shows them.
struct RosterEntry {
  std::string name;
  std::string role;  // "admin" and "mod" are worded
  bool host = false;
  bool onStage = false;
  bool handRaised = false;
  bool muted = false;
  bool speaking = false;
  std::uint32_t volume = 100;  // percent; 100 is unchanged
  bool centred = false;
};

// One source of what the user sends into a room.
struct MixerEntry {
  std::uint32_t kind = 0;  // 0 the microphone, 2 an application, anything else a device
  std::string name;
  std::int32_t percent = 100;
  std::uint32_t state = 0;  // 0 to 7, see mixerLabel
  std::string error;        // why the source did not open (state 7)
  friend bool operator==(const MixerEntry&, const MixerEntry&) = default;
};

// The cleaned topic, or "Hangout".
std::string hangoutTitle(const std::string& topic);

// "Admin", "Moderator", "Host", "Speaker" or "Listener".
std::string rosterRole(const RosterEntry& entry);

// "finch, Speaker, Unmuted, Currently speaking, volume 80%, centred".
std::string rosterLabel(const RosterEntry& entry);

// "You, hello all".
std::string chatLabel(const std::string& name, const std::string& text, bool mine);

// "Microphone, 100%, on".
std::string mixerLabel(const MixerEntry& entry);

// "Level -6 decibels".
std::string levelDescription(float level);

// "50%".
std::string percentText(float fraction);

// The device's name, or "system default".
std::string deviceText(const std::string& name);

// Why the hangout's sound could not start, as far as the listener can act on it.
enum class HangoutAudioFailure { outputDevice, memory, spatialSound, internal };

// "Couldn't start hangout audio: the output device didn't open. Check …".
std::string hangoutAudioFailureText(HangoutAudioFailure failure);

// True when the block's RMS is above 1% of full scale.
bool audible(const float* samples, std::size_t count);
bool audible(const std::int16_t* samples, std::size_t count);

}  // namespace talvoro::format
