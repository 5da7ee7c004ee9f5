// play() of a remote MP3 on the local media host until the player reports
// Playing, with the hub's manual backend standing in for the sound card.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "audio/content_player.h"
#include "platform/audio/manual_backend.h"
#include "tools/localservice/media_server.h"

namespace {

// Loads the MP3 into the media server once, then times each play() by polling the player's
// snapshot. Hub and player serve all iterations, and stop() falls outside ms_to_playing.
void PlayRemoteMp3UntilPlaying(benchmark::State& state) {
  talvoro::localservice::MediaServer media;
  std::ifstream in(TALVORO_BENCH_MP3, std::ios::binary);
  media.put("long.mp3", std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  auto backend = std::make_shared<talvoro::audio::ManualBackend>();
  talvoro::audio::Hub hub(backend);
  talvoro::audio::ContentPlayer::Options options;
  // The options take a plain pointer, so the hub is declared before the player and destroyed after
  // it.
  options.hub = &hub;
  talvoro::audio::ContentPlayer player(options);
  double totalMs = 0;
  for (auto _ : state) {
    auto const start = std::chrono::steady_clock::now();
    player.play(media.url() + "long.mp3", 0);
    while (player.snapshot().state != talvoro::audio::ContentPlayer::State::Playing) {
      if (player.snapshot().state == talvoro::audio::ContentPlayer::State::Failed) {
        state.SkipWithError(player.snapshot().error.c_str());
        return;
      }
      // Playing is noticed only at the next poll, so a figure can run late by one sleep, 0.2 ms or
      // a little more.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    player.stop();
  }
  // The mean per start: 20 starts taking 500 ms together give 25.
  state.counters["ms_to_playing"] = totalMs / static_cast<double>(state.iterations());
}
BENCHMARK(PlayRemoteMp3UntilPlaying)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
