/*
 * Exercises the audio hub on a manual backend, where the test itself acts as the sound card.
 * Streams are opened on the hub and started; pull then asks a playback device for mixed frames and
 * push feeds a capture device. Streams opened under the same device name share one real device,
 * which closes with the last of them, and an unnamed stream goes by the key "". Further cases
 * cover stopping during a callback, losing or unplugging devices, refused requests and the order
 * of device lists.
 */
#include "platform/audio/hub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "platform/audio/manual_backend.h"
#include "platform/audio/peak_limiter.h"
#include "tests/support/clipping.h"

namespace talvoro::audio {
namespace {

using Kind = DeviceKind;

// The default output is listed second on purpose, so a test can tell "the default" from "the first
// in the list".
std::shared_ptr<ManualBackend> twoOutputs() {
  return std::make_shared<ManualBackend>(std::vector<ManualBackend::Device>{
      {Kind::playback, "Speakers", false, {48000, 2}, 256},
      {Kind::playback, "Headset", true, {48000, 2}, 256},
      {Kind::capture, "Microphone", true, {48000, 2}, 256},
  });
}

// Counts how often one channel of interleaved samples passes the level `around`. The loop starts
// at the channel's second sample and looks back one frame: with two channels and channel 0,
// samples 2 and 0 are compared first. A sample exactly on the level counts as above it.
int zeroCrossings(std::vector<float> const& samples, std::size_t channels, std::size_t channel, float around) {
  int crossings = 0;
  for (std::size_t i = channels + channel; i < samples.size(); i += channels) {
    bool const before = samples[i - channels] - around >= 0;
    bool const now = samples[i] - around >= 0;
    if (before != now) ++crossings;
  }
  return crossings;
}

TEST(Hub, MixesStreamsOfDifferentRatesOntoOneDevice) {
  auto backend = twoOutputs();
  Hub hub(backend);
  // 48 kHz stereo: a steady 0.25 on both channels.
  auto steady = hub.openOutput(std::nullopt, {48000, 2}, [](float* out, std::size_t frames) {
    std::fill_n(out, frames * 2, 0.25f);
  });
  // 44.1 kHz mono: a 1 kHz tone at 0.5, which the hub must resample and spread.
  double phase = 0;
  // The phase lives outside the callback, so the sine runs on smoothly from one call to the next.
  auto tone = hub.openOutput(std::nullopt, {44100, 1}, [&phase](float* out, std::size_t frames) {
    for (std::size_t i = 0; i < frames; ++i) {
      out[i] = static_cast<float>(0.5 * std::sin(phase));
      phase += 2 * std::numbers::pi * 1000.0 / 44100.0;
    }
  });
  ASSERT_TRUE(steady.ok());
  ASSERT_TRUE(tone.ok());
  ASSERT_TRUE(steady.value()->start());
  ASSERT_TRUE(tone.value()->start());
  EXPECT_EQ(backend->openings(), 1u) << "both streams share the one real device";

  backend->pull("", 4800);  // let the resampler settle
  auto const out = backend->pull("", 48000);
  // 48000 frames of two channels give 96000 samples.
  ASSERT_EQ(out.size(), 96000u);
  double sum = 0;
  float peak = 0;
  for (std::size_t i = 0; i < out.size(); i += 2) {
    sum += out[i];
    peak = std::max(peak, out[i]);
    EXPECT_FLOAT_EQ(out[i], out[i + 1]) << "mono reaches both channels";
  }
  // The tone averages out to zero over whole cycles, leaving the steady 0.25. The peak is the sum
  // of both, 0.25 + 0.5 = 0.75, with some room for the resampler's ripple.
  EXPECT_NEAR(sum / 48000, 0.25, 0.01);
  EXPECT_NEAR(peak, 0.75, 0.02);
  // One second of a 1 kHz tone crosses its middle about 2000 times.
  EXPECT_NEAR(zeroCrossings(out, 2, 0, 0.25f), 2000, 10);
}

// Two sounds at -3 dBFS at once (a message and a notification arriving
// together) sum past full scale: the device plays them turned down, not
// with their peaks clipped flat.
TEST(Hub, StreamsSummedPastFullScaleAreLimitedNotClipped) {
  auto backend = twoOutputs();
  Hub hub(backend);
  // Makes a sine callback with its own position counter, held by reference. Both counters start at
  // 0 and advance together, so the two sounds are in phase and add up to 2 * 0.708 = 1.416.
  auto sound = [](std::size_t& at) {
    return [&at](float* out, std::size_t frames) {
      for (std::size_t f = 0; f < frames; ++f, ++at)
        out[2 * f] = out[2 * f + 1] = static_cast<float>(0.708 * std::sin(2 * std::numbers::pi * 500.0 * at / 48000));
    };
  };
  std::size_t a = 0;
  std::size_t b = 0;
  auto first = hub.openOutput(std::nullopt, {48000, 2}, sound(a));
  auto second = hub.openOutput(std::nullopt, {48000, 2}, sound(b));
  ASSERT_TRUE(first.ok() && second.ok());
  ASSERT_TRUE(first.value()->start() && second.value()->start());
  // Drops the first 0.1 s, in which the limiter is still finding its gain.
  backend->pull("", 4800);
  // A cycle is 48000 / 500 = 96 frames, so this is 250 cycles.
  auto const out = backend->pull("", 24000);  // whole cycles of 500 Hz
  EXPECT_EQ(testing::fullScaleSamples(out), 0u);
  EXPECT_NEAR(testing::toneAmplitude(out, 2, 0, 500), PeakLimiter::kCeiling, 0.01);
  // Flattened peaks would show up as a strong third harmonic.
  EXPECT_LT(testing::thirdHarmonicDb(out, 2, 0, 500), -60.0);
}

TEST(Hub, OneRealDevicePerNameClosedWithItsLastStream) {
  auto backend = twoOutputs();
  Hub hub(backend);
  auto silent = [](float*, std::size_t) {};
  auto a = hub.openOutput(DeviceId{"Speakers"}, {48000, 2}, silent);
  auto b = hub.openOutput(DeviceId{"Speakers"}, {44100, 2}, silent);
  auto c = hub.openOutput(std::nullopt, {48000, 2}, silent);
  ASSERT_TRUE(a.ok() && b.ok() && c.ok());
  // The two Speakers streams share a device despite their different rates; the unnamed stream has
  // the other.
  EXPECT_EQ(backend->openings(), 2u);
  EXPECT_EQ(hub.openDeviceCount(), 2u);
  // Destroying a stream is what gives up its share of the device. Speakers stays open here because
  // b still uses it.
  a.value().reset();
  EXPECT_TRUE(backend->isOpen(Kind::playback, "Speakers"));
  b.value().reset();
  EXPECT_FALSE(backend->isOpen(Kind::playback, "Speakers"));
  EXPECT_EQ(hub.openDeviceCount(), 1u);
}

TEST(Hub, StopReturnsOnlyAfterASlowCallbackFinished) {
  auto backend = twoOutputs();
  Hub hub(backend);
  std::atomic<bool> inside{false};
  std::atomic<int> calls{0};
  auto stream = hub.openOutput(std::nullopt, {48000, 2}, [&](float*, std::size_t) {
    inside = true;
    ++calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    inside = false;
  });
  ASSERT_TRUE(stream.ok());
  stream.value()->start();
  // Stands in for the sound card's thread, so that stop() is called from a different thread than
  // the one inside the callback.
  std::thread device([&] { backend->pull("", 256); });
  while (!inside) std::this_thread::yield();
  // Called while the callback sleeps, so it has to wait. Returning early would let a caller free
  // data that the callback still uses.
  stream.value()->stop();
  EXPECT_FALSE(inside.load()) << "stop() returned while the callback still ran";
  device.join();
  // Taken after the join, when the first pull is over and can add no more calls.
  int const before = calls;
  backend->pull("", 1024);
  EXPECT_EQ(calls.load(), before) << "a stopped stream is not called again";
  EXPECT_FALSE(stream.value()->started());
}

TEST(Hub, LostDeviceReportsNotStartedAndANewStreamGetsAFreshDevice) {
  auto backend = twoOutputs();
  Hub hub(backend);
  auto first = hub.openOutput(DeviceId{"Speakers"}, {48000, 2}, [](float*, std::size_t) {});
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(first.value()->start());
  EXPECT_FALSE(first.value()->lost());
  backend->lose(Kind::playback, "Speakers");
  EXPECT_FALSE(first.value()->started());
  EXPECT_TRUE(first.value()->lost());
  // The same name opens again because the device was lost, not unplugged. It must not reuse the
  // lost one, hence two openings in the end.
  auto second = hub.openOutput(DeviceId{"Speakers"}, {48000, 2}, [](float*, std::size_t) {});
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(second.value()->start());
  EXPECT_FALSE(second.value()->lost());
  EXPECT_EQ(backend->openings(), 2u);
}

TEST(Hub, AnUnpluggedDeviceIsGoneUntilItIsPluggedInAgain) {
  auto backend = twoOutputs();
  Hub hub(backend);
  // The default output, opened without a name, and the microphone.
  auto output = hub.openOutput(std::nullopt, {48000, 2}, [](float*, std::size_t) {});
  auto input = hub.openCapture(std::nullopt, {48000, 1}, [](float const*, std::size_t) {});
  ASSERT_TRUE(output.ok() && input.ok());
  ASSERT_TRUE(output.value()->start() && input.value()->start());

  // Headset is the default output, so the stream opened without a name is the one that loses its
  // device.
  backend->unplug(Kind::playback, "Headset");
  backend->unplug(Kind::capture, "Microphone");
  EXPECT_TRUE(output.value()->lost());
  EXPECT_TRUE(input.value()->lost());
  EXPECT_FALSE(input.value()->started());
  EXPECT_EQ(defaultFirst(*hub.devices(Kind::playback)), std::vector<std::string>{"Speakers"});
  // A list without entries, as opposed to no list at all: the backend still answers, there is just
  // no microphone.
  EXPECT_TRUE(hub.devices(Kind::capture)->empty());
  EXPECT_FALSE(hub.openCapture(std::nullopt, {48000, 1}, [](float const*, std::size_t) {}).ok());
  EXPECT_FALSE(hub.openOutput(DeviceId{"Headset"}, {48000, 2}, [](float*, std::size_t) {}).ok());

  backend->plugIn(Kind::capture, "Microphone");
  // Plugging in does not revive the old stream; a new one has to be opened.
  auto again = hub.openCapture(std::nullopt, {48000, 1}, [](float const*, std::size_t) {});
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again.value()->start());
  EXPECT_FALSE(again.value()->lost());
  EXPECT_TRUE(input.value()->lost()) << "the old stream stays with the device it lost";
}

TEST(Hub, CaptureStreamsReceiveFramesInTheirOwnFormat) {
  auto backend = twoOutputs();
  Hub hub(backend);
  std::size_t native = 0;
  std::size_t converted = 0;
  float lastConverted = 0;
  auto a = hub.openCapture(std::nullopt, {48000, 2}, [&](float const*, std::size_t frames) { native += frames; });
  auto b = hub.openCapture(DeviceId{"Microphone"}, {16000, 1}, [&](float const* in, std::size_t frames) {
    converted += frames;
    // Mono, so the last frame is also the last sample.
    lastConverted = in[frames - 1];
  });
  ASSERT_TRUE(a.ok() && b.ok());
  a.value()->start();
  b.value()->start();
  // Both end up at the same microphone, but the hub goes by the name asked for, so the samples
  // have to be pushed once under either key.
  EXPECT_EQ(backend->openings(), 2u) << "\"\" and the default's name are separate keys";
  backend->push("", std::vector<float>(48000 * 2, 0.5f));
  backend->push("Microphone", std::vector<float>(48000 * 2, 0.5f));
  EXPECT_EQ(native, 48000u);
  // The resampler keeps a few tens of milliseconds back until more arrives.
  EXPECT_LE(converted, 16000u);
  // 48000 frames at a third of the rate make 16000; the lower bound allows 1000 of them, 62.5 ms,
  // to be still held back.
  EXPECT_GE(converted, 15000u);
  EXPECT_NEAR(lastConverted, 0.5f, 0.01f);
}

TEST(Hub, OpenErrors) {
  auto backend = twoOutputs();
  Hub hub(backend);
  auto silent = [](float*, std::size_t) {};
  // Differs from "Speakers" only in its first letter: names are matched with regard to case.
  auto missing = hub.openOutput(DeviceId{"speakers"}, {48000, 2}, silent);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, "device");
  // Zero channels is refused as a format, with a code of its own, though the default device
  // exists.
  auto badFormat = hub.openOutput(std::nullopt, {48000, 0}, silent);
  ASSERT_FALSE(badFormat.ok());
  EXPECT_EQ(badFormat.error().code, "format");
  EXPECT_EQ(hub.openDeviceCount(), 0u) << "a refused stream leaves no device open";
  backend->setAvailable(false);
  // No value means that the devices could not be listed.
  EXPECT_FALSE(hub.devices(Kind::playback).has_value());
  EXPECT_FALSE(hub.openOutput(std::nullopt, {48000, 2}, silent).ok());
}

TEST(Hub, ListsPutTheDefaultFirst) {
  Hub hub(twoOutputs());
  auto devices = hub.devices(Kind::playback);
  ASSERT_TRUE(devices.has_value());
  // Headset is the default yet comes second here; moving it to the front is the job of
  // defaultFirst.
  EXPECT_EQ(devices->at(0).name, "Speakers") << "the backend's order is kept in the raw listing";
  EXPECT_EQ(defaultFirst(*devices), (std::vector<std::string>{"Headset", "Speakers"}));
}

}  // namespace
}  // namespace talvoro::audio
