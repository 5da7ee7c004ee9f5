// The program's three notification sounds: their switches and common volume
// in the preferences, a 500 ms gate per sound so callers may play on every
// event, and the one sound pack every sound of the program is read from.
// While a hangout runs the sounds go through its stage; otherwise through a
// sound-effects player of their own. GUI thread only (pack() from any thread).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>

#include "audio/sound_effects.h"
#include "base/sequence_checker.h"

namespace talvoro::audio {
class Hub;
class SoundPack;
}  // namespace talvoro::audio
namespace talvoro::hangout {
class HangoutSession;
}

namespace talvoro::app {

enum class AppSound : std::int32_t { NewMessage = 0, NewNotification = 1, NewPondle = 2 };

struct AppSoundInfo {
  AppSound sound;
  char const* key;    // preference key and pack entry name
  char const* label;  // shown and spoken in the settings
};

inline constexpr std::array<AppSoundInfo, 3> kAppSounds{{
    {AppSound::NewMessage, "new-message", "New message"},
    {AppSound::NewNotification, "new-notification", "New notification"},
    {AppSound::NewPondle, "new-pondle", "New pondle"},
}};

AppSoundInfo const& appSoundInfo(AppSound sound);

class AppSounds {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Keeps the hangout session, which outlives it.
  explicit AppSounds(hangout::HangoutSession& hangout);
  // For tests: another pack, steady clock and device hub.
  AppSounds(hangout::HangoutSession& hangout, audio::SoundPack const& pack, Clock clock, audio::Hub& hub);
  AppSounds(AppSounds const&) = delete;
  AppSounds& operator=(AppSounds const&) = delete;

  // Plays the sound when it is switched on and has not passed the gate in the
  // last 500 ms.
  void play(AppSound sound);
  // Plays the sound now, whatever its switch and its last play.
  void preview(AppSound sound);

  static bool enabled(AppSound sound);
  static void setEnabled(AppSound sound, bool on);
  // 0..1, clamped on reading and writing.
  static float volume();
  static void setVolume(float value);

  // The process-wide sound pack in the resources folder, opened on first use.
  static audio::SoundPack const& pack();

 private:
  friend class AppSoundsTestPeer;

  hangout::HangoutSession& hangout;
  audio::SoundEffects effects;
  std::array<std::chrono::steady_clock::time_point, kAppSounds.size()> lastPlayed{};
  audio::SoundPack const& sounds;
  Clock clock;
  TALVORO_SEQUENCE_CHECKER(sequence);  // play and preview: GUI thread only
};

}  // namespace talvoro::app
