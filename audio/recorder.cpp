#include "audio/recorder.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "audio/capture_block.h"
#include "audio/devices.h"
#include "audio/encoder_module.h"
#include "base/module.h"
#include "platform/audio/hub.h"
#include "platform/audio/pcm_ring.h"

namespace talvoro::audio {

namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kRingFrames = 192000;  // 4 seconds
constexpr std::size_t kScratchSamples = 4800;
constexpr auto kWriterWake = std::chrono::milliseconds(20);

// The recording file as the encoder writes it. The encoder closes it itself
// when the stream ends (or when it is destroyed), so the outcome of that last
// flush is kept here.
struct FileSink {
  std::FILE* file = nullptr;
  bool closeFailed = false;
};

int writeToFile(void* user, unsigned char const* data, opus_int32 length) {
  auto* sink = static_cast<FileSink*>(user);
  auto const size = static_cast<std::size_t>(length);
  return sink->file && std::fwrite(data, 1, size, sink->file) == size ? 0 : 1;
}

int closeFile(void* user) {
  auto* sink = static_cast<FileSink*>(user);
  if (!sink->file) return 0;
  int const closed = std::fclose(sink->file);
  sink->file = nullptr;
  if (closed != 0) sink->closeFailed = true;
  return closed;
}

// Creates the recording file without following a symbolic link planted at
// its name, readable by the user only.
EncoderModule const* encoderModule() {
  static EncoderModule const* const module =
      moduleTable<EncoderModule>("libtalvoro_audio_encoder.so", TALVORO_ENCODER_MODULE, kEncoderModuleEntry);
  return module;
}

std::FILE* createFile(std::filesystem::path const& path) {
  int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file) ::close(fd);
  return file;
}

}  // namespace

struct Recorder::Impl {
  std::unique_ptr<CaptureStream> device;
  bool deviceOpen = false;
  PcmRing ring;
  bool ringOpen = false;
  EncoderModule const* ope = nullptr;  // set before the encoder is made
  OggOpusEnc* encoder = nullptr;
  OggOpusComments* comments = nullptr;
  FileSink sink;  // the file, owned by the encoder once it exists
  std::thread writer;
  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  std::uint32_t channels = 1;
  float gain = 1;
  std::atomic<State> state{State::Idle};
  std::atomic<std::uint64_t> frames{0};
  std::atomic<float> level{0};
  std::atomic<bool> overflowed{false};
  std::atomic<bool> deviceLost{false};
  // The writer completed the file after the microphone went away; read by
  // stop() once the writer has ended.
  bool finished = false;
  std::string error;

  ~Impl() { release(); }

  void fail(std::string const& message) {
    spdlog::warn("recorder: {}", message);
    std::lock_guard lock(mutex);
    error = message;
    state = State::Failed;
  }

  void release() {
    if (deviceOpen) {
      device.reset();
      deviceOpen = false;
    }
    if (encoder) {
      ope->ope_encoder_destroy(encoder);  // closes the file
      encoder = nullptr;
    }
    if (comments) {
      ope->ope_comments_destroy(comments);
      comments = nullptr;
    }
    ringOpen = false;
  }

  // Opens the microphone at the options' gain; when it can't, says so and
  // releases what was made.
  bool openDevice(Hub& hub, RecordingOptions const& options) {
    gain = std::clamp(options.gain, 0.0f, 2.0f);
    auto opened = hub.openCapture(deviceIdFor(hub, DeviceKind::capture, options.microphone), {kRate, channels},
                                  [this](float const* in, std::size_t count) { capture(in, count); });
    if (!opened.ok()) {
      fail("Couldn't open the microphone");
      release();
      return false;
    }
    device = std::move(opened).value();
    deviceOpen = true;
    return true;
  }

  // The capture device's thread.
  void capture(float const* in, std::size_t count) {
    captureBlock({channels, gain, &level, &overflowed, &ring}, in, count, state.load() == State::Recording);
  }

  // Encodes what the ring holds; false when the encoder refused it.
  bool encodeQueued() {
    for (;;) {
      std::size_t wanted = kScratchSamples / channels;
      float const* block = ring.acquireRead(wanted);
      if (!block || wanted == 0) return true;
      int const result = ope->ope_encoder_write_float(encoder, block, static_cast<int>(wanted));
      ring.commitRead(wanted);
      if (result != OPE_OK) return false;
      frames.fetch_add(wanted);
    }
  }

  // Ends the stream and closes the file; false when that failed. The
  // writer has ended, or is the caller.
  bool complete() {
    // The encoder library aborts when drained before it got any audio: one
    // frame of silence makes a complete stream of nothing instead.
    float const silence[2] = {0, 0};
    bool const wrote = frames.load() > 0 || ope->ope_encoder_write_float(encoder, silence, 1) == OPE_OK;
    // The end of the stream must reach the disk too, or the file is cut short.
    return wrote && ope->ope_encoder_drain(encoder) == OPE_OK && closeFile(&sink) == 0 && !sink.closeFailed;
  }

