/*
 * Runs audio through SpeedStretch and judges the output by its length and its zero crossings, then
 * checks that at speed 1 the samples come out exactly as they went in.
 */
#include "audio/speed_stretch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/stream_decoder.h"
#include "tests/audio/audio_fixtures.h"

namespace talvoro::audio {
namespace {

// Decodes the 2-second 1 kHz fixture and stretches it through the session's path.
std::vector<float> stretched(float speed) {
  auto decoder = makeStreamDecoder(testing::fixture("tone_1k.wav"));
  std::string error;
  EXPECT_TRUE(decoder->open(testing::fixture("tone_1k.wav"), error)) << error;
  SpeedStretch stretch(44100, 2, speed);
  std::vector<float> block(4096 * 2);
  std::vector<float> out;
  while (std::size_t got = decoder->read(block.data(), 4096)) stretch.process(block.data(), got, out);
  // finish is handed out as well, so the length may only be judged after it has run.
  stretch.finish(out);
  return out;
}

TEST(SpeedStretch, ChangesLengthButKeepsThePitch) {
  struct Case {
    float speed;
    double seconds;
  };
  for (Case c : {Case{2.0f, 1.0}, Case{0.5f, 4.0}, Case{1.0f, 2.0}, Case{1.25f, 1.6}}) {
    auto const out = stretched(c.speed);
    // out holds interleaved stereo samples: at speed 2 about 88200 floats, and 88200 / 2 / 44100
    // is 1 second.
    double const seconds = static_cast<double>(out.size()) / 2 / 44100;
    EXPECT_NEAR(seconds, c.seconds, 0.05) << c.speed;
    int crossings = 0;
    // Steps by one frame of two samples, so the first channel is compared with itself and never
    // with the second.
    for (std::size_t i = 2; i < out.size(); i += 2) {
      if ((out[i - 2] >= 0) != (out[i] >= 0)) ++crossings;
    }
    // A 1 kHz tone crosses zero 2000 times a second, whatever the speed.
    EXPECT_NEAR(crossings / seconds, 2000.0, 40.0) << c.speed;
  }
}

TEST(SpeedStretch, AtOneSamplesPassUntouched) {
  SpeedStretch stretch(48000, 1, 1.0f);
  std::vector<float> const in{0.1f, -0.2f, 0.3f};
  std::vector<float> out;
  stretch.process(in.data(), 3, out);
  stretch.finish(out);
  EXPECT_EQ(out, in);
}

}  // namespace
}  // namespace talvoro::audio
