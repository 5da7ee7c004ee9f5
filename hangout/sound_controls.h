// The views' controls over the hangout's sound: each change goes to the
// sound's owner with the media room the connection holds now, and is told
// through the session's hooks (the changed signal, the spoken refusal, the
// earcon).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hangout/audio_controls.h"
#include "hangout/hangout_audio.h"

namespace talvoro::hangout {

class RtcRoom;

class SoundControls final : public AudioControls {
 public:
  struct Hooks {
    // The session's state changed in a way the views show.
    std::function<void()> changed;
    // Why the microphone's mute can't change now.
    std::function<std::string()> micRefusal;
    std::function<void(std::string const&)> reply;
    std::function<void(std::string const&)> earcon;
  };

  // `room` is the connection's current room, read at each change.
  SoundControls(HangoutAudio& sound, std::shared_ptr<RtcRoom> const& room, Hooks hooks);

  AudioSettings const& audioSettings() const override { return sound.audioSettings(); }
  void setAudioSettings(AudioSettings const& next) override;
  bool microphoneLive() const override { return sound.microphoneLive(); }
  bool microphoneMuted() const override { return sound.microphoneMuted(); }
  void setMicMuted(bool muted) override;
  float microphoneLevel() const override { return sound.mic.level.load(); }
  float microphoneGain() const override { return sound.mix.micGain.load(); }
  void setMicGain(float gain) override;
  bool extrasSending() const override { return sound.extrasSending(); }
  void setExtrasOn(bool on) override;
  std::vector<ExtraInput> const& extraInputs() const override { return sound.mix.sources(); }
  SendMix::Status sourceStatus(std::string const& name) const override { return sound.mix.status(name); }
  float takePeak(std::string const& name) override;
  void resetPeak(std::string const& name) override { sound.mix.resetPeak(name); }
  void setMixer(std::vector<ExtraInput> inputs, float micGain) override;
  bool addSource(ExtraInput input) override;
  void removeSource(std::string const& name) override;
  void setSourceGain(std::string const& name, float gain) override;
  void setSourceEnabled(std::string const& name, bool on) override;
  bool playSound(std::string const& name, Loader const& loader, float gain) override;

 private:
  // After the send mix changed: the track's mute and the signals.
  void mixerEdited();

  HangoutAudio& sound;
  std::shared_ptr<RtcRoom> const& room;
  Hooks hooks;
};

}  // namespace talvoro::hangout