  // The writer thread: encodes what the ring holds until told to stop, or
  // completes the file when the microphone goes away.
  void writeLoop() {
    for (;;) {
      {
        std::unique_lock lock(mutex);
        wake.wait_for(lock, kWriterWake);
      }
      if (!encodeQueued()) {
        fail("Couldn't write the recording");
        return;
      }
      {
        std::lock_guard lock(mutex);
        if (stopping) return;
      }
      if (device->lost()) break;
    }
    // What arrived before the microphone went away is kept.
    spdlog::warn("recorder: the microphone was lost; the recording stops at {:.1f} s",
                 static_cast<double>(frames.load()) / kRate);
    if (!encodeQueued() || !complete()) {
      fail("Couldn't write the recording");
      return;
    }
    finished = true;
    deviceLost = true;
    state = State::Stopped;
  }
};

Recorder::Recorder() : Recorder(defaultHub()) {}

Recorder::Recorder(Hub& h, ThreadStarter starter)
    : hub(h), startThread(std::move(starter)), impl(std::make_unique<Impl>()) {
  if (!startThread) startThread = [](std::function<void()> body) { return std::thread(std::move(body)); };
}

Recorder::~Recorder() { stop(); }

bool Recorder::start(std::filesystem::path const& file, RecordingOptions const& options) {
  TALVORO_CHECK_SEQUENCE(sequence);
  stop();
  impl = std::make_unique<Impl>();
  auto& d = *impl;
  d.channels = options.mono ? 1 : 2;
  if (!d.ring.init(d.channels, kRingFrames)) {
    d.fail("Couldn't start recording");
    return false;
  }
  d.ringOpen = true;
  d.ope = encoderModule();
  if (d.ope == nullptr) {
    d.fail("Couldn't start recording");
    d.release();
    return false;
  }
  d.comments = d.ope->ope_comments_create();
  if (d.comments) d.ope->ope_comments_add(d.comments, "ENCODER", "Talvoro Desktop");
  std::FILE* out = createFile(file);
  if (!out || !d.comments) {
    if (out) std::fclose(out);
    d.fail("Couldn't create the recording file");
    d.release();
    return false;
  }
  OpusEncCallbacks callbacks{&writeToFile, &closeFile};
  int error = 0;
  d.sink.file = out;
  d.encoder = d.ope->ope_encoder_create_callbacks(&callbacks, &d.sink, d.comments, kRate, static_cast<int>(d.channels), 0, &error);
  if (!d.encoder) {
    closeFile(&d.sink);
    d.fail("Couldn't create the recording file");
    d.release();
    return false;
  }
  d.ope->setInt(d.encoder, OPUS_SET_BITRATE_REQUEST, options.mono ? 64000 : 128000);
  if (options.mono) d.ope->setInt(d.encoder, OPUS_SET_SIGNAL_REQUEST, OPUS_SIGNAL_VOICE);
  if (!d.openDevice(hub, options)) return false;
  d.state = State::Recording;
  try {
    d.writer = startThread([&d] { d.writeLoop(); });
  } catch (std::system_error const&) {
    // Nothing runs yet: the device never started and no writer holds the encoder.
    d.fail("Couldn't start recording");
    d.release();
    return false;
  }
  if (!d.device->start()) {
    d.fail("Couldn't start the microphone");
    stop();
    return false;
  }
  return true;
}

bool Recorder::listen(RecordingOptions const& options) {
  TALVORO_CHECK_SEQUENCE(sequence);
  stop();
  impl = std::make_unique<Impl>();
  auto& d = *impl;
  d.channels = options.mono ? 1 : 2;
  if (!d.openDevice(hub, options)) return false;
  if (!d.device->start()) {
    d.fail("Couldn't start the microphone");
    stop();
    return false;
  }
  return true;
}

void Recorder::pause() {
  TALVORO_CHECK_SEQUENCE(sequence);
  auto expected = State::Recording;
  impl->state.compare_exchange_strong(expected, State::Paused);
}

void Recorder::resume() {
  TALVORO_CHECK_SEQUENCE(sequence);
  auto expected = State::Paused;
  impl->state.compare_exchange_strong(expected, State::Recording);
}

void Recorder::stop() {
  auto& d = *impl;
  if (!d.deviceOpen && !d.encoder) return;
  if (d.deviceOpen) d.device->stop();
  if (d.writer.joinable()) {
    {
      std::lock_guard lock(d.mutex);
      d.stopping = true;
    }
    d.wake.notify_all();
    d.writer.join();
  }
  bool failed = d.state.load() == State::Failed;
  if (!failed && d.encoder && !d.finished && !d.complete()) {
    d.fail("Couldn't write the recording");
    failed = true;
  }
  d.release();
  if (!failed) d.state = State::Stopped;
  if (d.overflowed.load()) spdlog::warn("recorder: the ring overflowed; some audio was dropped");
}

Recorder::Snapshot Recorder::snapshot() const {
  TALVORO_CHECK_SEQUENCE(sequence);
  auto& d = *impl;
  Snapshot out;
  out.state = d.state.load();
  out.seconds = static_cast<double>(d.frames.load()) / kRate;
  out.level = d.level.load();
  // While only listening there is no writer to notice.
  out.deviceLost = d.deviceLost.load() || (d.deviceOpen && !d.encoder && d.device->lost());
  if (out.state == State::Failed) {
    std::lock_guard lock(d.mutex);
    out.error = d.error;
  }
  return out;
}

}  // namespace talvoro::audio
