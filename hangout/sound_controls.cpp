/*
 * Hands the views' changes to the sound's owner, passing the room held at that moment where the
 * call takes one. Settings, mute and extras signal hooks.changed only when the owner answers true,
 * while gain and source edits end in mixerEdited, which signals every time. setMixer signals
 * nothing itself.
 */
#include "hangout/sound_controls.h"

#include <utility>

#include "hangout/rtc_room.h"

namespace talvoro::hangout {

// The room is kept as a reference to the caller's pointer, so a later room is seen without a call
// here, and that pointer must outlive this object.
SoundControls::SoundControls(HangoutAudio& sound, std::shared_ptr<RtcRoom> const& room, Hooks hooks)
    : sound(sound), room(room), hooks(std::move(hooks)) {}

void SoundControls::setAudioSettings(AudioSettings const& next) {
  if (sound.setAudioSettings(next, room)) hooks.changed();
}

void SoundControls::setMicMuted(bool muted) {
  if (!sound.microphoneLive()) {
    hooks.reply(hooks.micRefusal());
    return;
  }
  if (sound.setMicMuted(muted, room.get(), hooks.earcon)) hooks.changed();
}

void SoundControls::setMicGain(float gain) {
  sound.setMicGain(gain);
  mixerEdited();
}

void SoundControls::setExtrasOn(bool on) {
  if (sound.setExtrasOn(on, room.get())) hooks.changed();
}

// Reading clears the peak, so the next call tells only of sound since this one.
float SoundControls::takePeak(std::string const& name) {
  float const peak = sound.mix.peak(name);
  sound.mix.resetPeak(name);
  return peak;
}

void SoundControls::setMixer(std::vector<ExtraInput> inputs, float micGain) {
  sound.setMixer(std::move(inputs), micGain);
}

bool SoundControls::addSource(ExtraInput input) {
  if (!sound.addSource(std::move(input))) return false;
  mixerEdited();
  return true;
}

void SoundControls::removeSource(std::string const& name) {
  sound.removeSource(name);
  mixerEdited();
}

void SoundControls::setSourceGain(std::string const& name, float gain) {
  sound.setSourceGain(name, gain);
  mixerEdited();
}

void SoundControls::setSourceEnabled(std::string const& name, bool on) {
  sound.setSourceEnabled(name, on);
  mixerEdited();
}

bool SoundControls::playSound(std::string const& name, Loader const& loader, float gain) {
  return sound.stage.playSound(name, loader, gain);
}

// The mute goes first, so listeners to either signal run after it was applied to the new mix.
void SoundControls::mixerEdited() {
  sound.applyMute(room.get());
  mixerChanged.emit();
  hooks.changed();
}

}  // namespace talvoro::hangout
