// The hub mixing three streams of different rates onto one 48 kHz device in
// 256-frame periods: time per period, and allocations made on the callback
// path (operator new and SDL's allocator), which must be none.
#include <benchmark/benchmark.h>

// This program replaces operator new with malloc to count allocations, so a
// delete ends in free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <SDL.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/audio/manual_backend.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* countedMalloc(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) ++allocations;
  return std::malloc(size);
}
void* countedCalloc(std::size_t n, std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) ++allocations;
  return std::calloc(n, size);
}
void* countedRealloc(void* p, std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) ++allocations;
  return std::realloc(p, size);
}

void HubMixThreeRatesInto48k(benchmark::State& state) {
  using namespace talvoro::audio;
  SDL_SetMemoryFunctions(countedMalloc, countedCalloc, countedRealloc, std::free);
  auto backend = std::make_shared<ManualBackend>(std::vector<ManualBackend::Device>{
      {DeviceKind::playback, "Out", true, {48000, 2}, 256}});
  Hub hub(backend);
  std::vector<std::unique_ptr<OutputStream>> streams;
  for (StreamFormat format : {StreamFormat{44100, 2}, StreamFormat{48000, 2}, StreamFormat{22050, 1}}) {
    double phase = 0;
    auto stream = hub.openOutput(std::nullopt, format, [phase, format](float* out, std::size_t frames) mutable {
      for (std::size_t i = 0; i < frames; ++i) {
        float const v = static_cast<float>(0.2 * std::sin(phase));
        phase += 2 * 3.141592653589793 * 440.0 / format.sampleRate;
        for (std::uint32_t c = 0; c < format.channels; ++c) out[i * format.channels + c] = v;
      }
    });
    if (!stream.ok()) {
      state.SkipWithError("open failed");
      return;
    }
    stream.value()->start();
    streams.push_back(std::move(stream).value());
  }
  std::vector<float> period(256 * 2);
  for (int i = 0; i < 64; ++i) backend->pullInto("", period.data(), 256);  // converters settle
  allocations = 0;
  counting = true;
  for (auto _ : state) {
    backend->pullInto("", period.data(), 256);
    benchmark::DoNotOptimize(period.data());
  }
  counting = false;
  state.counters["us_per_period"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 1e6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["callback_allocations"] = static_cast<double>(allocations.load());
  streams.clear();
}
BENCHMARK(HubMixThreeRatesInto48k);

}  // namespace

// Every operator new while counting is an allocation on the callback path.
void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
