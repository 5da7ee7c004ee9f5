// Publish to read through the local room host: two rooms on 127.0.0.1, one
// publishing 10 ms frames in real time and the other reading them; the
// median and 99th percentile delay from captureFrame to read (goal: the 99th
// percentile under 30 ms). The same with the stream pulled, as the stage
// pulls it, here every 0.1 ms, so that the delay is when a pull first has
// the frame (when the link let it play, within that and the puller's
// wake-up), not when the next period came: a pull a millisecond adds half of
// one on average. Beside it, the CPU per frame of encoding and of decoding
// one 10 ms 48 kHz stereo frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/hangout/microphone.h"
#include "bench/hangout/subscribed.h"
#include "platform/liveroom/liveroom.h"
#include "platform/liveroom/wire.h"
#include "tests/support/tone.h"
#include "tools/localservice/room_host.h"

namespace {

using namespace std::chrono_literals;
using namespace talvoro;
using Clock = std::chrono::steady_clock;

using bench::Subscribed;

// How often a pulled stream is pulled: the resolution of its delay.
constexpr auto kPullEvery = std::chrono::microseconds(100);

// Pulls the stream every kPullEvery until `stop`, handing each frame's
// worth (480 frames, interleaved stereo floats) to `frame`.
template <typename Frame>
void pullOften(liveroom::AudioStream& stream, std::atomic<bool> const& stop, Frame const& frame) {
  std::vector<float> out(2 * 4096);
  auto next = Clock::now();
  while (!stop) {
    auto const got = stream.pull(out.data(), 4096);
    for (std::size_t at = 0; at + 480 <= got; at += 480) frame(out.data() + 2 * at);
    // A pull that came late is not made up for by pulls back to back.
    next = std::max(next + kPullEvery, Clock::now());
    std::this_thread::sleep_until(next);
  }
}

void publishTo(benchmark::State& state, bool pulled) {
  localservice::RoomHost host({"127.0.0.1", 0, [](std::string const& token) {
                                 return std::optional<localservice::RoomHost::Grant>({"bench", token, token});
                               }});
  Subscribed seen;
  liveroom::Room reader;
  reader.setDelegate(&seen);
  liveroom::Room talker;
  if (!reader.connect(host.url(), "reader", {}) || !talker.connect(host.url(), "talker", {}))
    return state.SkipWithError("the rooms did not connect");
  auto const mic = ::talvoro::bench::publishMicrophone(talker);
  if (!mic) return state.SkipWithError("the microphone was not published");
  auto const& source = mic->source;
  auto remote = seen.wait();
  if (!remote) return state.SkipWithError("no track");
  auto stream = liveroom::AudioStream::fromTrack(remote, {});

  // Every tenth frame is a burst of tone between silent ones; a burst's
  // delay is from its captureFrame to the read of the first loud frame
  // after a quiet one. Bursts are 100 ms apart, so a lost frame cannot pair
  // a read with the wrong burst.
  std::mutex lock;
  Clock::time_point lastBurst{};
  std::vector<double> delays;
  std::uint64_t frames = 0;
  bool loud = false;
  auto const heard = [&](bool isLoud) {
    auto const now = Clock::now();
    ++frames;
    if (isLoud && !loud) {
      std::lock_guard guard(lock);
      if (lastBurst != Clock::time_point{})
        delays.push_back(std::chrono::duration<double, std::milli>(now - lastBurst).count());
    }
    loud = isLoud;
  };
  std::atomic<bool> stop{false};
  std::thread reading([&] {
    if (pulled)
      return pullOften(*stream, stop, [&](float const* frame) {
        heard(std::any_of(frame, frame + 960, [](float v) { return std::abs(v) > 0.01f; }));
      });
    liveroom::AudioFrameEvent event;
    while (stream->read(event)) heard(liveroom::wire::levelOf(event.frame.data) < 40);
  });
  std::uint64_t at = 0;
  std::vector<std::int16_t> const silence(960, 0);
  for (auto _ : state) {
    auto next = Clock::now();
    for (int i = 0; i < 100; ++i) {
      bool const burst = i % 10 == 0;
      liveroom::AudioFrame frame(burst ? testing::toneFrame(1000, 0.5, at) : silence, 48000, 2, 480);
      at += 480;
      if (burst) {
        std::lock_guard guard(lock);
        lastBurst = Clock::now();
      }
      if (!source->captureFrame(frame, 20)) return state.SkipWithError("a frame was refused");
      next += 10ms;
      std::this_thread::sleep_until(next);
    }
  }
  std::this_thread::sleep_for(100ms);
  state.counters["dropped_by_reader"] = static_cast<double>(stream->dropped());
  stop = true;
  stream->close();
  reading.join();
  std::sort(delays.begin(), delays.end());
  if (delays.empty()) return state.SkipWithError("nothing was read");
  state.counters["frames_read"] = static_cast<double>(frames);
  state.counters["bursts"] = static_cast<double>(delays.size());
  state.counters["median_ms"] = delays[delays.size() / 2];
  state.counters["p99_ms"] = delays[std::min(delays.size() - 1, delays.size() * 99 / 100)];
}
void BM_PublishToRead(benchmark::State& state) { publishTo(state, false); }
BENCHMARK(BM_PublishToRead)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PublishToPull(benchmark::State& state) { publishTo(state, true); }
BENCHMARK(BM_PublishToPull)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodeFrame(benchmark::State& state) {
  auto encoder = liveroom::wire::Encoder::make(128000, false);
  if (!encoder) return state.SkipWithError(encoder.error().message.c_str());
  std::uint64_t at = 0;
  for (auto _ : state) {
    auto frame = testing::toneFrame(440, 0.3, at);
    at += 480;
    benchmark::DoNotOptimize(encoder.value()->encode(frame));
  }
}
BENCHMARK(BM_EncodeFrame)->Unit(benchmark::kMicrosecond);

void BM_DecodeFrame(benchmark::State& state) {
  auto encoder = liveroom::wire::Encoder::make(128000, false);
  if (!encoder) return state.SkipWithError(encoder.error().message.c_str());
  std::vector<std::string> packets;
  for (std::uint64_t i = 0; i < 100; ++i)
    if (auto packet = encoder.value()->encode(testing::toneFrame(440, 0.3, i * 480))) packets.push_back(packet.value());
  if (packets.empty()) return state.SkipWithError("no frame encoded");
  liveroom::wire::Decoder decoder;
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(decoder.decode(packets[i++ % packets.size()]));
}
BENCHMARK(BM_DecodeFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
