// The content player's sessions: the decoding thread, the output callback,
// and the GUI-side state changes, all meeting in one shared Session.
#include "audio/content_player.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <spdlog/spdlog.h>

#include "audio/devices.h"
#include "audio/sound_limits.h"
#include "audio/speed_stretch.h"
#include "base/sequence.h"
#include "platform/audio/pcm_ring.h"

namespace talvoro::audio {

using State = ContentPlayer::State;

// Counts the playback threads that have not finished. The player and each thread share ownership,
// so a thread that outlasts joinLimit can still count itself down after the player is gone.
struct ContentPlayer::Threads {
  std::mutex lock;
  std::condition_variable done;
  int running = 0;
};

// Shared by the player and its playback thread, and destroyed by whichever lets go last. Fields
// marked locked need the mutex. The output callback never takes it, so what the callback and the
// other threads both change is atomic. Only the playback thread touches the decoder.
struct ContentPlayer::Session {
  Hub* hub = nullptr;
  std::unique_ptr<StreamDecoder> decoder;
  PcmRing ring;
  bool ringReady = false;
  std::unique_ptr<OutputStream> device;  // locked
  bool deviceOpen = false;               // locked
  std::uint32_t channels = 2;
  std::atomic<std::uint32_t> sampleRate{48000};

  std::mutex mutex;
  std::condition_variable wake;
  bool stopRequested = false;  // locked
  bool playWhenReady = true;   // locked
  // Negative means no seek is waiting; limit() never returns less than 0, so a real target cannot
  // be mistaken for that.
  double seekTo = -1;          // locked
  // Taken together with the next seek, since the stretcher can change speed only where the
  // buffered sound is thrown away.
  float pendingSpeed = -1;     // locked

  std::atomic<State> state{State::Loading};
  std::atomic<std::uint64_t> playedFrames{0};
  std::atomic<double> basePosition{0};
  std::atomic<double> duration{0};
  std::atomic<bool> inputDone{false};
  std::atomic<bool> endedEarly{false};
  std::atomic<bool> outputLost{false};
  std::atomic<float> volume{1.0f};
  std::atomic<float> speed{1.0f};
  std::string error;  // locked
  // Raised with stopRequested; ends a running HTTP transfer at once.
  std::shared_ptr<std::atomic<bool>> abort = std::make_shared<std::atomic<bool>>(false);

  ~Session() {
    // The stream goes first: once it is gone its callback cannot run again.
    device.reset();
  }

