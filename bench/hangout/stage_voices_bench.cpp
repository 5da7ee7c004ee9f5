// 64 remote voices on the stage with spatial audio on: 64 reader threads
// convert 10 ms frames (ToStageFormat) and push them into their voices while
// the engine is pulled in 256-frame periods at 48 kHz in real time. Reports
// the engine thread's share of one core, its worst period against the
// 5.33 ms a period lasts, and the readers' share (goal: engine under 25 %).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>
#include <vector>

#include "hangout/hangout_stage.h"
#include "hangout/stage_format.h"
#include "platform/liveroom/liveroom.h"
#include "tests/audio/spatial/manual_output.h"

namespace {

using namespace std::chrono_literals;
using namespace talvoro;
using Clock = std::chrono::steady_clock;

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void SixtyFourVoices(benchmark::State& state) {
  auto output = std::make_shared<spatial::testing::ManualOutput>();
  spatial::sa_set_output_provider(output);
  hangout::HangoutStage stage;
  if (auto const error = stage.start("")) {
    state.SkipWithError(error->c_str());
    return;
  }
  stage.setSpatial(true);
  std::vector<std::shared_ptr<hangout::Voice>> voices;
  for (int i = 0; i < 64; ++i) voices.push_back(stage.addVoice("voice-" + std::to_string(100 + i), false));

  for (auto _ : state) {
    std::atomic<bool> run{true};
    std::atomic<double> readerCpu{0.0};
    std::vector<std::thread> readers;
    auto const begun = Clock::now();
    for (int v = 0; v < 64; ++v) {
      readers.emplace_back([&, v] {
        hangout::ToStageFormat convert("voice");
        std::vector<std::int16_t> samples(960);
        for (std::size_t i = 0; i < 480; ++i)
          samples[2 * i] = samples[2 * i + 1] =
              static_cast<std::int16_t>(8000 * std::sin(2 * 3.14159 * (200 + 10 * v) * static_cast<double>(i) / 48000));
        liveroom::AudioFrame const frame(samples, 48000, 2, 480);
        double const cpu0 = threadCpuSeconds();
        auto next = Clock::now();
        while (run.load()) {
          convert.convert(frame);
          voices[static_cast<std::size_t>(v)]->push(convert.block(), static_cast<std::uint32_t>(convert.frames()),
                                                    convert.channels());
          next += 10ms;
          std::this_thread::sleep_until(next);
        }
        double expected = readerCpu.load();
        double const used = threadCpuSeconds() - cpu0;
        while (!readerCpu.compare_exchange_weak(expected, expected + used)) {
        }
      });
    }
    double engineCpu = 0;
    double worst = 0;
    auto next = Clock::now();
    int const periods = 750;  // 4 s
    for (int p = 0; p < periods; ++p) {
      double const c0 = threadCpuSeconds();
      auto const t0 = Clock::now();
      output->pull(256);
      worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      engineCpu += threadCpuSeconds() - c0;
      next += std::chrono::microseconds(5333);
      std::this_thread::sleep_until(next);
    }
    run = false;
    for (auto& t : readers) t.join();
    double const wall = std::chrono::duration<double>(Clock::now() - begun).count();
    state.counters["engine_core_pct"] = 100.0 * engineCpu / wall;
    state.counters["worst_period_ms"] = worst;
    state.counters["period_ms"] = 5.333;
    state.counters["readers_core_pct"] = 100.0 * readerCpu.load() / wall;
  }
  stage.stop();
  spatial::sa_set_output_provider(nullptr);
}
BENCHMARK(SixtyFourVoices)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
