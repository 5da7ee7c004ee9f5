// The recorder's path: the capture callback's work per 10 ms block (peak,
// gain, ring), and the writer's encoding speed as a real-time factor.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "audio/capture_block.h"
#include "audio/recorder.h"
#include "platform/audio/hub.h"
#include "platform/audio/manual_backend.h"

namespace {

using namespace talvoro::audio;

std::vector<float> tone(std::size_t frames, std::uint32_t channels) {
  std::vector<float> out(frames * channels);
  for (std::size_t f = 0; f < frames; ++f)
    for (std::uint32_t c = 0; c < channels; ++c)
      out[f * channels + c] = 0.6f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * f / 48000.0));
  return out;
}

void BM_CaptureBlock10ms(benchmark::State& state) {
  auto const channels = static_cast<std::uint32_t>(state.range(0));
  PcmRing ring;
  ring.init(channels, 192000);
  std::atomic<float> level{0};
  std::atomic<bool> overflowed{false};
  CaptureTarget const target{channels, 1.5f, &level, &overflowed, &ring};
  auto const block = tone(480, channels);
  for (auto _ : state) {
    captureBlock(target, block.data(), 480, true);
    std::size_t all = ring.availableRead();
    ring.commitRead(all);  // the writer's side, so the ring never fills
  }
  if (overflowed) state.SkipWithError("the ring overflowed");
}
BENCHMARK(BM_CaptureBlock10ms)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Three seconds captured through the hub into a file that discards, then
// stop(), which waits for the writer's last drain: audio seconds per second.
void BM_WriterRealTimeFactor(benchmark::State& state) {
  bool const mono = state.range(0) == 1;
  auto backend = std::make_shared<ManualBackend>();
  Hub hub(backend);
  auto const block = tone(480, 2);  // the manual input is stereo
  double audio = 0, wall = 0;
  for (auto _ : state) {
    Recorder recorder(hub);
    auto const start = std::chrono::steady_clock::now();
    recorder.start("/dev/null", {"", mono, 1.0f});
    for (int i = 0; i < 300; ++i) backend->push("", block);
    recorder.stop();
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    audio += recorder.snapshot().seconds;
  }
  state.counters["realtime_factor"] = audio / wall;
}
BENCHMARK(BM_WriterRealTimeFactor)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
