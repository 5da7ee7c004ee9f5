#include "hangout/echo_canceller.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "hangout/sample_blocks.h"
#include "platform/audio/pcm_ring.h"
#include "platform/liveroom/audio_processing.h"

namespace talvoro::hangout {

struct EchoCanceller::Impl {
  ModuleMaker maker;
  audio::PcmRing farRing;
  bool ringTried = false;  // the ring is made once, by the first prepare
  bool ringReady = false;
  std::unique_ptr<liveroom::AudioProcessingModule> module;
  std::vector<float> farFloat = std::vector<float>(kBlock);
  std::vector<std::int16_t> farSamples = std::vector<std::int16_t>(kBlock);
  std::atomic<bool> failed{false};
  // The tap's mono scratch, sized for the engine's largest period; the tap
  // writes in pieces of this size so it never allocates.
  std::vector<float> tapMono;
};

EchoCanceller::EchoCanceller()
    : EchoCanceller([] {
        liveroom::AudioProcessingOptions options;
        options.echoCancellation = true;
        options.gainControl = false;
        options.highPassFilter = true;
        options.noiseSuppression = false;
        return liveroom::AudioProcessingModule::make(options);
      }) {}

EchoCanceller::EchoCanceller(ModuleMaker maker) : impl(std::make_unique<Impl>()) { impl->maker = std::move(maker); }

EchoCanceller::~EchoCanceller() = default;

bool EchoCanceller::prepare() {
  // The far end's second of sound and the tap's scratch are made for the
  // first hangout, not with the session at start: before then the tap is
  // never installed. Made once, so a stage still playing keeps its ring.
  if (!std::exchange(impl->ringTried, true)) {
    impl->tapMono.assign(4096, 0.0f);
    impl->ringReady = impl->farRing.init(1, 48000);
  }
  if (!impl->module) {
    auto made = impl->maker();
    if (!made) {
      spdlog::warn("echo: WebRTC audio processing unavailable: {}", made.error().message);
    } else {
      impl->module = std::move(made).value();
      spdlog::info("echo: WebRTC audio processing ready");
    }
  }
  return available();
}

bool EchoCanceller::available() const { return impl->module && !impl->failed.load() && impl->ringReady; }

std::size_t EchoCanceller::farWaiting() const { return impl->ringReady ? impl->farRing.availableRead() : 0; }

void EchoCanceller::tap(float const* samples, std::uint32_t frames, std::uint32_t channels, void* user) {
  auto& self = *static_cast<EchoCanceller*>(user);
  Impl& s = *self.impl;
  if (!s.ringReady || frames == 0 || channels == 0) return;
  std::size_t done = 0;
  while (done < frames) {
    std::size_t const piece = std::min<std::size_t>(frames - done, s.tapMono.size());
    for (std::size_t f = 0; f < piece; ++f) {
      float const* frame = samples + (done + f) * channels;
      float sum = 0.0f;
      for (std::uint32_t c = 0; c < channels; ++c) sum += frame[c];
      s.tapMono[f] = sum / static_cast<float>(channels);
    }
    if (s.farRing.write(s.tapMono.data(), piece) < piece) return;  // full: the rest is dropped
    done += piece;
  }
}

void EchoCanceller::process(std::int16_t* block, std::size_t frames) {
  Impl& s = *impl;
  if (!s.module || s.failed.load() || !s.ringReady) return;
  auto const stop = [&](Error const& error) {
    s.failed.exchange(true);
    spdlog::warn("echo: cancellation stopped: {}", error.message);
  };
  {
    std::size_t waiting = s.farRing.availableRead();
    if (waiting > 2 * kBlock) {
      dropOldest(s.farRing, waiting - 2 * kBlock);
      waiting = 2 * kBlock;
    }
    while (waiting >= kBlock) {
      s.farRing.read(s.farFloat.data(), kBlock);
      std::transform(s.farFloat.begin(), s.farFloat.end(), s.farSamples.begin(), toSample16);
      liveroom::AudioFrame far(s.farSamples, 48000, 1, static_cast<int>(kBlock));
      if (auto analysed = s.module->processReverseStream(far); !analysed) return stop(analysed.error());
      waiting -= kBlock;
    }
  }
  if (frames != kBlock || !enabled.load()) return;
  if (auto delayed = s.module->setStreamDelayMs(40); !delayed) return stop(delayed.error());
  liveroom::AudioFrame near(std::vector<std::int16_t>(block, block + kBlock), 48000, 1, static_cast<int>(kBlock));
  if (auto processed = s.module->processStream(near); !processed) return stop(processed.error());
  std::copy_n(near.data.begin(), kBlock, block);
}

}  // namespace talvoro::hangout
