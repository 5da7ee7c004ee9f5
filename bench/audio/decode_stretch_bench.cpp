// Decoding a 10-minute MP3 and stretching it to speed 2, as a playback
// session does: real-time factor and the share of one core used while
// playing in real time.
#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

#include "audio/speed_stretch.h"
#include "audio/stream_decoder.h"

namespace {

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void DecodeAndStretchAtSpeed2(benchmark::State& state) {
  double sourceSeconds = 0;
  double cpu = 0;
  for (auto _ : state) {
    double const cpuStart = cpuSeconds();
    auto decoder = talvoro::audio::makeStreamDecoder(TALVORO_BENCH_MP3);
    std::string error;
    if (!decoder->open(TALVORO_BENCH_MP3, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    auto const rate = decoder->sampleRate();
    auto const channels = decoder->channels();
    talvoro::audio::SpeedStretch stretch(static_cast<int>(rate), static_cast<int>(channels), 2.0f);
    std::vector<float> block(4096 * channels);
    std::vector<float> out;
    std::size_t frames = 0;
    while (std::size_t got = decoder->read(block.data(), 4096)) {
      stretch.process(block.data(), got, out);
      out.clear();  // the ring would take it here
      frames += got;
    }
    stretch.finish(out);
    sourceSeconds += static_cast<double>(frames) / rate;
    cpu += cpuSeconds() - cpuStart;
  }
  // Playing at speed 2 consumes two source seconds per second.
  double const cpuPerSourceSecond = cpu / sourceSeconds;
  state.counters["realtime_factor"] = sourceSeconds / cpu;
  state.counters["core_share_pct_at_speed2"] = cpuPerSourceSecond * 2.0 * 100.0;
}
BENCHMARK(DecodeAndStretchAtSpeed2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
