// The device hub: real devices shared by name, virtual streams mixed onto
// them, and per-stream rate and layout conversion through SDL audio streams
// (SDL is a module, opened when a stream first needs converting).
#include "platform/audio/hub.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/audio/peak_limiter.h"
#include "platform/audio/sdl_module.h"

namespace talvoro::audio {

// The default is inserted at the front and the rest are appended, so A, B (default), C gives B, A,
// C. Without a default the order is unchanged.
std::vector<std::string> defaultFirst(std::vector<DeviceInfo> const& devices) {
  std::vector<std::string> names;
  names.reserve(devices.size());
  for (auto const& device : devices) {
    if (device.isDefault) {
      names.insert(names.begin(), device.name);
    } else {
      names.push_back(device.name);
    }
  }
  return names;
}

// One virtual stream. Everything the callback touches is allocated here, at
// open; `running` changes only under the device's lock.
struct StreamCore {
  DeviceKind kind = DeviceKind::playback;
  StreamFormat format;
  StreamFormat deviceFormat;
  OutputStream::Callback render;
  CaptureStream::Callback capture;
  SDL_AudioStream* convert = nullptr;  // none when the formats are equal
  SdlModule const* sdl = nullptr;      // what converts, with `convert`
  std::vector<float> source;           // stream-side frames, `chunkFrames` long
  std::vector<float> target;           // device-side frames, one period long
  // Frames asked of the render callback at a time when converting, and the most handed to a
  // capture callback at a time when converting.
  std::size_t chunkFrames = 0;
  std::atomic<bool> running{false};

  StreamCore() = default;
  StreamCore(StreamCore const&) = delete;
  StreamCore& operator=(StreamCore const&) = delete;
  // A converter goes back to the module that made it; `sdl` is set before `convert` in makeCore,
  // so it is valid here.
  ~StreamCore() {
    if (convert) sdl->freeAudioStream(convert);
  }

  // The callback's type picks the overload, so openStream can bind either kind without asking for
  // the direction.
  void bind(OutputStream::Callback callback) { render = std::move(callback); }
  void bind(CaptureStream::Callback callback) { capture = std::move(callback); }

  void renderInto(float* mix, std::size_t frames);
  void captureFrom(float const* in, std::size_t frames);
};

// One real device shared by its streams. `streams` holds plain pointers: a core belongs to its
// HubStream, which must detach it before freeing it.
struct HubDevice {
  DeviceKind kind = DeviceKind::playback;
  std::string name;
  std::unique_ptr<BackendDevice> device;
  StreamFormat format;
  std::size_t period = 0;
  std::vector<StreamCore*> streams;  // changed under the device's lock
  std::size_t users = 0;             // changed under the hub's lock
  PeakLimiter limiter;               // on the summed streams (playback), device thread

