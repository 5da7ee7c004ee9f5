/*
 * Decides whether a sound may be heard, then finds a player for it. play() applies the switch and
 * the gate and hands over to preview(), which takes the volume and picks the output. Switches and
 * volume are read from the preferences at each use, so a change counts from the next sound on.
 */
#include "app/app_sounds.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <wx/config.h>

#include "audio/sound_pack.h"
#include "hangout/hangout_session.h"
#include "kit/platform_helpers.h"

namespace talvoro::app {
namespace {

constexpr auto kGate = std::chrono::milliseconds(500);

std::size_t indexOf(AppSound sound) { return static_cast<std::size_t>(sound); }

wxString switchKey(AppSound sound) { return wxString("/Sounds/") + appSoundInfo(sound).key; }

constexpr char const* kVolumeKey = "/Sounds/Volume";

}  // namespace

AppSoundInfo const& appSoundInfo(AppSound sound) {
  auto const i = indexOf(sound);
  // Only the three sounds exist; anything else is read as the first.
  return kAppSounds[i < kAppSounds.size() ? i : 0];
}

AppSounds::AppSounds(hangout::HangoutSession& hangout)
    : hangout(hangout), sounds(pack()), clock([] { return std::chrono::steady_clock::now(); }) {}

AppSounds::AppSounds(hangout::HangoutSession& hangout, audio::SoundPack const& pack, Clock clock, audio::Hub& hub)
    : hangout(hangout), effects(hub), sounds(pack), clock(std::move(clock)) {}

void AppSounds::play(AppSound sound) {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (!enabled(sound)) return;
  auto const now = clock();
  auto& last = lastPlayed[indexOf(sound)];
  // A refused sound leaves `last` alone: after a play at 0 ms, one at 400 ms is dropped and one at
  // 500 ms is heard.
  if (now - last < kGate) return;
  last = now;
  preview(sound);
}

void AppSounds::preview(AppSound sound) {
  TALVORO_CHECK_SEQUENCE(sequence);
  std::string const name = std::string("app/") + appSoundInfo(sound).key + ".wav";
  float const level = volume();
  auto const loader = [this, name]() -> std::optional<std::vector<unsigned char>> { return sounds.read(name); };
  // The stage is asked only outside Idle; when it answers false, the sound falls through to the
  // player below.
  if (hangout.state() != hangout::HangoutSession::State::Idle &&
      hangout.audio().playSound(name, loader, level)) {
    return;
  }
  // An entry the pack can't deliver is skipped silently.
  if (auto bytes = sounds.read(name)) effects.play(std::move(*bytes), level);
}

bool AppSounds::enabled(AppSound sound) {
  bool on = true;
  // A switch that was never stored counts as on.
  wxConfigBase::Get()->Read(switchKey(sound), &on, true);
  return on;
}

void AppSounds::setEnabled(AppSound sound, bool on) {
  auto* store = wxConfigBase::Get();
  store->Write(switchKey(sound), on);
  store->Flush();
}

float AppSounds::volume() {
  double value = 1.0;
  wxConfigBase::Get()->Read(kVolumeKey, &value, 1.0);
  // Clamping would let NaN through, since every comparison with it is false.
  if (std::isnan(value)) return 1.0f;  // not a number: as if missing
  return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

void AppSounds::setVolume(float value) {
  if (std::isnan(value)) return;
  auto* store = wxConfigBase::Get();
  store->Write(kVolumeKey, static_cast<double>(std::clamp(value, 0.0f, 1.0f)));
  store->Flush();
}

audio::SoundPack const& AppSounds::pack() {
  // A local static is built once even when several threads arrive together, so pack() needs no
  // lock.
  static audio::SoundPack const shared(std::filesystem::path(kit::resourcesDir()) / "sounds.pak",
                                       [] { return audio::appSoundPackKey(); });
  return shared;
}

}  // namespace talvoro::app
