// A stand-in decoder for player tests: a 440 Hz tone at 48 kHz stereo of a
// scripted length, which may fail part-way or hold its open until released.
#pragma once

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <thread>

#include "audio/stream_decoder.h"

namespace talvoro::audio {

struct ToneScript {
  double seconds = 1.0;
  double failAt = -1;  // seconds; the read breaks there
  bool openFails = false;
  std::atomic<bool> holdOpen{false};
  std::atomic<int> seeks{0};
};

class ToneDecoder : public StreamDecoder {
 public:
  // `tellsLength` false: the decoder reports no duration.
  explicit ToneDecoder(std::shared_ptr<ToneScript> script, bool tellsLength = true)
      : script(std::move(script)), tellsLength(tellsLength) {}
  bool open(std::string const&, std::string& error) override {
    while (script->holdOpen.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (script->openFails) {
      error = "This audio format isn't supported";
      return false;
    }
    return true;
  }
  std::size_t read(float* out, std::size_t frames) override {
    std::size_t const total = static_cast<std::size_t>(script->seconds * 48000);
    std::size_t const breakAt =
        script->failAt >= 0 ? static_cast<std::size_t>(script->failAt * 48000) : static_cast<std::size_t>(-1);
    std::size_t n = 0;
    for (; n < frames && at < total; ++n, ++at) {
      if (at >= breakAt) {
        broken = true;
        break;
      }
      float const v = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440.0 * at / 48000));
      out[2 * n] = v;
      out[2 * n + 1] = v;
    }
    return n;
  }
  bool seek(double seconds) override {
    ++script->seeks;
    at = static_cast<std::size_t>(std::max(seconds, 0.0) * 48000);
    return true;
  }
  double duration() const override { return tellsLength ? script->seconds : 0; }
  std::uint32_t sampleRate() const override { return 48000; }
  std::uint32_t channels() const override { return 2; }
  bool failed() const override { return broken; }

 private:
  std::shared_ptr<ToneScript> script;
  bool tellsLength = true;
  std::size_t at = 0;
  bool broken = false;
};

}  // namespace talvoro::audio
