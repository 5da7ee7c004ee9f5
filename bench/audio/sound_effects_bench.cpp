// SoundEffects::play of a notification sound from the built sound pack:
// decoding its header and samples and starting it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "audio/sound_decode.h"
#include "audio/sound_effects.h"
#include "audio/sound_pack.h"
#include "platform/audio/hub.h"
#include "platform/audio/manual_backend.h"

namespace {

using namespace talvoro::audio;

void BM_PlayPackWav(benchmark::State& state) {
  char const* binary = std::getenv("TALVORO_BINARY_DIR");
  std::filesystem::path const pak =
      std::filesystem::path(binary ? binary : TALVORO_BENCH_BINARY_DIR) / "Resources" / "sounds.pak";
  SoundPack pack(pak, appSoundPackKey);
  auto const bytes = pack.read("app/new-message.wav");
  if (!bytes) {
    state.SkipWithError("no app/new-message.wav in the built sound pack");
    return;
  }
  auto backend = std::make_shared<ManualBackend>();
  Hub hub(backend);
  SoundEffects effects(hub);
  int sinceEnd = 0;
  for (auto _ : state) {
    if (!effects.play(*bytes, 1.0f)) state.SkipWithError("play failed");
    if (++sinceEnd == 32) {
      state.PauseTiming();
      backend->pull("", 48000);  // let them end so the next play frees them
      sinceEnd = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_PlayPackWav)->Unit(benchmark::kMicrosecond);

// The decoding part of a play alone.
void BM_DecodePackWav(benchmark::State& state) {
  char const* binary = std::getenv("TALVORO_BINARY_DIR");
  SoundPack pack(std::filesystem::path(binary ? binary : TALVORO_BENCH_BINARY_DIR) / "Resources" / "sounds.pak",
                 appSoundPackKey);
  auto const bytes = pack.read("app/new-message.wav");
  if (!bytes) {
    state.SkipWithError("no app/new-message.wav in the built sound pack");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(decodeSound(*bytes, 48000, 2));
}
BENCHMARK(BM_DecodePackWav)->Unit(benchmark::kMicrosecond);

}  // namespace
