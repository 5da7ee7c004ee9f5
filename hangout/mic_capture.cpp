/*
 * Carries microphone samples from the device's thread through a ring to a worker, which converts
 * them and runs the callback, so a slow callback doesn't hold up the device. start builds the
 * ring, the stream and the worker in that order and starts the device last; stop takes them down
 * from the device end. The peak travels beside the ring as an atomic.
 */
#include "hangout/mic_capture.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <vector>

#include "audio/devices.h"
#include "hangout/sample_blocks.h"
#include "platform/audio/hub.h"
#include "platform/audio/pcm_ring.h"

namespace talvoro::hangout {

using audio::DeviceKind;

struct MicCapture::Impl {
  std::unique_ptr<audio::CaptureStream> device;
  std::unique_ptr<audio::PcmRing> ring;
  std::atomic<float> peak{0.0f};  // raised on the device thread, taken by the worker

  // The device's thread: a peak scan and a ring copy, nothing else.
  void onCapture(float const* in, std::size_t frames) {
    float blockPeak = 0.0f;
    for (std::size_t i = 0; i < frames; ++i) blockPeak = std::max(blockPeak, std::abs(in[i]));
    // Only this thread raises the peak, so a separate load and store are enough. If the worker
    // takes the peak between them, this block's peak counts for the next window.
    if (blockPeak > peak.load(std::memory_order_relaxed)) peak.store(blockPeak, std::memory_order_relaxed);
    ring->write(in, frames);
  }
};

MicCapture::MicCapture(audio::Hub& hub) : MicCapture(hub, Timing{}) {}

MicCapture::MicCapture(audio::Hub& hub, Timing timing)
    : hub(hub), timing(std::move(timing)), impl(std::make_unique<Impl>()) {}

MicCapture::~MicCapture() { stop(); }

std::optional<std::string> MicCapture::start(std::string const& device, Callback next) {
  // Joins any earlier worker first, so the callback and ring are replaced while no thread reads
  // them.
  stop();
  callback = std::move(next);
  if (!hub.devices(DeviceKind::capture)) return "Couldn't open the audio system";
  impl->ring = std::make_unique<audio::PcmRing>();
  if (!impl->ring->init(1, 48000)) {
    stop();
    return "Couldn't set up the microphone";
  }
  Impl* state = impl.get();
  auto opened = hub.openCapture(audio::deviceIdFor(hub, DeviceKind::capture, device), {48000, 1},
                                [state](float const* in, std::size_t frames) { state->onCapture(in, frames); });
  if (!opened.ok()) {
    stop();
    return "Couldn't open the microphone";
  }
  impl->device = std::move(opened).value();
  // Set before the worker is spawned, or its loop could see false and end at once.
  running = true;
  try {
    worker = timing.spawn([this] { work(); });
  } catch (std::system_error const&) {
    stop();
    return "Couldn't start the microphone";
  }
  if (!impl->device->start()) {
    stop();
    return "Couldn't start the microphone";
  }
  return std::nullopt;
}

void MicCapture::stop() {
  if (impl->device) {
    // The device goes first because onCapture writes to the ring without a null check.
    impl->device->stop();
    impl->device.reset();
  }
  // Must fall before the join, or the worker would loop on. The callback must not call stop: the
  // worker would be joining itself.
  running = false;
  if (worker.joinable()) worker.join();
  // What the callback holds goes with it, on the caller's thread.
  callback = nullptr;
  impl->ring.reset();
  impl->peak.store(0.0f);
  level = 0.0f;
}

void MicCapture::work() {
  std::vector<float> floats(kBlock);
  std::vector<std::int16_t> samples(kBlock);
  auto windowStart = timing.now();
  while (running.load()) {
    // Only whole blocks are read: 479 waiting frames mean another 2 ms sleep, while 1000 give two
    // blocks and leave 40.
    if (impl->ring->availableRead() < kBlock) {
      timing.sleep(std::chrono::milliseconds(2));
      continue;
    }
    impl->ring->read(floats.data(), kBlock);
    std::transform(floats.begin(), floats.end(), samples.begin(), toSample16);
    if (callback) callback(samples.data(), kBlock);
    auto const now = timing.now();
    // Checked only after a block, so a window can run past 100 ms, and while no blocks arrive the
    // level keeps its last value.
    if (now - windowStart >= std::chrono::milliseconds(100)) {
      level = impl->peak.exchange(0.0f, std::memory_order_relaxed);
      windowStart = now;
    }
  }
}

}  // namespace talvoro::hangout
