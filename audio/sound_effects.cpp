#include "audio/sound_effects.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <utility>

#include "audio/devices.h"
#include "audio/sound_decode.h"
#include "platform/audio/hub.h"

namespace talvoro::audio {

namespace {

// The mix format of every instance's stream; the hub converts to the device.
constexpr StreamFormat kMixFormat{48000, 2};
// Sounds that can sound together on one instance.
constexpr std::size_t kSlots = 64;

// One started sound: decoded whole, so the callback only adds samples.
struct Playing {
  std::vector<float> samples;
  std::size_t frames = 0;
  float volume = 1;
  std::atomic<std::size_t> position{0};  // written by the callback only
  std::atomic<bool> ended{false};        // set by the callback after its last read
  std::size_t slot = kSlots;
  std::uint64_t freeAfter = 0;  // callbacks that must have left before the record goes
};

// What the output callback reads. The GUI thread hands records over through
// the slots and takes them back only once no callback can still hold them.
struct Mixer {
  std::array<std::atomic<Playing*>, kSlots> slots{};
  std::atomic<std::uint64_t> entered{0};
  std::atomic<std::uint64_t> left{0};

  void render(float* out, std::size_t frames) {
    entered.fetch_add(1);
    for (auto& slot : slots) {
      Playing* p = slot.load(std::memory_order_acquire);
      if (!p || p->ended.load(std::memory_order_relaxed)) continue;
      auto const at = p->position.load(std::memory_order_relaxed);
      auto const n = std::min(frames, p->frames - at);
      float const* in = p->samples.data() + at * kMixFormat.channels;
      for (std::size_t i = 0; i < n * kMixFormat.channels; ++i) out[i] += in[i] * p->volume;
      p->position.store(at + n, std::memory_order_relaxed);
      if (at + n >= p->frames) p->ended.store(true, std::memory_order_release);
    }
    left.fetch_add(1);
  }
};

}  // namespace

struct SoundEffects::Impl {
  explicit Impl(Hub& h) : hub(h), mixer(std::make_unique<Mixer>()) {}

  Hub& hub;
  std::unique_ptr<Mixer> mixer;
  std::unique_ptr<OutputStream> engine;  // the instance's own output stream
  bool engineOpen = false;
  bool openFailed = false;
  std::string deviceName;
  std::vector<std::unique_ptr<Playing>> playing;  // in start order

  bool open();
  void sweep();
  void closeEngine();
  bool start(std::unique_ptr<Playing> record);
};

// Stops the stream (no callback runs after that), then frees every record.
void SoundEffects::Impl::closeEngine() {
  engine.reset();
  engineOpen = false;
  for (auto& slot : mixer->slots) slot.store(nullptr);
  playing.clear();
}

bool SoundEffects::Impl::open() {
  auto const chosen = outputDevice();
  bool const stale = engineOpen && !engine->started();
  if (chosen == deviceName && !stale) {
    if (engineOpen) return true;
    if (openFailed) return false;
  } else if (engineOpen) {
    closeEngine();
  }
  deviceName = chosen;
  openFailed = false;
  auto opened = hub.openOutput(deviceIdFor(hub, DeviceKind::playback, deviceName), kMixFormat,
                               [m = mixer.get()](float* out, std::size_t frames) { m->render(out, frames); });
  if (opened.ok() && opened.value()->start()) {
    engine = std::move(opened).value();
    engineOpen = true;
    return true;
  }
  openFailed = true;
  spdlog::warn("sounds: the output didn't open: {}", opened.ok() ? "it didn't start" : opened.error().message);
  return false;
}

// Frees the records of sounds that have ended: first out of their slot, then,
// once every callback that might still read them has left, for good.
void SoundEffects::Impl::sweep() {
  for (auto& p : playing) {
    if (p->slot < kSlots && p->ended.load(std::memory_order_acquire)) {
      mixer->slots[p->slot].store(nullptr);
      p->slot = kSlots;
      p->freeAfter = mixer->entered.load();
    }
  }
  auto const left = mixer->left.load();
  std::erase_if(playing, [left](auto const& p) { return p->slot == kSlots && left >= p->freeAfter; });
}

bool SoundEffects::Impl::start(std::unique_ptr<Playing> record) {
  for (std::size_t i = 0; i < kSlots; ++i) {
    if (mixer->slots[i].load() != nullptr) continue;
    // A slot may still wait for the callbacks that read its last record.
    bool const waiting = std::any_of(playing.begin(), playing.end(), [i](auto const& p) { return p->slot == i; });
    if (waiting) continue;
    record->slot = i;
    mixer->slots[i].store(record.get(), std::memory_order_release);
    playing.push_back(std::move(record));
    return true;
  }
  // Not started means never ended: it would never be swept, so it goes now.
  spdlog::warn("sounds: too many sounds at once; one was dropped");
  return false;
}

SoundEffects::SoundEffects() : SoundEffects(defaultHub()) {}

SoundEffects::SoundEffects(Hub& hub) : impl(std::make_unique<Impl>(hub)) {}

SoundEffects::~SoundEffects() { impl->closeEngine(); }

bool SoundEffects::play(std::vector<unsigned char> bytes, float volume) {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (!impl->open()) return false;
  impl->sweep();
  auto decoded = decodeSound(bytes, kMixFormat.sampleRate, kMixFormat.channels);
  if (!decoded.ok()) {
    spdlog::warn("sounds: a sound didn't decode: {}", decoded.error().message);
    return false;
  }
  auto record = std::make_unique<Playing>();
  record->samples = std::move(decoded.value().samples);
  record->frames = decoded.value().frames;
  record->volume = std::clamp(volume, 0.0f, 1.0f);
  return impl->start(std::move(record));
}

std::size_t SoundEffects::heldSounds() const { return impl->playing.size(); }

}  // namespace talvoro::audio