  void callback(float* data, std::size_t frames) {
    if (kind == DeviceKind::capture) {
      for (StreamCore* core : streams) {
        // A relaxed load is enough, because the device's lock, held around the callback and around
        // each change made while the device exists, already orders the two.
        if (core->running.load(std::memory_order_relaxed)) core->captureFrom(data, frames);
      }
      return;
    }
    for (StreamCore* core : streams) {
      if (core->running.load(std::memory_order_relaxed)) core->renderInto(data, frames);
    }
    // Streams that are fine alone may sum past full scale.
    limiter.process(data, frames);
  }
};

// Adds one period of this stream to `mix`. It adds rather than writes, because other streams may
// already have put their samples there.
void StreamCore::renderInto(float* mix, std::size_t frames) {
  std::size_t const deviceSamples = frames * deviceFormat.channels;
  if (!convert) {
    // The callback is promised a silent buffer, and `source` still holds the previous period,
    // which would be heard again wherever the callback leaves samples unwritten.
    std::fill_n(source.data(), deviceSamples, 0.0f);
    render(source.data(), frames);
    for (std::size_t i = 0; i < deviceSamples; ++i) mix[i] += source[i];
    return;
  }
  int const needBytes = static_cast<int>(deviceSamples * sizeof(float));
  // The resampler holds a few frames back, so a period may take more than one chunk.
  for (int turn = 0; turn < 16 && sdl->audioStreamAvailable(convert) < needBytes; ++turn) {
    std::size_t const samples = chunkFrames * format.channels;
    std::fill_n(source.data(), samples, 0.0f);
    render(source.data(), chunkFrames);
    if (sdl->audioStreamPut(convert, source.data(), static_cast<int>(samples * sizeof(float))) != 0) break;
  }
  int const got = sdl->audioStreamGet(convert, target.data(), needBytes);
  // Zero or an error adds nothing. A short read adds just the samples received, and the rest of
  // the period stays as the other streams left it.
  if (got <= 0) return;
  std::size_t const gotSamples = static_cast<std::size_t>(got) / sizeof(float);
  for (std::size_t i = 0; i < gotSamples; ++i) mix[i] += target[i];
}

// With equal formats the callback reads the device's buffer directly. Otherwise the period goes
// into the converter and whatever is ready comes out, so one period may lead to several callback
// calls or none.
void StreamCore::captureFrom(float const* in, std::size_t frames) {
  if (!convert) {
    capture(in, frames);
    return;
  }
  int const inBytes = static_cast<int>(frames * deviceFormat.channels * sizeof(float));
  if (sdl->audioStreamPut(convert, in, inBytes) != 0) return;
  int const frameBytes = static_cast<int>(format.channels * sizeof(float));
  for (int turn = 0; turn < 64; ++turn) {
    // The division counts whole frames only; the bytes of a partial frame wait in the converter.
    int const available = sdl->audioStreamAvailable(convert) / frameBytes;
    if (available <= 0) break;
    // Capped so that the read fits `source`. With 600 frames ready and chunks of 256, the callback
    // gets 256, 256 and 88.
    std::size_t const n = std::min<std::size_t>(static_cast<std::size_t>(available), chunkFrames);
    int const got = sdl->audioStreamGet(convert, source.data(), static_cast<int>(n) * frameBytes);
    if (got <= 0) break;
    capture(source.data(), static_cast<std::size_t>(got / frameBytes));
  }
}

// ---- Streams

namespace {

bool startCore(HubDevice& device, StreamCore& core) {
  if (!device.device) return false;
  device.device->lock();
  // Drops audio left from before the last stop, which would otherwise play or be captured first.
  // It happens under the lock because the callback uses the same converter.
  if (core.convert) core.sdl->audioStreamClear(core.convert);
  core.running.store(true);
  device.device->unlock();
  // On a lost device `running` stays set, but coreStarted checks for loss as well, so both report
  // false.
  return !device.device->lost();
}

void stopCore(HubDevice& device, StreamCore& core) {
  // Without a real device there is no callback to wait for, and no lock to take.
  if (!device.device) {
    core.running.store(false);
    return;
  }
  // The callback runs under this lock: once we hold it, it is not running,
  // and once `running` is false it will not call this stream again.
  device.device->lock();
  core.running.store(false);
  device.device->unlock();
}

bool coreStarted(HubDevice const& device, StreamCore const& core) {
  return core.running.load() && device.device && !device.device->lost();
}

bool deviceLost(HubDevice const& device) { return !device.device || device.device->lost(); }

}  // namespace

HubStream::HubStream(Hub& owner, std::shared_ptr<HubDevice> dev, std::unique_ptr<StreamCore> c)
    : hub(owner), device(std::move(dev)), core(std::move(c)) {}
HubStream::~HubStream() {
  // The body runs before the members are destroyed, so the device has dropped its pointer to the
  // core by the time the core is freed.
  stop();
  hub.detach(device, core.get());
}
bool HubStream::start() { return startCore(*device, *core); }
void HubStream::stop() { stopCore(*device, *core); }
bool HubStream::started() const { return coreStarted(*device, *core); }
bool HubStream::lost() const { return deviceLost(*device); }
StreamFormat HubStream::format() const { return core->format; }
StreamFormat HubStream::deviceFormat() const { return core->deviceFormat; }

// ---- Hub

Hub::Hub(std::shared_ptr<Backend> b) : backend(std::move(b)) {}
Hub::~Hub() = default;

std::optional<std::vector<DeviceInfo>> Hub::devices(DeviceKind kind) {
  std::lock_guard guard(lock);
  return backend->enumerate(kind);
}

std::size_t Hub::openDeviceCount() {
  std::lock_guard guard(lock);
  return open.size();
}

// The caller must hold the hub's lock. Returns the open device for this kind and name unless it is
// lost, and otherwise opens, checks and starts a new one. A new device has no users until attach
// counts one.
Result<std::shared_ptr<HubDevice>> Hub::acquire(DeviceKind kind, std::string const& name) {
  auto key = std::make_pair(kind, name);
  if (auto found = open.find(key); found != open.end() && found->second->device && !found->second->device->lost()) {
    return found->second;
  }
  auto device = std::make_shared<HubDevice>();
  device->kind = kind;
  device->name = name;
  HubDevice* raw = device.get();
  // The callback keeps a plain pointer: a shared one would make the device own itself and never
  // close. The pointer stays valid because the HubDevice owns the backend device that calls it.
  device->device = backend->open(kind, name, [raw](float* data, std::size_t frames) { raw->callback(data, frames); });
  if (!device->device) return Error{0, "device", "The audio device can't be opened", name};
  device->format = device->device->format();
  device->period = device->device->periodFrames();
  // makeCore divides by the rate and sizes its buffers from the period and channels, so none of
  // them may be zero.
  if (device->format.sampleRate == 0 || device->format.channels == 0 || device->period == 0) {
    return Error{0, "device", "The audio device can't be opened", name};
  }
  device->limiter = PeakLimiter(device->format.sampleRate, device->format.channels);
  // Started only after the limiter is set, since the callback uses it from the first period on.
  device->device->run();
  // A lost device under the same name stays with its streams, which report
  // "not started"; new streams get the fresh device.
  open[key] = device;
  return device;
}

// Builds a stopped stream core with its buffers and, when the formats differ, its converter. An
// early return frees whatever was built so far.
Result<std::unique_ptr<StreamCore>> Hub::makeCore(HubDevice& device, StreamFormat format) {
  if (format.sampleRate == 0 || format.channels == 0 || format.channels > 8 || format.sampleRate > 384000) {
    return Error{0, "format", "That audio format can't be played", ""};
  }
  auto core = std::make_unique<StreamCore>();
  core->kind = device.kind;
  core->format = format;
  core->deviceFormat = device.format;
  bool const same = format == device.format;
  // Equal formats need no SDL module, so such streams open even where it can't be loaded.
  if (!same) {
    core->sdl = sdlModule();
    if (core->sdl == nullptr) return Error{0, "format", "That audio format can't be played", "no SDL module"};
    // Playback converts from the stream's format to the device's, capture the other way round.
    core->convert = device.kind == DeviceKind::playback
                        ? core->sdl->newAudioStream(AUDIO_F32SYS, static_cast<Uint8>(format.channels),
                                             static_cast<int>(format.sampleRate), AUDIO_F32SYS,
                                             static_cast<Uint8>(device.format.channels),
                                             static_cast<int>(device.format.sampleRate))
                        : core->sdl->newAudioStream(AUDIO_F32SYS, static_cast<Uint8>(device.format.channels),
                                             static_cast<int>(device.format.sampleRate), AUDIO_F32SYS,
                                             static_cast<Uint8>(format.channels), static_cast<int>(format.sampleRate));
    if (!core->convert) return Error{0, "format", "That audio format can't be played", core->sdl->getError()};
  }
  double const ratio = static_cast<double>(format.sampleRate) / device.format.sampleRate;
  // The stream-side length of one device period, rounded up, plus 16 spare frames. A mono 24000 Hz
  // stream on a stereo 48000 Hz device with a period of 480 has ratio 0.5 and chunks of 256
  // frames; `source` then gets max(256, 960) = 960 samples and `target` 960.
  core->chunkFrames = same ? device.period : static_cast<std::size_t>(std::ceil(device.period * ratio)) + 16;
  core->source.assign(std::max(core->chunkFrames * format.channels, device.period * device.format.channels), 0.0f);
  core->target.assign(device.period * device.format.channels, 0.0f);
  return core;
}

// The device is already running, so its thread may be walking `streams` while push_back moves the
// storage; hence the device's lock. The caller holds the hub's lock, which guards `users`.
void Hub::attach(HubDevice& device, StreamCore* core) {
  device.device->lock();
  device.streams.push_back(core);
  device.device->unlock();
  ++device.users;
}

void Hub::detach(std::shared_ptr<HubDevice> const& device, StreamCore* core) {
  std::unique_ptr<BackendDevice> closing;
  {
    std::lock_guard guard(lock);
    if (device->device) {
      device->device->lock();
      // Once this is done under the device's lock, the callback can no longer reach the core, and
      // the caller may free it.
      std::erase(device->streams, core);
      device->device->unlock();
    }
    if (--device->users > 0) return;
    auto key = std::make_pair(device->kind, device->name);
    // Compares the device as well as the key: after a loss the same name may already map to a
    // fresh device, which must stay in the table.
    if (auto found = open.find(key); found != open.end() && found->second == device) open.erase(found);
    // The device's lock is released by now, so its thread can finish its last callback. The
    // HubDevice that callback reads is kept alive by the stream being destroyed.
    closing = std::move(device->device);
    // Closing waits for the device's thread; still under the hub's lock so
    // backend calls stay serialised.
    closing.reset();
  }
}

template <typename Stream>
Result<std::unique_ptr<Stream>> Hub::openStream(DeviceKind kind, std::optional<DeviceId> const& id,
                                                StreamFormat format, typename Stream::Callback callback) {
  std::lock_guard guard(lock);
  auto device = TRY(acquire(kind, id ? id->name : std::string()));
  auto core = makeCore(*device, format);
  if (!core) {
    // acquire may just have opened this device for the stream that failed. With no users, no later
    // detach would close it, so it is closed here; a device with other streams is left alone.
    if (device->users == 0) {
      open.erase({kind, device->name});
      device->device.reset();
    }
    return std::move(core).error();
  }
  // Bound before attach, so the device's thread never sees a core whose callback is still being
  // set.
  core.value()->bind(std::move(callback));
  attach(*device, core.value().get());
  // The constructor isn't public, so std::make_unique couldn't call it. The stream takes its own
  // share of the device.
  return std::unique_ptr<Stream>(new Stream(*this, device, std::move(core).value()));
}

Result<std::unique_ptr<OutputStream>> Hub::openOutput(std::optional<DeviceId> const& id, StreamFormat format,
                                                      OutputStream::Callback callback) {
  return openStream<OutputStream>(DeviceKind::playback, id, format, std::move(callback));
}

Result<std::unique_ptr<CaptureStream>> Hub::openCapture(std::optional<DeviceId> const& id, StreamFormat format,
                                                        CaptureStream::Callback callback) {
  return openStream<CaptureStream>(DeviceKind::capture, id, format, std::move(callback));
}

Hub& defaultHub() {
  // Only the pointer is static, so nothing runs the hub's destructor at exit. Threads racing on
  // the first call get the same hub.
  static Hub* hub = new Hub(makeSdlBackend());
  return *hub;
}

}  // namespace talvoro::audio
