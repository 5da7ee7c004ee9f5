// A Freeverb-style stereo reverb: eight damped comb filters and four
// all-pass filters per channel over interleaved stereo floats, fed the mean
// of the two input channels.
//
// - Room size is accepted from 0 to 2 (larger values are cut); the comb
//   feedback stays below 1 at every accepted size, so the reverb never grows
//   without bound. Sizes 0 to 1 keep the classic feedback of 0.7 to 0.98;
//   sizes above 1 approach 0.99. The comb input is scaled with the feedback
//   so that the reverb's level on noise does not grow with the room.
// - process() allocates nothing and takes no lock; the setters are plain
//   stores for the thread that calls process().
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace talvoro::reverb {

class Reverb {
 public:
  // Null for a rate the delay lines cannot be scaled to (0 or above 384 kHz).
  static std::unique_ptr<Reverb> make(std::uint32_t sampleRate);

  void setRoomSize(float size);  // 0..2
  void setDamping(float damping);  // 0..1
  void setWidth(float width);  // 0..1
  void setWet(float wet);  // 0..1
  void setDry(float dry);  // 0..1
  float feedback() const { return roomFeedback; }
  void clear();

  // In place, `frames` interleaved stereo frames.
  void process(float* interleaved, std::uint32_t frames);

 private:
  struct Comb {
    std::vector<float> line;
    std::uint32_t pos = 0;
    float store = 0;
  };
  struct Allpass {
    std::vector<float> line;
    std::uint32_t pos = 0;
  };
  Reverb() = default;
  void update();

  std::array<Comb, 16> combs;       // 8 left, 8 right
  std::array<Allpass, 8> allpasses; // 4 left, 4 right
  float roomSize = 0.5f;
  float roomFeedback = 0.84f;
  float damp = 0.25f;
  float width = 1.0f;
  float wet = 0.0f;
  float dry = 1.0f;
  float wet1 = 0, wet2 = 0, damp1 = 0, damp2 = 0;
  float inputGain = 0.015f;
};

// The comb feedback for a room size (cut to 0..2).
float feedbackForRoomSize(float size);

}  // namespace talvoro::reverb
