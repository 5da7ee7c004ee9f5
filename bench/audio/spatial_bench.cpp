// The spatial engine's mixing cost: 64 live feeds at 48 kHz in 256-frame
// blocks, each pushed from its own thread in 10 ms packets, placed as on the
// stage with a quarter of them moving (and so changing filters) every block,
// or stationary; and loading a one-second Opus earcon. The device callback is
// paced in real time, as a device calls it, so the feeds are supplied as they
// would be; the figures are the callback thread's CPU time as a share of one
// core, the worst block, the feeds' underruns and the machine's load (the
// one-minute average) when the run ended (goals: placed under 12 %,
// stationary under 6 %, no underrun).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

#include "audio/spatial/engine_state.h"
#include "audio/spatial/scene.h"
#include "audio/spatial/spatial.h"
#include "tests/audio/spatial/opus_bytes.h"

namespace talvoro::spatial {
namespace {

double loadAverage() {
  double one = 0;
  if (FILE* file = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(file, "%lf", &one) != 1) one = 0;
    std::fclose(file);
  }
  return one;
}

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

class PullOutput : public OutputProvider {
 public:
  struct Device : OutputDevice {
    Callback callback;
    bool start() override { return true; }
    OutputDeviceFacts facts() const override { return {48000, 256, 2, "bench"}; }
  };
  std::optional<std::vector<OutputDeviceName>> list() override { return std::vector<OutputDeviceName>{}; }
  std::unique_ptr<OutputDevice> open(std::string const&, std::uint32_t, std::uint32_t, Callback cb) override {
    auto d = std::make_unique<Device>();
    d->callback = std::move(cb);
    current = d.get();
    return d;
  }
  Device* current = nullptr;
};

// The engine at 48 kHz in 256-frame blocks on an output the benchmark
// calls back; null, with the benchmark skipped, when it does not start.
std::shared_ptr<PullOutput> startEngine(benchmark::State& state) {
  auto output = std::make_shared<PullOutput>();
  sa_set_output_provider(output);
  sa_config const c{48000, 256, 64, nullptr};
  if (sa_init(&c) != SA_OK) {
    state.SkipWithError("engine did not start");
    sa_set_output_provider(nullptr);
    return nullptr;
  }
  return output;
}

void mixFeeds(benchmark::State& state, bool placed) {
  auto output = startEngine(state);
  if (!output) return;
  constexpr int kFeeds = 64;
  std::vector<sa_handle> feeds(kFeeds);
  for (int i = 0; i < kFeeds; ++i) {
    if (placed) {
      sa_play_3d_feed(150, 60, &feeds[i], std::sin(i * 0.1f) * 3, 0, std::cos(i * 0.1f) * 3, 1.0f, 1000);
    } else {
      sa_play_stationary_feed(1, 150, 60, &feeds[i], 1.0f);
    }
  }
  std::atomic<bool> run{true};
  std::vector<std::thread> pushers;
  for (int i = 0; i < kFeeds; ++i) {
    pushers.emplace_back([&, i] {
      std::vector<float> packet(480);
      for (std::size_t k = 0; k < packet.size(); ++k) packet[k] = 0.1f * std::sin(0.05f * (k + i));
      auto next = std::chrono::steady_clock::now();
      while (run.load()) {
        sa_feed_push(feeds[i], packet.data(), 480);
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // lead reaches the target
  std::vector<float> out(512);
  double worst = 0;
  double total = 0;
  std::int64_t blocks = 0;
  int turn = 0;
  auto const block = std::chrono::duration<double>(256.0 / 48000.0);
  auto due = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (placed) {
      // A quarter of the voices move far enough to change filters.
      for (int i = turn % 4; i < kFeeds; i += 4) {
        float const a = static_cast<float>(turn) * 0.3f + static_cast<float>(i);
        sa_set_position(feeds[i], std::sin(a) * 3, 0, std::cos(a) * 3);
      }
    }
    ++turn;
    double const t0 = threadCpuSeconds();
    output->current->callback(out.data(), 256);
    double const s = threadCpuSeconds() - t0;
    worst = std::max(worst, s);
    total += s;
    ++blocks;
    benchmark::DoNotOptimize(out.data());
    due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(block);
    std::this_thread::sleep_until(due);
  }
  run.store(false);
  for (auto& p : pushers) p.join();
  std::uint64_t underruns = 0;
  std::uint64_t dropped = 0;
  for (auto h : feeds) {
    sa_feed_stats st{};
    if (sa_feed_get_stats(h, &st) == SA_OK) {
      underruns += st.underruns;
      dropped += st.dropped;
    }
  }
  state.counters["core_share_pct"] = 100.0 * (total / static_cast<double>(blocks)) / block.count();
  state.counters["worst_block_ms"] = worst * 1000.0;
  state.counters["mean_block_ms"] = total / static_cast<double>(blocks) * 1000.0;
  state.counters["feed_underruns"] = static_cast<double>(underruns);
  state.counters["feed_dropped"] = static_cast<double>(dropped);
  state.counters["load_1min"] = loadAverage();
  sa_shutdown();
  sa_set_output_provider(nullptr);
}

void BM_PlacedFeeds(benchmark::State& state) {
  mixFeeds(state, true);
}
void BM_StationaryFeeds(benchmark::State& state) {
  mixFeeds(state, false);
}
BENCHMARK(BM_PlacedFeeds)->Iterations(1500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StationaryFeeds)->Iterations(1500)->Unit(benchmark::kMicrosecond);

// The reflection simulator in a room of 20 barriers (four outer walls, a
// roof slab and fifteen inner walls), taking a turn every 50 ms on its
// thread while the device mixes with the simulated reverb: that thread's CPU
// time as a share of one core (goal: under 10 %), with the listener standing
// still (argument 0: a turn runs the simulation only when something moved)
// and walking, a step every 100 ms (1).
void BM_Simulator20Barriers(benchmark::State& state) {
  bool const walking = state.range(0) != 0;
  auto output = startEngine(state);
  if (!output) return;
  std::uint64_t id = 1;
  float const walls[4][4] = {{-45, -45, 45, -45}, {45, -45, 45, 45}, {45, 45, -45, 45}, {-45, 45, -45, -45}};
  for (auto const& w : walls) sa_barrier_add(id++, 1, w[0], 0, w[1], w[2], 9, w[3], 1.0f);
  sa_barrier_add(id++, 0, -45, 9, -45, 45, 9, 45, 0.8f);
  for (int i = 0; i < 15; ++i) {
    float const x = -40.0f + 5.5f * static_cast<float>(i);
    sa_barrier_add(id++, 1, x, 0, -20.0f + 3.0f * static_cast<float>(i % 5), x + 4, 6, 10, 0.3f + 0.04f * i);
  }
  sa_barrier_commit();
  sa_set_reverb_wet(0.3f);
  if (sa_simulator_start() != SA_OK) {
    state.SkipWithError("the simulator did not start");
    sa_shutdown();
    sa_set_output_provider(nullptr);
    return;
  }
  std::vector<float> out(512);
  double worst = 0;  // the mixing step's worst block, taking over new responses included
  int blocks = 0;
  auto mixFor = [&](std::chrono::milliseconds span) {
    auto due = std::chrono::steady_clock::now();
    auto const end = due + span;
    while (due < end) {
      // 19 blocks of 256 frames are about 100 ms.
      if (walking && ++blocks % 19 == 0) sa_set_listener_position(0.1f * static_cast<float>(blocks % 400), 0, 0);
      double const t0 = threadCpuSeconds();
      output->current->callback(out.data(), 256);
      worst = std::max(worst, threadCpuSeconds() - t0);
      due += std::chrono::microseconds(5333);
      std::this_thread::sleep_until(due);
    }
  };
  mixFor(std::chrono::milliseconds(300));  // the first runs and commits
  worst = 0;
  double share = 0;
  double runs = 0;
  double perRun = 0;
  for (auto _ : state) {
    double const cpu0 = sa_simulator_cpu_seconds();
    std::uint64_t const runs0 = sa_simulator_runs();
    auto const t0 = std::chrono::steady_clock::now();
    mixFor(std::chrono::seconds(3));
    double const wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    share = 100.0 * (sa_simulator_cpu_seconds() - cpu0) / wall;
    runs = static_cast<double>(sa_simulator_runs() - runs0) / wall;
    perRun = runs > 0 ? (sa_simulator_cpu_seconds() - cpu0) / (runs * wall) : 0;
  }
  state.counters["sim_core_share_pct"] = share;
  state.counters["runs_per_s"] = runs;
  state.counters["cpu_ms_per_run"] = perRun * 1000.0;
  state.counters["share_at_20_runs_per_s_pct"] = perRun * 20.0 * 100.0;
  state.counters["decay_mid_s"] = g_engine.reverb_times[1].load();
  state.counters["worst_mix_block_ms"] = worst * 1000.0;
  sa_shutdown();
  sa_set_output_provider(nullptr);
}
BENCHMARK(BM_Simulator20Barriers)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

std::string opusEarcon() {
  std::vector<float> tone(48000);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.3f * std::sin(0.0576f * static_cast<float>(i));
  return testing::opusBytes(tone);
}

void BM_LoadOpusEarcon(benchmark::State& state) {
  auto output = startEngine(state);
  if (!output) return;
  std::string const bytes = opusEarcon();
  int n = 0;
  for (auto _ : state) {
    // A fresh key each time: replacing a key waits for the device to let go.
    std::string const key = "earcon" + std::to_string(n++ % 1000);
    if (n % 1000 == 0) {
      state.PauseTiming();
      sa_unload_all();
      state.ResumeTiming();
    }
    if (sa_load_bytes(key.c_str(), bytes.data(), bytes.size()) != SA_OK) state.SkipWithError("load failed");
  }
  sa_shutdown();
  sa_set_output_provider(nullptr);
}
BENCHMARK(BM_LoadOpusEarcon)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talvoro::spatial
