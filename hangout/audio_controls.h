// The sound of the hangout as the session lends it to the views: the audio
// settings, the microphone's mute and gain, the extra sources of the send
// mix with their levels, and the stage's one way in for other sounds. Every
// change keeps the published track's mute in step and says so on `changed`.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/signal.h"
#include "hangout/records.h"
#include "hangout/send_mix.h"

namespace talvoro::hangout {

class AudioControls {
 public:
  using Loader = std::function<std::optional<std::vector<unsigned char>>()>;

  virtual ~AudioControls() = default;

  // A source was added, removed or changed, or the microphone's gain.
  Signal<> mixerChanged;

  virtual AudioSettings const& audioSettings() const = 0;
  virtual void setAudioSettings(AudioSettings const& next) = 0;

  // The microphone: live only on the stage of a connected hangout.
  virtual bool microphoneLive() const = 0;
  virtual bool microphoneMuted() const = 0;
  // Refused, and said why, while the microphone isn't live.
  virtual void setMicMuted(bool muted) = 0;
  // The live microphone's level (0..1) as it was last measured.
  virtual float microphoneLevel() const = 0;
  virtual float microphoneGain() const = 0;
  virtual void setMicGain(float gain) = 0;

  // The extra sources sent with the microphone.
  virtual bool extrasSending() const = 0;
  virtual void setExtrasOn(bool on) = 0;
  virtual std::vector<ExtraInput> const& extraInputs() const = 0;
  virtual SendMix::Status sourceStatus(std::string const& name) const = 0;
  // The source's peak since it was last taken, and it starts again from zero.
  virtual float takePeak(std::string const& name) = 0;
  virtual void resetPeak(std::string const& name) = 0;
  // The saved sources and microphone gain, once at start-up: no rule, no signal.
  virtual void setMixer(std::vector<ExtraInput> inputs, float micGain) = 0;
  // False when a source of that name is there already.
  virtual bool addSource(ExtraInput input) = 0;
  virtual void removeSource(std::string const& name) = 0;
  virtual void setSourceGain(std::string const& name, float gain) = 0;
  virtual void setSourceEnabled(std::string const& name, bool on) = 0;

  // Plays a sound once on the hangout's stage; false while it isn't playing.
  virtual bool playSound(std::string const& name, Loader const& loader, float gain) = 0;

 protected:
  AudioControls() = default;
  AudioControls(AudioControls const&) = delete;
  AudioControls& operator=(AudioControls const&) = delete;
};

}  // namespace talvoro::hangout
