#include "ui/compose/voice_clip.h"

#include "audio/playback_controller.h"
#include "kit/screen.h"
#include "ui/compose/compose_rules.h"
#include "ui/shell/preferences.h"
#include "ui/compose/recording_files.h"

namespace talvoro::ui {

bool isRecordKey(wxKeyEvent const& event) { return isRecordKeyCode(event.GetKeyCode(), event.GetModifiers()); }

// A page of another tab may still report itself shown on GTK: the toolkit's
// test knows the tabs and view stacks. The top-level window itself does not
// count, so minimising the window keeps the clip going.
bool windowInSight(wxWindow* window) { return kit::shownInItsWindow(window); }

VoiceClip::VoiceClip(app::AppContext& ctx, std::string prefix, wxWindow* parent,
                     std::function<void(std::string const&)> onEnded)
    : VoiceClip(ctx, std::move(prefix), parent, std::move(onEnded), Parts{}) {}

VoiceClip::VoiceClip(app::AppContext& ctx, std::string prefix, wxWindow* parent,
                     std::function<void(std::string const&)> onEnded, Parts given)
    : ctx(ctx),
      prefix(std::move(prefix)),
      parent(parent),
      onEnded(std::move(onEnded)),
      parts(std::move(given)),
      timer(ctx.time, [this] { watch(); }) {
  if (!parts.makeRecorder) parts.makeRecorder = [] { return microphone(); };
  if (!parts.transfers.uploadFile) parts.transfers = transfersOf(ctx.uploader);
  if (!parts.inSight) parts.inSight = windowInSight;
  recorder = parts.makeRecorder();
}

VoiceClip::~VoiceClip() {
  discard();
}

std::optional<std::string> VoiceClip::start() {
  if (ctx.playback.player().snapshot().state == audio::ContentPlayer::State::Playing) ctx.playback.togglePause();
  discard();
  auto made = newRecordingPath(prefix, ctx.time.now());
  if (!made) return made.error().message;
  path = made.value();
  if (recorder->start(path, loadRecordingOptions())) {
    timer.start(parts.watchPeriod);
    return std::nullopt;
  }
  std::string const error = recorder->snapshot().error;
  discard();
  return error;
}

bool VoiceClip::recording() const {
  auto const state = recorder->snapshot().state;
  return state == audio::Recorder::State::Recording || state == audio::Recorder::State::Paused;
}

double VoiceClip::stop() {
  timer.stop();
  recorder->stop();
  seconds = recorder->snapshot().seconds;
  return seconds;
}

void VoiceClip::discard() {
  timer.stop();
  recorder->stop();
  seconds = 0;
  if (path.empty()) return;
  removeQuietly(path);
  path.clear();
}

bool VoiceClip::kept() const { return !path.empty() && !recording(); }

void VoiceClip::upload(double length, std::function<void(Result<std::string>)> done) {
  seconds = length;  // also for a clip the lost microphone ended, which was never stopped here
  // `done` runs only while the clip lives: the scope goes with it.
  parts.transfers.uploadFile(path, length, uploading.renew(), [](upload::Progress) {}, std::move(done));
}

void VoiceClip::watch() {
  auto const snapshot = recorder->snapshot();
  if (snapshot.state == audio::Recorder::State::Stopped && snapshot.deviceLost) {
    timer.stop();
    if (onMicrophoneLost) {
      onMicrophoneLost(snapshot.seconds);
    } else {
      discard();
      onEnded(kMicrophoneLost);
    }
    return;
  }
  if (snapshot.state == audio::Recorder::State::Failed) {
    discard();
    onEnded(snapshot.error);
    return;
  }
  if (!parts.inSight(parent)) {
    discard();
    onEnded("");
  }
}

}  // namespace talvoro::ui
