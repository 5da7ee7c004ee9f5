// The sound of the hangout the user is in: the stage that plays the others,
// the microphone through its echo canceller, and the send mix of extra
// sources; with the rules for when the microphone is live, when its track
// is muted and when the extra sources send. The media room it sends into
// belongs to the session's connection and is handed in.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hangout/echo_canceller.h"
#include "hangout/hangout_stage.h"
#include "hangout/mic_capture.h"
#include "hangout/records.h"
#include "hangout/rtc_room.h"
#include "hangout/send_mix.h"

namespace talvoro::audio {
class Hub;
}

namespace talvoro::hangout {

// Whether echo cancelling runs: only with a live microphone, and then on
// when asked for, or automatically while listening on speakers.
bool echoWanted(AudioSettings const& settings, bool micLive);

// The track mute handed to the room: a muted microphone keeps the track open
// while an extra source is live.
bool trackMuteWanted(bool micMuted, bool extrasLive);

class HangoutAudio {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Say = std::function<void(std::string const&)>;

  // `say` queues a sentence, `reply` interrupts with one; the stage stamps
  // audible voices with `now` (empty: the steady clock).
  HangoutAudio(audio::Hub& hub, Say say, Say reply, Voice::Clock now = {});
  ~HangoutAudio();
  HangoutAudio(HangoutAudio const&) = delete;
  HangoutAudio& operator=(HangoutAudio const&) = delete;

  AudioSettings const& audioSettings() const { return settings; }
  bool microphoneMuted() const { return micMuted; }
  bool microphoneLive() const { return micLive; }
  bool extrasSending() const { return extrasOn; }

  // A new hangout: the extra sources are off and no clipping was counted.
  void forget();
  // The stage starts on the output; the error text when it cannot.
  std::optional<std::string> begin(audio::SoundPack const& pack);
  // The hangout is over: the microphone stops and the stage with it.
  void end();

  // Returns whether the change is one the views show (spatial sound).
  bool setAudioSettings(AudioSettings const& next, std::shared_ptr<RtcRoom> const& room);
  void setMixer(std::vector<ExtraInput> inputs, float micGain);
  void setMicGain(float gain);
  bool addSource(ExtraInput input);
  void removeSource(std::string const& name);
  void setSourceGain(std::string const& name, float gain);
  void setSourceEnabled(std::string const& name, bool on);

  // Starts the microphone into the echo canceller, the send mix and the
  // room; the error text when it cannot.
  std::optional<std::string> startCapture(std::shared_ptr<RtcRoom> const& room);
  // Publishes the microphone, muted or not; false when it was live already,
  // there is no room, or the microphone didn't start (said).
  bool startMic(std::shared_ptr<RtcRoom> const& room, bool muted);
  void stopMic(RtcRoom* room);
  void updateEcho();
  // Opens or closes the extra sources with the microphone; names those that
  // failed to open.
  std::string updateExtras(RtcRoom* room);
  // Hands the microphone's mute to the published track.
  void applyMute(RtcRoom* room);
  // Mutes or unmutes the live microphone; false when nothing changed. Says
  // the outcome and plays its earcon through `earcon`.
  bool setMicMuted(bool muted, RtcRoom* room, std::function<void(std::string const&)> const& earcon);
  // Returns whether anything changed.
  bool setExtrasOn(bool on, RtcRoom* room);
  // Tells sources that stopped, failed or came back, and retries failed
  // ones every few seconds; returns whether anything changed.
  bool pollSources(TimePoint at, RtcRoom* room);

  void logStatistics();
  // The facts about the sound for a problem report.
  std::vector<std::pair<std::string, std::string>> reportFacts() const;

  // In this order: the stage's output tap feeds the canceller, and the
  // microphone's callback uses the canceller and the mix, so the microphone
  // goes first and the canceller last.
  EchoCanceller echo;
  SendMix mix;
  HangoutStage stage;
  MicCapture mic;

 private:
  friend class HangoutSessionTestPeer;

  Say say;
  Say reply;
  AudioSettings settings;
  bool micMuted = true;
  bool micLive = false;
  bool trackMuted = false;
  bool trackMutedSent = false;
  bool extrasOn = false;
  std::uint64_t lastClipped = 0;
  TimePoint lastRetryAt{};
};

}  // namespace talvoro::hangout