  // Played frames are counted after stretching, so each stands for speed times its length in the
  // source. From base 10 s, 96000 frames at 48000 Hz and speed 1.5 give 10 + 1.5 * 2 = 13 s.
  double position() const {
    std::uint32_t const rate = std::max<std::uint32_t>(sampleRate.load(), 1);
    return basePosition.load() + speed.load() * static_cast<double>(playedFrames.load()) / rate;
  }
  // Keeps a target a quarter second short of the end: with a duration of 60, 70 becomes 59.75. A
  // source shorter than that gives 0, and an unknown duration leaves only the lower bound.
  double limit(double target) const {
    double const d = duration.load();
    if (d > 0) target = std::min(target, std::max(d - 0.25, 0.0));
    return std::max(target, 0.0);
  }
  // Call with the mutex held.
  void stopDevice() {
    if (deviceOpen && device) device->stop();
  }
  // Takes the mutex itself, so a caller must not hold it. The text is stored before the state, so
  // a snapshot that sees Failed also finds the reason.
  void fail(std::string text) {
    std::lock_guard guard(mutex);
    error = std::move(text);
    state = State::Failed;
  }
};

namespace {

using Session = ContentPlayer::Session;

// Runs on the output's thread and uses only the ring and atomics, so it does not wait for the
// player or the decoder.
void deviceCallback(Session& s, float* out, std::size_t frames) {
  std::size_t const copied = s.ring.read(out, frames);
  float const gain = s.volume.load(std::memory_order_relaxed);
  if (gain < 0.999f) {
    std::size_t const samples = copied * s.channels;
    for (std::size_t i = 0; i < samples; ++i) out[i] *= gain;
  }
  s.playedFrames.fetch_add(copied, std::memory_order_relaxed);
  // An empty ring alone may be a decoder running late; only with inputDone is it the end. The
  // exchange succeeds only from Playing, so a pause or seek that has just set another state is not
  // overwritten.
  if (copied == 0 && s.inputDone.load()) {
    State playing = State::Playing;
    s.state.compare_exchange_strong(playing, State::Finished);
  }
}

// Called with the session's lock held.
bool openDevice(Session& s) {
  // The chosen name is looked up at each opening, so a changed choice takes effect whenever a
  // stream is opened again.
  auto id = deviceIdFor(*s.hub, DeviceKind::playback, outputDevice());
  // A plain pointer is enough because the session owns the stream and destroys it first. A shared
  // one would keep the session alive through its own stream.
  Session* raw = &s;
  auto stream = s.hub->openOutput(id, StreamFormat{s.sampleRate.load(), s.channels},
                                  [raw](float* out, std::size_t frames) { deviceCallback(*raw, out, frames); });
  if (!stream.ok()) return false;
  s.device = std::move(stream).value();
  return true;
}

// Moves frames of `out` after `written` into the ring; true when all went in.
bool moveToRing(Session& s, std::vector<float> const& out, std::size_t& written) {
  // Both total and written count frames, not samples. With 10 stereo frames, 4 already written and
  // room for 3, written becomes 7 and the rest waits for the next call.
  std::size_t const total = out.size() / s.channels;
  written += s.ring.write(out.data() + written * s.channels, total - written);
  return written >= total;
}

// What the playback thread alone uses, so no lock is needed. The ended flag means the decoder has
// no more to give, while inputDone in the session means its last frames have reached the ring too.
struct Work {
  std::vector<float> buffer;
  std::unique_ptr<SpeedStretch> stretch;
  std::vector<float> out;
  std::size_t written = 0;
  bool ended = false;
  bool started = false;
};

// Takes a pending seek; false when the session is to stop.
bool takeSeek(Session& s, Work& w) {
  std::unique_lock lock(s.mutex);
  if (s.stopRequested) return false;
  if (s.seekTo < 0) return true;
  double const target = s.seekTo;
  float const newSpeed = s.pendingSpeed;
  s.seekTo = -1;
  s.pendingSpeed = -1;
  // The decoder's seek may take long, for instance over a network, so the lock is released and the
  // player's calls do not wait for it.
  lock.unlock();
  s.decoder->seek(target);
  // The operation that set seekTo stopped the device, so the consumer is idle.
  s.ring.reset();
  lock.lock();
  // If another seek arrived meanwhile, its position is already reported and must stay; the next
  // round of the loop carries it out.
  if (s.seekTo < 0) {
    s.basePosition = target;
    s.playedFrames = 0;
  }
  if (newSpeed > 0) s.speed = newSpeed;
  lock.unlock();
  w.stretch->reset(s.speed.load());
  w.out.clear();
  w.written = 0;
  // Cleared only after the ring is empty and refilling is about to start, so a seek after the end
  // decodes again.
  s.inputDone = false;
  s.endedEarly = false;
  w.ended = false;
  w.started = false;
  return true;
}

// Does one step of decoding. Stretched frames that did not fit stay in w.out and go first next
// time, which keeps the sound in order.
void fill(Session& s, Work& w) {
  if (!s.inputDone.load()) {
    if (!moveToRing(s, w.out, w.written)) return;
    w.out.clear();
    w.written = 0;
    if (w.ended) {
      // Set one call after the decoder ended, once the stretcher's tail is in the ring. Set any
      // earlier, the callback could report Finished while the tail was still waiting.
      s.inputDone = true;
      return;
    }
  }
  if (s.inputDone.load()) return;
  std::size_t const room = s.ring.availableWrite();
  // Skips small gaps, so the decoder is asked for at least 1024 and at most 4096 frames, the size
  // of w.buffer.
  if (room < 1024) return;
  std::size_t const frames = std::min<std::size_t>(room, 4096);
  std::size_t const got = s.decoder->read(w.buffer.data(), frames);
  if (got > 0) {
    w.stretch->process(w.buffer.data(), got, w.out);
  } else {
    w.ended = true;
    if (s.decoder->failed()) {
      spdlog::warn("audio: stream ended with a read error");
      s.endedEarly = true;
    }
    // The stretcher still holds some input, which comes out only here.
    w.stretch->finish(w.out);
  }
  if (moveToRing(s, w.out, w.written)) {
    w.out.clear();
    w.written = 0;
  }
}

// Ends Loading once half a second is buffered, 24000 frames at 48000 Hz, or the whole input if it
// is shorter. It acts once per start or seek, as takeSeek clears w.started.
void settle(Session& s, Work& w) {
  if (w.started) return;
  std::size_t const half = s.sampleRate.load() / 2;
  if (s.ring.availableRead() < half && !s.inputDone.load()) return;
  std::lock_guard guard(s.mutex);
  // A seek that came in after takeSeek makes the buffered sound stale, so the device must stay
  // stopped until it has been handled.
  if (s.stopRequested || s.seekTo >= 0) return;
  if (s.playWhenReady) {
    if (s.device) s.device->start();
    s.state = State::Playing;
  } else {
    s.state = State::Paused;
  }
  w.started = true;
}

// The output device went away while playing: pause where the sound stopped.
void watchOutput(Session& s) {
  // The lock keeps a resume or reopenOutput from replacing the device between the check and the
  // pause. The ring keeps its frames, so resume() goes on from the same spot.
  std::lock_guard guard(s.mutex);
  if (!s.deviceOpen || !s.device || !s.device->lost() || s.state.load() != State::Playing) return;
  spdlog::warn("audio: the output device was lost; playback paused at {:.1f} s", s.position());
  s.stopDevice();
  s.playWhenReady = false;
  s.outputLost = true;
  s.state = State::Paused;
}

// The whole life of a playback thread: open the source, check its format, size the ring, open the
// output, then loop until told to stop. Each failure before the loop ends the session with a
// sentence in its error.
void runSession(std::shared_ptr<Session> s, std::string source, double start, ContentPlayer::Options options) {
  NetworkOptions network;
  network.client = options.http;
  network.connectTimeout = options.connectTimeout;
  network.lowSpeedTime = options.lowSpeedTime;
  // The flag endSession raises, so a stop also ends a transfer that is blocking open, read or
  // seek.
  network.stop = s->abort;
  network.transferTimeout = options.transferTimeout;
  s->decoder = options.makeDecoder ? options.makeDecoder(source, network) : makeStreamDecoder(source, network);
  if (!s->decoder) {
    s->fail("Playback isn't available on this system yet");
    return;
  }
  std::string error;
  if (!s->decoder->open(source, error)) {
    s->fail(error);
    s->decoder.reset();
    return;
  }
  // The ring and the device are sized from these: none for a sound no file has.
  if (!playableFormat(s->decoder->sampleRate(), s->decoder->channels())) {
    spdlog::warn("audio: refused {} Hz, {} channels", s->decoder->sampleRate(), s->decoder->channels());
    s->fail("This audio format isn't supported");
    s->decoder.reset();
    return;
  }
  if (start > 0) s->decoder->seek(start);
  // Set before the output is opened, because the callback and the stream's format depend on both
  // values.
  s->channels = std::max<std::uint32_t>(s->decoder->channels(), 1);
  s->sampleRate = std::max<std::uint32_t>(s->decoder->sampleRate(), 1);
  s->duration = s->decoder->duration();
  s->basePosition = start;
  if (!s->ring.init(s->channels, 3 * static_cast<std::size_t>(s->sampleRate.load()))) {
    s->fail("Couldn't start playback");
    s->decoder.reset();
    return;
  }
  s->ringReady = true;
  {
    std::lock_guard guard(s->mutex);
    s->deviceOpen = openDevice(*s);
  }
  if (!s->deviceOpen) {
    s->fail("Couldn't open the audio output");
    s->decoder.reset();
    return;
  }
  Work w;
  w.buffer.resize(4096 * static_cast<std::size_t>(s->channels));
  w.stretch = std::make_unique<SpeedStretch>(static_cast<int>(s->sampleRate.load()), static_cast<int>(s->channels),
                                             s->speed.load());
  // The loop goes on after the input is done, so that a finished source can be sought or played
  // again; only a stop ends it.
  while (takeSeek(*s, w)) {
    fill(*s, w);
    settle(*s, w);
    watchOutput(*s);
    std::unique_lock lock(s->mutex);
    if (s->stopRequested) break;
    // Sleeps only when there is nothing to decode and no seek waiting. The time limit matters
    // because the callback does not signal: after 20 ms the loop looks again for free room and a
    // lost device.
    if ((s->inputDone.load() || s->ring.availableWrite() < 1024) && s->seekTo < 0) {
      s->wake.wait_for(lock, std::chrono::milliseconds(20));
    }
  }
  w.stretch.reset();
  s->decoder.reset();
}

}  // namespace

ContentPlayer::ContentPlayer() : ContentPlayer(Options{}) {}

ContentPlayer::ContentPlayer(Options opts) : options(std::move(opts)), threads(std::make_shared<Threads>()) {
  if (!options.hub) options.hub = &defaultHub();
}

ContentPlayer::~ContentPlayer() {
  endSession();
  // Waits for threads of earlier playbacks too, since stop() and play() leave an old session to
  // end by itself.
  std::unique_lock lock(threads->lock);
  if (!threads->done.wait_for(lock, options.joinLimit, [this] { return threads->running == 0; })) {
    spdlog::warn("audio: {} playback thread(s) still running at shut-down", threads->running);
  }
}

void ContentPlayer::play(std::string const& source, double startSeconds) {
  TALVORO_CHECK_SEQUENCE(sequence);
  stop();
  auto s = std::make_shared<Session>();
  s->hub = options.hub;
  s->volume = volume_;
  s->speed = speed_;
  // Replaced by the same value once the source is open.
  s->basePosition = startSeconds;  // reported from the start, not only once the source is open
  session = s;
  {
    std::lock_guard guard(threads->lock);
    // Counted before the thread is started, so the destructor cannot find 0 while one is still on
    // its way.
    ++threads->running;
  }
  // A sequence of its own per playback, closed at once: its thread ends with
  // the playback, and the player's destructor waits on the tracker instead.
  Sequence("playback").post([s = std::move(s), source, startSeconds, opts = options, tracker = threads]() mutable {
    runSession(std::move(s), std::move(source), startSeconds, std::move(opts));
    // The session may be destroyed here, with its output stream; only then
    // may the player's destructor return.
    s.reset();
    std::lock_guard guard(tracker->lock);
    --tracker->running;
    tracker->done.notify_all();
  });
}

void ContentPlayer::stop() {
  TALVORO_CHECK_SEQUENCE(sequence);
  endSession();
}

// Lets go of the session without waiting for its thread, which holds a reference of its own. The
// device is stopped here, so the sound ends at once even if the decoder is still busy.
void ContentPlayer::endSession() {
  auto s = std::move(session);
  session.reset();
  if (!s) return;
  std::lock_guard guard(s->mutex);
  s->stopRequested = true;
  s->abort->store(true);
  s->stopDevice();
  s->wake.notify_all();
}

void ContentPlayer::pause() {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (!session) return;
  Session& s = *session;
  std::lock_guard guard(s.mutex);
  // Kept even while loading: settle() reads it and ends in Paused instead of starting the device.
  s.playWhenReady = false;
  if (s.deviceOpen && s.state.load() == State::Playing) {
    s.stopDevice();
    s.state = State::Paused;
  }
}

void ContentPlayer::resume() {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (!session) return;
  Session& s = *session;
  std::lock_guard guard(s.mutex);
  s.playWhenReady = true;
  // A finished source starts again from 0 through the ordinary seek path. The device is stopped
  // first because takeSeek resets the ring, which the callback must not be reading.
  if (s.state.load() == State::Finished) {
    s.seekTo = 0;
    s.stopDevice();
    s.state = State::Loading;
    s.basePosition = 0;
    s.playedFrames = 0;
    s.wake.notify_all();
  } else if (s.deviceOpen && s.state.load() == State::Paused) {
    // A lost output is opened again; while there is none, playback stays paused.
    if (s.device && s.device->lost() && !openDevice(s)) {
      s.playWhenReady = false;
      return;
    }
    s.outputLost = false;
    if (s.device) s.device->start();
    s.state = State::Playing;
  }
}

// Reports the new position and Loading at once; the playback thread does the actual seek. A paused
// source is paused again afterwards, while a finished one plays.
void ContentPlayer::seek(double seconds) {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (!session || session->state.load() == State::Failed) return;
  Session& s = *session;
  std::lock_guard guard(s.mutex);
  double const target = s.limit(seconds);
  s.seekTo = target;
  s.stopDevice();
  if (s.state.load() == State::Finished) s.playWhenReady = true;
  s.state = State::Loading;
  s.basePosition = target;
  s.playedFrames = 0;
  s.wake.notify_all();
}

void ContentPlayer::setVolume(float value) {
  TALVORO_CHECK_SEQUENCE(sequence);
  volume_ = std::clamp(value, 0.0f, 1.0f);
  if (session) session->volume = volume_;
}

// Speed is part of how position() weighs all played frames, so a change needs a new base. At 12 s,
// going from 1 to 2 seeks to 12 and restarts the frame count at 0.
void ContentPlayer::setSpeed(float value) {
  TALVORO_CHECK_SEQUENCE(sequence);
  value = std::clamp(value, 0.5f, 2.0f);
  if (value == speed_) return;
  speed_ = value;
  if (!session || session->state.load() == State::Failed) return;
  Session& s = *session;
  std::lock_guard guard(s.mutex);
  // Nothing has been decoded yet, and the stretcher will be built with this speed.
  if (!s.deviceOpen) {
    s.speed = value;
    return;
  }
  s.pendingSpeed = value;
  // Waits in pendingSpeed until a resume or seek starts the source again.
  if (s.state.load() == State::Finished) return;
  double const target = s.limit(s.position());
  s.seekTo = target;
  s.stopDevice();
  s.state = State::Loading;
  s.basePosition = target;
  s.playedFrames = 0;
  s.wake.notify_all();
}

void ContentPlayer::reopenOutput() {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (!session) return;
  Session& s = *session;
  std::lock_guard guard(s.mutex);
  if (!s.deviceOpen) return;
  // A device lost before the session noticed was playing all the same.
  bool const wasStarted =
      s.device && (s.device->started() || (s.device->lost() && s.state.load() == State::Playing));
  // The old stream is gone before the new one opens, so two callbacks never read the ring
  // together. Buffered frames stay, and the sound goes on where it was.
  s.device.reset();
  s.deviceOpen = openDevice(s);
  if (s.deviceOpen) {
    s.outputLost = false;
    if (wasStarted) s.device->start();
    return;
  }
  // Written out here instead of calling fail(), which would lock the mutex a second time.
  s.error = "Couldn't open the audio output";
  s.state = State::Failed;
  s.stopRequested = true;
  s.abort->store(true);
  s.wake.notify_all();
}

ContentPlayer::Snapshot ContentPlayer::snapshot() const {
  TALVORO_CHECK_SEQUENCE(sequence);
  Snapshot snap;
  if (!session) return snap;
  Session& s = *session;
  snap.state = s.state.load();
  snap.duration = s.duration.load();
  snap.position = s.position();
  // Keeps a position worked out from played frames from passing the end.
  if (snap.duration > 0) snap.position = std::min(snap.position, snap.duration);
  snap.endedEarly = snap.state == State::Finished && s.endedEarly.load();
  snap.outputLost = snap.state == State::Paused && s.outputLost.load();
  if (snap.state == State::Failed) {
    std::lock_guard guard(s.mutex);
    snap.error = s.error;
  }
  return snap;
}

}  // namespace talvoro::audio
