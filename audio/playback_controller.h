// The program's one player of pondles: the play queue and the current
// pondle, the audio address asked of the service, the shared content player
// followed from a periodic tick, moving on through the queue, listen
// reports, resuming where the user left off, and the spoken now-playing
// text. It also tracks a voice clip another view plays on a player of its
// own. GUI thread only.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "audio/content_player.h"
#include "base/cancel.h"
#include "base/sequence_checker.h"
#include "base/signal.h"
#include "sdk/models/AudioUrlSuccessResponse.h"
#include "sdk/models/Pondle.h"

namespace talvoro::playback {

using audio::ContentPlayer;
using sdk::models::Pondle;

class PlaybackController {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  PlaybackController(api::ApiClient& api, ContentPlayer& player);
  // `now` stands in for the steady clock (tests).
  PlaybackController(api::ApiClient& api, ContentPlayer& player, Clock now);
  PlaybackController(PlaybackController const&) = delete;
  PlaybackController& operator=(PlaybackController const&) = delete;

  // The current pondle or the state shown for it changed.
  Signal<> changed;
  // A sentence for the status line and the screen reader.
  Signal<std::string> message;
  // The speed in effect after setSpeed.
  Signal<float> speedChanged;
  // Asks every clip view to stop its clip; a listener that stopped one sets the flag.
  Signal<bool&> stopAllRequested;

  void play(Pondle const& pondle);
  void playFrom(std::vector<Pondle> list, std::size_t index);
  void toggle(Pondle const& pondle);
  void togglePause();
  void stop();
  bool stopAll();
  void seekBy(double delta);
  void seekTo(double seconds);
  bool next();
  bool previous();
  void setVolume(float volume);
  void setSpeed(float speed);
  ContentPlayer::State stateFor(std::string const& publicId) const;
  // Every 250 ms from the main window's timer.
  void tick();

  void clipStarted(ContentPlayer& clip, std::string label);
  void clipGone(ContentPlayer const& clip);
  ContentPlayer* activeClip() const;
  std::string describe() const;

  std::optional<Pondle> const& current() const { return currentPondle; }
  ContentPlayer& player() const { return shared; }

 private:
  void start(Pondle const& pondle);
  void onAddress(std::string const& publicId, double resumeAt, Result<sdk::models::AudioUrlSuccessResponse> answer);
  void failFetch(std::string text);
  void reportProgress(bool forced, bool completed);

  api::ApiClient& api;
  ContentPlayer& shared;
  Clock now;
  std::optional<Pondle> currentPondle;
  std::vector<Pondle> queue;
  std::size_t index = 0;
  CancelScope addressRequest;  // the pending audio-address request
  ContentPlayer::State lastState = ContentPlayer::State::Idle;
  double lastReportedPosition = -1;
  std::chrono::steady_clock::time_point lastReportTime{};
  bool completedReported = false;
  // The end of a stream that broke off was reported (not as a completion).
  bool endReported = false;
  // The loss of the output device was said (for the pondle, for the clip).
  bool outputLossSaid = false;
  bool clipOutputLossSaid = false;
  ContentPlayer* clipPlayer = nullptr;
  std::string clipLabel;
  bool clipOwnsBar = false;
  TALVORO_SEQUENCE_CHECKER(sequence);  // GUI thread only
};

// Said when playback paused because the output device went away.
inline constexpr char kOutputLost[] = "Lost the audio output. Playback paused.";

// Stops a clip player that is loading, playing or paused; true when it did.
bool stopPlayer(ContentPlayer& player);

// Whether an address from the service may be played: http and https only.
bool playableAddress(std::string const& url);

}  // namespace talvoro::playback
