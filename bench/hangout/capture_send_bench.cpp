// Capture to send: a manual microphone pushed in 10 ms periods in real time,
// the echo canceller on with its far end fed, two extra sources at 1024-frame
// periods in the send mix, and the room layer encoding for a room on the
// local room host. Reports the median, 99th percentile and maximum time from
// the device callback writing a block's last sample to the send returning
// for it (goal: 99th percentile under 15 ms), and the CPU per block of
// cancelling, mixing and sending.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "hangout/echo_canceller.h"
#include "hangout/mic_capture.h"
#include "hangout/send_mix.h"
#include "platform/audio/hub.h"
#include "platform/audio/manual_backend.h"
#include "platform/liveroom/liveroom.h"
#include "tools/localservice/room_host.h"

namespace {

using namespace std::chrono_literals;
using namespace talvoro;
using Clock = std::chrono::steady_clock;
using audio::DeviceKind;

double threadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double at(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

void CaptureToSend(benchmark::State& state) {
  localservice::RoomHost host({"127.0.0.1", 0, [](std::string const& token) {
                                 return std::optional<localservice::RoomHost::Grant>({"bench", token, token});
                               }});
  liveroom::Room talker;
  if (!talker.connect(host.url(), "talker", {})) return state.SkipWithError("the room did not connect");
  auto source = std::make_shared<liveroom::AudioSource>(48000, 2, 0);
  auto track = liveroom::LocalAudioTrack::createLocalAudioTrack("microphone", source);
  if (!talker.localParticipant().lock()->publishTrack(track, {128000, false, false, liveroom::TrackSource::microphone}).ok())
    return state.SkipWithError("the microphone was not published");

  auto backend = std::make_shared<audio::ManualBackend>(std::vector<audio::ManualBackend::Device>{
      {DeviceKind::capture, "Mic", true, {48000, 1}, 480},
      {DeviceKind::capture, "Extra 1", false, {48000, 2}, 1024},
      {DeviceKind::capture, "Extra 2", false, {48000, 2}, 1024}});
  audio::Hub hub(backend);
  hangout::EchoCanceller echo;
  if (!echo.prepare()) return state.SkipWithError("no echo canceller");
  echo.enabled = true;
  hangout::SendMix mix(hub, 2);
  mix.add({hangout::ExtraInput::Kind::Device, "Extra 1", 1.0f, true});
  mix.add({hangout::ExtraInput::Kind::Device, "Extra 2", 0.5f, true});
  mix.setSending(true);

  std::mutex lock;
  std::vector<Clock::time_point> written;
  std::vector<double> delays, cancel, mixing, sending;
  std::size_t delivered = 0;
  hangout::MicCapture mic(hub);
  auto const error = mic.start("Mic", [&](std::int16_t* block, std::size_t frames) {
    double const c0 = threadCpu();
    echo.process(block, frames);
    double const c1 = threadCpu();
    auto const& out = mix.mix(block, frames);
    double const c2 = threadCpu();
    // A frame the room refuses is left out, as the hangout leaves it out.
    (void)source->captureFrame(liveroom::AudioFrame(out, 48000, 2, static_cast<int>(frames)), 20);
    double const c3 = threadCpu();
    auto const now = Clock::now();
    std::lock_guard guard(lock);
    if (delivered < written.size())
      delays.push_back(std::chrono::duration<double, std::milli>(now - written[delivered]).count());
    ++delivered;
    cancel.push_back((c1 - c0) * 1e6);
    mixing.push_back((c2 - c1) * 1e6);
    sending.push_back((c3 - c2) * 1e6);
  });
  if (error) return state.SkipWithError(error->c_str());

  std::vector<float> voice(480), far(2 * 480), extra(2 * 1024, 0.1f);
  for (auto _ : state) {
    auto next = Clock::now();
    for (int b = 0; b < 500; ++b) {  // 5 s
      for (std::size_t i = 0; i < 480; ++i) {
        float const t = static_cast<float>(b * 480 + static_cast<int>(i)) / 48000.0f;
        far[2 * i] = far[2 * i + 1] = 0.3f * std::sin(2 * 3.14159f * 300 * t);
        voice[i] = 0.2f * std::sin(2 * 3.14159f * 440 * t) + 0.15f * far[2 * i];
      }
      hangout::EchoCanceller::tap(far.data(), 480, 2, &echo);
      if (b % 2 == 0) {
        backend->push("Extra 1", extra);
        backend->push("Extra 2", extra);
      }
      backend->push("Mic", voice);
      {
        std::lock_guard guard(lock);
        written.push_back(Clock::now());
      }
      next += 10ms;
      std::this_thread::sleep_until(next);
    }
  }
  std::this_thread::sleep_for(50ms);
  mic.stop();
  std::lock_guard guard(lock);
  if (delays.empty()) return state.SkipWithError("nothing was sent");
  state.counters["blocks"] = static_cast<double>(delays.size());
  state.counters["median_ms"] = at(delays, 0.5);
  state.counters["p99_ms"] = at(delays, 0.99);
  state.counters["max_ms"] = at(delays, 1.0);
  state.counters["cancel_us_per_block"] = at(cancel, 0.5);
  state.counters["mix_us_per_block"] = at(mixing, 0.5);
  state.counters["send_us_per_block"] = at(sending, 0.5);
}
BENCHMARK(CaptureToSend)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
