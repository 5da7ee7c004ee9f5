// The playback controller: queue, address requests, tick, listen reports.
#include "audio/playback_controller.h"

#include <cmath>

#include "format/links.h"
#include "format/text.h"
#include "format/time.h"
#include "sdk/endpoints.h"
#include "sdk/endpoint_table.h"
#include "sdk/models/TrackListenRequest.h"

namespace talvoro::playback {

using State = ContentPlayer::State;

namespace {

// Finished and Failed do not count as active, nor does Idle.
bool active(State s) { return s == State::Loading || s == State::Playing || s == State::Paused; }

// Only text is lowered, so prefix must be given in lower case. Only ASCII letters are folded,
// whatever the locale.
bool startsWithNoCase(std::string const& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool playableAddress(std::string const& url) {
  return startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://");
}

// True only if there was something to stop; a player that has finished or failed is left as it is.
bool stopPlayer(ContentPlayer& player) {
  if (!active(player.snapshot().state)) return false;
  player.stop();
  return true;
}

PlaybackController::PlaybackController(api::ApiClient& client, ContentPlayer& player)
    : PlaybackController(client, player, [] { return std::chrono::steady_clock::now(); }) {}

// The clock is a parameter because reportProgress spaces its reports by it; the other constructor
// supplies the steady clock.
PlaybackController::PlaybackController(api::ApiClient& client, ContentPlayer& player, Clock clock)
    : api(client), shared(player), now(std::move(clock)) {}

void PlaybackController::play(Pondle const& pondle) {
  TALVORO_CHECK_SEQUENCE(sequence);
  // A queue of one: next and previous have nowhere to go, and tick stops at its end.
  queue = {pondle};
  index = 0;
  start(queue[0]);
}

void PlaybackController::playFrom(std::vector<Pondle> list, std::size_t i) {
  TALVORO_CHECK_SEQUENCE(sequence);
  // An index outside the list changes nothing, and what is playing goes on.
  if (i >= list.size()) return;
  queue = std::move(list);
  index = i;
  start(queue[index]);
}

void PlaybackController::toggle(Pondle const& pondle) {
  TALVORO_CHECK_SEQUENCE(sequence);
  // Compared by id, so another copy of the same pondle pauses or resumes it rather than starting
  // it over.
  if (currentPondle && currentPondle->public_id == pondle.public_id) {
    togglePause();
  } else {
    play(pondle);
  }
}

void PlaybackController::togglePause() {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (!currentPondle) return;
  State const s = shared.snapshot().state;
  if (s == State::Failed) {
    // Copied because start assigns currentPondle and still reads its argument afterwards.
    Pondle const again = *currentPondle;
    start(again);
    return;
  }
  if (s == State::Playing) {
    shared.pause();
    reportProgress(true, false);
  } else {
    shared.resume();
    // Paused by a lost output, with no output to play on yet.
    if (shared.snapshot().outputLost) message.emit("Couldn't open the audio output");
  }
  // Run at once, so that a state the player has already changed is announced now and not at the
  // next regular tick.
  tick();
}

// The report comes first: it needs both the player's position and currentPondle, which are gone
// after the steps below. Cancelling the request keeps a late address from starting the player
// again.
void PlaybackController::stop() {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (!completedReported && !endReported) reportProgress(true, false);
  addressRequest.cancel();
  shared.stop();
  currentPondle.reset();
  lastState = State::Idle;
  changed.emit();
}

bool PlaybackController::stopAll() {
  TALVORO_CHECK_SEQUENCE(sequence);
  bool stopped = currentPondle.has_value();
  if (currentPondle) stop();
  // Sent whether or not a pondle was current.
  stopAllRequested.emit(stopped);
  return stopped;
}

void PlaybackController::seekBy(double delta) {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (!currentPondle) return;
  // Held at 0 at the lower end only: 10 seconds back from 3 gives 0. The upper end is left to the
  // player.
  shared.seek(std::max(shared.snapshot().position + delta, 0.0));
}

void PlaybackController::seekTo(double seconds) {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (!currentPondle) return;
  shared.seek(std::max(seconds, 0.0));
}

bool PlaybackController::next() {
  TALVORO_CHECK_SEQUENCE(sequence);
  // Written as index + 1 because size() - 1 would wrap round on an empty queue.
  if (index + 1 >= queue.size()) return false;
  ++index;
  start(queue[index]);
  return true;
}

bool PlaybackController::previous() {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (queue.empty() || index == 0) return false;
  --index;
  start(queue[index]);
  return true;
}

void PlaybackController::setVolume(float volume) {
  TALVORO_CHECK_SEQUENCE(sequence);
  shared.setVolume(volume);
}

void PlaybackController::setSpeed(float speed) {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (speed == shared.speed()) return;
  shared.setSpeed(speed);
  // Sends the speed read back from the player, not the one asked for.
  speedChanged.emit(shared.speed());
}

State PlaybackController::stateFor(std::string const& publicId) const {
  TALVORO_CHECK_SEQUENCE(sequence);
  // One player serves all pondles, so its state says something only about the current one. A
  // finished or failed pondle is Idle to the caller.
  if (!currentPondle || currentPondle->public_id != publicId) return State::Idle;
  State const s = shared.snapshot().state;
  return active(s) ? s : State::Idle;
}

void PlaybackController::start(Pondle const& pondle) {
  clipOwnsBar = false;
  // Must come before the player is stopped and currentPondle replaced, as it reports the old
  // pondle's position. It is skipped when that pondle's end has been reported already.
  if (currentPondle && !completedReported && !endReported) reportProgress(true, false);
  shared.stop();
  currentPondle = pondle;
  // Set before the player has anything to load; tick relies on it to tell waiting for the address
  // from being stopped.
  lastState = State::Loading;
  lastReportedPosition = -1;
  completedReported = false;
  endReported = false;
  changed.emit();

  double resumeAt = 0;
  // A saved position of 5 seconds or less, or a completed listen, starts from the beginning.
  if (auto const& progress = pondle.listen_progress;
      progress && !progress->completed && progress->last_position_seconds > 5.0) {
    resumeAt = progress->last_position_seconds;
  }
  // A newer start drops this answer; so does the controller's end.
  std::string const publicId = pondle.public_id;
  api.call(
      sdk::endpoints::Pondles::getPondleAudio(sdk::PondleId{publicId}, {}), addressRequest.renew(),
      [this, publicId, resumeAt](Result<sdk::models::AudioUrlSuccessResponse> answer) {
        onAddress(publicId, resumeAt, std::move(answer));
      });
}

void PlaybackController::onAddress(std::string const& publicId, double resumeAt,
                                   Result<sdk::models::AudioUrlSuccessResponse> answer) {
  // The answer may arrive after a stop or a change of pondle, so it counts only if the same one is
  // still current.
  if (!currentPondle || currentPondle->public_id != publicId) return;
  if (!answer.ok()) {
    Error const& error = answer.error();
    failFetch(error.code == "AUDIO_NOT_READY" ? "This pondle is still processing" : "Couldn't play: " + error.message);
    return;
  }
  std::string const& url = answer.value().data.signedUrl;
  // The decoder also opens local paths; an address from the network must
  // never make it read a file of ours.
  if (!playableAddress(url)) {
    failFetch("Couldn't play this pondle");
    return;
  }
  shared.play(url, resumeAt);
}

void PlaybackController::failFetch(std::string text) {
  // Unlike a failure in the player, this leaves no current pondle, so togglePause has nothing to
  // retry.
  currentPondle.reset();
  lastState = State::Idle;
  changed.emit();
  message.emit(text);
}

void PlaybackController::tick() {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (clipPlayer) {
    bool const lost = clipPlayer->snapshot().outputLost;
    // Said once per loss: the flag stays up while the output is gone and falls when it is back.
    if (lost && !clipOutputLossSaid) message.emit(kOutputLost);
    clipOutputLossSaid = lost;
  }
  if (!currentPondle) return;
  auto const snap = shared.snapshot();
  State const s = snap.state;
  State const last = lastState;
  if (snap.outputLost && !outputLossSaid) {
    reportProgress(true, false);
    message.emit(kOutputLost);
  }
  outputLossSaid = snap.outputLost;
  if (s == last) {
    if (s == State::Playing) reportProgress(false, false);
    return;
  }
  // The player stays Idle until the address arrives. Taking that over would end the loading state,
  // so lastState is kept.
  if (last == State::Loading && s == State::Idle) return;
  // Stored before the branches below, because start sets it to Loading for the next pondle.
  lastState = s;
  if (last == State::Finished) endReported = false;  // playing again
  if (s == State::Failed) message.emit(snap.error.empty() ? "Couldn't play this pondle" : snap.error);
  if (s == State::Playing) clipOwnsBar = false;
  if (s == State::Finished) {
    // A stream that broke off is not a completed listen: report where it got to.
    if (snap.endedEarly) {
      reportProgress(true, false);
      // Keeps stop and start from reporting this end a second time.
      endReported = true;
    } else {
      reportProgress(true, true);
    }
    if (index + 1 < queue.size()) {
      ++index;
      // start sends changed itself, so only the last pondle of the queue needs the signal here.
      start(queue[index]);
    } else {
      changed.emit();
      message.emit("Finished");
    }
    return;
  }
  changed.emit();
  if (s == State::Playing) reportProgress(false, false);
}

// A forced report skips the spacing by time and distance, but is still dropped at position 0
// unless it marks completion. Completion is reported once per start.
void PlaybackController::reportProgress(bool forced, bool completed) {
  if (!currentPondle) return;
  if (completed && completedReported) return;
  auto const snap = shared.snapshot();
  double const p = snap.position;
  double const d = snap.duration;
  auto const at = now();
  if (forced) {
    if (!completed && !(p > 0)) return;
  } else {
    if (at - lastReportTime < std::chrono::seconds(2)) return;
    if (lastReportedPosition >= 0) {
      // A tenth of the length, at most 10 seconds: 60 seconds give a step of 6, 300 give 10, and
      // an unknown length gives 10. The distance counts both ways, so a jump back is reported too.
      double const step = std::min(d > 0 ? d * 0.1 : 10.0, 10.0);
      if (std::fabs(p - lastReportedPosition) < step) return;
    }
  }
  lastReportTime = at;
  lastReportedPosition = p;
  if (completed) completedReported = true;
  // A completed listen reports the full length when it is known, even if the last position falls
  // short of it.
  double const value = completed && d > 0 ? d : p;

  sdk::models::TrackListenRequest body;
  body.completed = completed;
  body.duration_seconds = value;
  body.platform = "desktop";
  body.pondle_id = currentPondle->public_id;
  api.post(sdk::endpoints::trackListen(body));

  // The local copy follows the report, so a retry after a failure can resume from the position
  // last reported.
  auto& progress = currentPondle->listen_progress;
  if (!progress) progress.emplace();
  if (completed) progress->completed = true;
  progress->last_position_seconds = value;
}

void PlaybackController::clipStarted(ContentPlayer& clip, std::string label) {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (clipPlayer != &clip) clipOutputLossSaid = false;
  // Kept as a bare pointer that tick and activeClip read through, so clipGone must be called
  // before the player is destroyed.
  clipPlayer = &clip;
  clipLabel = std::move(label);
  clipOwnsBar = true;
}

void PlaybackController::clipGone(ContentPlayer const& clip) {
  TALVORO_CHECK_SEQUENCE(sequence);
  // A clip that a newer one has replaced must not clear the newer one's label and place.
  if (clipPlayer != &clip) return;
  clipPlayer = nullptr;
  clipOutputLossSaid = false;
  clipLabel.clear();
  clipOwnsBar = false;
}

ContentPlayer* PlaybackController::activeClip() const {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (!clipPlayer) return nullptr;
  State const s = clipPlayer->snapshot().state;
  // A clip that is loading or playing comes first, even over a playing pondle.
  if (s == State::Loading || s == State::Playing) return clipPlayer;
  if (s == State::Paused || s == State::Finished) {
    State const mine = shared.snapshot().state;
    bool const pondleBusy = currentPondle && (mine == State::Loading || mine == State::Playing);
    // A paused or finished clip is given only while no pondle has taken the bar back and none is
    // loading or playing.
    return clipOwnsBar && !pondleBusy ? clipPlayer : nullptr;
  }
  return nullptr;
}

std::string PlaybackController::describe() const {
  TALVORO_CHECK_SEQUENCE(sequence);
  ContentPlayer* clip = activeClip();
  if (!clip && !currentPondle) return "Nothing playing";
  std::string text = clip ? clipLabel
                          : format::authorName(currentPondle->author) + ": " +
                                format::cleanDisplayText(currentPondle->title);
  auto const snap = (clip ? *clip : shared).snapshot();
  text += ", " + format::playbackTime(snap.position);
  // An unknown length is left out, so only the position is given.
  if (snap.duration > 0) text += " of " + format::playbackTime(snap.duration);
  switch (snap.state) {
    case State::Loading: text += ", loading"; break;
    case State::Playing: text += ", playing"; break;
    case State::Paused: text += ", paused"; break;
    case State::Finished: text += ", finished"; break;
    case State::Failed: text += ", couldn't play"; break;
    case State::Idle: break;
  }
  if (shared.speed() != 1.0f) text += ", at " + format::speedLabel(shared.speed());
  return text;
}

}  // namespace talvoro::playback
