// 64 remote voices on the stage with spatial audio on, pulled as the
// program pulls them: the engine is pulled in 256-frame periods at 48 kHz in
// real time, and at each period its callback pulls every voice's stream,
// whose play-out gives a 10 ms frame of the voice's tone each time one is
// due (copied, not decoded: the same work per frame as the readers that
// pushed the voices before the pull). Reports the engine thread's share of
// one core with every pull in it, its worst period against the 5.33 ms a
// period lasts, and the share of the threads besides (none: the voices have
// no thread of their own). Goal: engine and play-out together under 20 %.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "hangout/hangout_stage.h"
#include "platform/liveroom/liveroom.h"
#include "platform/liveroom/room_core.h"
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

double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A track's play-out as the link's gives it: each 10 ms frame once its time
// has come, here the same frame of a tone.
class TonePlayout final : public liveroom::detail::Playout {
 public:
  explicit TonePlayout(int voice) : frame(960), next(Clock::now()) {
    for (std::size_t i = 0; i < 480; ++i)
      frame[2 * i] = frame[2 * i + 1] =
          static_cast<std::int16_t>(8000 * std::sin(2 * 3.14159 * (200 + 10 * voice) * static_cast<double>(i) / 48000));
  }
  std::size_t pull(std::int16_t* out, std::size_t capacity) override {
    auto const now = Clock::now();
    std::size_t written = 0;
    while (next <= now && capacity - written >= 480) {
      std::memcpy(out + 2 * written, frame.data(), frame.size() * sizeof(std::int16_t));
      written += 480;
      next += 10ms;
    }
    return written;
  }
  void release() override {}

 private:
  std::vector<std::int16_t> frame;
  Clock::time_point next;
};

class StreamInput final : public hangout::VoiceInput {
 public:
  explicit StreamInput(std::shared_ptr<liveroom::AudioStream> stream) : stream(std::move(stream)) {}
  std::size_t pull(float* out, std::size_t capacity) override { return stream->pull(out, capacity); }

 private:
  std::shared_ptr<liveroom::AudioStream> const stream;
};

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
  std::vector<std::shared_ptr<liveroom::RemoteAudioTrack>> tracks;
  for (int i = 0; i < 64; ++i) {
    voices.push_back(stage.addVoice("voice-" + std::to_string(100 + i), false));
    auto track = std::make_shared<liveroom::RemoteAudioTrack>();
    track->feed->setPlayout(std::make_shared<TonePlayout>(i));
    voices.back()->listen(std::make_shared<StreamInput>(liveroom::AudioStream::fromTrack(track, {10, 48000, 2})));
    tracks.push_back(std::move(track));
  }

  for (auto _ : state) {
    double engineCpu = 0;
    double worst = 0;
    auto const begun = Clock::now();
    double const process0 = processCpuSeconds();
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
    double const wall = std::chrono::duration<double>(Clock::now() - begun).count();
    double const others = processCpuSeconds() - process0 - engineCpu;
    state.counters["engine_core_pct"] = 100.0 * engineCpu / wall;
    state.counters["worst_period_ms"] = worst;
    state.counters["period_ms"] = 5.333;
    state.counters["other_threads_core_pct"] = 100.0 * std::max(others, 0.0) / wall;
    std::uint64_t underrun = 0;
    for (auto const& [identity, s] : stage.voiceStats()) underrun += s.underrun;
    state.counters["underrun_frames"] = static_cast<double>(underrun);
  }
  for (auto const& voice : voices) voice->listen(nullptr);
  stage.stop();
  spatial::sa_set_output_provider(nullptr);
}
BENCHMARK(SixtyFourVoices)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
