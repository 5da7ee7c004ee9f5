// An output provider whose device calls back only when the test pulls, with
// a scriptable device list, so engine tests run block by block. A test may
// pull on a thread of its own: as a real device's, closing the device waits
// for a callback under way, and none runs after it.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/spatial/engine_state.h"
#include "audio/spatial/spatial.h"

namespace talvoro::spatial::testing {

class ManualOutput : public OutputProvider {
 public:
  struct Device : OutputDevice {
    ManualOutput* owner;
    Callback callback;
    std::string name;
    explicit Device(ManualOutput* o, std::string n, Callback cb) : owner(o), callback(std::move(cb)), name(std::move(n)) {}
    ~Device() override {
      std::lock_guard guard(owner->lock);
      if (owner->current == this) owner->current = nullptr;
    }
    bool start() override { return owner->startSucceeds; }
    OutputDeviceFacts facts() const override { return {48000, 256, 2, "manual"}; }
  };

  std::optional<std::vector<OutputDeviceName>> list() override { return devices; }
  std::unique_ptr<OutputDevice> open(std::string const& name, std::uint32_t, std::uint32_t, Callback cb) override {
    if (!openSucceeds) return nullptr;
    auto d = std::make_unique<Device>(this, name, std::move(cb));
    std::lock_guard guard(lock);
    current = d.get();
    openedNames.push_back(name);
    return d;
  }

  // Runs one callback of `frames` frames; the interleaved stereo output.
  std::vector<float> pull(std::uint32_t frames) {
    std::vector<float> out(2 * static_cast<std::size_t>(frames), 7.0f);
    std::lock_guard guard(lock);
    if (current != nullptr) current->callback(out.data(), frames);
    return out;
  }
  // `blocks` callbacks of `frames` each, concatenated.
  std::vector<float> pullBlocks(std::uint32_t blocks, std::uint32_t frames = 256) {
    std::vector<float> all;
    for (std::uint32_t i = 0; i < blocks; ++i) {
      auto const b = pull(frames);
      all.insert(all.end(), b.begin(), b.end());
    }
    return all;
  }

  std::optional<std::vector<OutputDeviceName>> devices = std::vector<OutputDeviceName>{{"Speakers", true}, {"Headset", false}};
  bool openSucceeds = true;
  bool startSucceeds = true;
  std::mutex lock;  // guards current, and is held while its callback runs
  Device* current = nullptr;
  std::vector<std::string> openedNames;
};

// Starts the engine on a manual output; shuts it down at the end.
struct EngineFixture {
  std::shared_ptr<ManualOutput> output = std::make_shared<ManualOutput>();
  sa_result started = SA_ERROR_NOT_INITIALIZED;
  explicit EngineFixture(std::uint32_t rate = 48000, std::uint32_t block = 0, std::uint32_t sources = 64) {
    sa_set_output_provider(output);
    sa_config const c{rate, block, sources, nullptr};
    started = sa_init(&c);
  }
  ~EngineFixture() {
    sa_shutdown();
    sa_set_output_provider(nullptr);
  }
};

inline double rms(std::vector<float> const& interleaved, int channel, std::size_t from = 0) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = 2 * from + static_cast<std::size_t>(channel); i < interleaved.size(); i += 2) {
    sum += static_cast<double>(interleaved[i]) * interleaved[i];
    ++n;
  }
  return n == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(n));
}

inline double peak(std::vector<float> const& v) {
  double p = 0;
  for (float x : v) p = std::max(p, static_cast<double>(std::abs(x)));
  return p;
}

// A mono or stereo 16-bit WAV file image.
inline std::string wavBytes(std::vector<float> const& interleaved, std::uint32_t channels, std::uint32_t rate) {
  auto le32 = [](std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto le16 = [](std::string& s, std::uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
  };
  std::uint32_t const dataBytes = static_cast<std::uint32_t>(interleaved.size() * 2);
  std::string s = "RIFF";
  le32(s, 36 + dataBytes);
  s += "WAVEfmt ";
  le32(s, 16);
  le16(s, 1);
  le16(s, static_cast<std::uint16_t>(channels));
  le32(s, rate);
  le32(s, rate * channels * 2);
  le16(s, static_cast<std::uint16_t>(channels * 2));
  le16(s, 16);
  s += "data";
  le32(s, dataBytes);
  for (float v : interleaved) {
    auto const q = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
    le16(s, static_cast<std::uint16_t>(q));
  }
  return s;
}

inline std::vector<float> sine(std::uint32_t frames, std::uint32_t channels, float hz, float amp, std::uint32_t rate) {
  std::vector<float> v(static_cast<std::size_t>(frames) * channels);
  for (std::uint32_t f = 0; f < frames; ++f)
    for (std::uint32_t c = 0; c < channels; ++c)
      v[f * channels + c] = amp * static_cast<float>(std::sin(2.0 * 3.14159265358979 * hz * f / rate));
  return v;
}

// A 440 Hz mono tone loaded into the engine under `key`.
inline sa_result loadTone(char const* key, std::uint32_t frames = 48000, float amp = 0.5f) {
  auto const wav = wavBytes(sine(frames, 1, 440, amp, 48000), 1, 48000);
  return sa_load_bytes(key, wav.data(), wav.size());
}

// Broadband noise within +-amp/2, the same for the same seed.
inline std::vector<float> noise(std::size_t samples, std::uint32_t seed, float amp) {
  std::vector<float> v(samples);
  for (float& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * amp;
  }
  return v;
}

}  // namespace talvoro::spatial::testing
