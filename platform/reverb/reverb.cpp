// The classic Freeverb structure with its tunings scaled from 44.1 kHz.
#include "platform/reverb/reverb.h"

#include <algorithm>
#include <cmath>

namespace talvoro::reverb {

namespace {

// Turns interleaved stereo into a wet and dry mix, in place. The setters store parameters, and
// update() turns them into the gains and coefficients that process() reads. For each frame, one
// mono input feeds eight parallel combs per channel, their sum runs through four all-passes in
// series, and the two results are cross-mixed with the dry input. Delay lines and filter stores
// carry the tail from one process() call to the next until clear().
constexpr float kFixedGain = 0.015f;
constexpr float kScaleWet = 3.0f;
constexpr float kScaleDry = 2.0f;
constexpr float kScaleDamp = 0.4f;
constexpr float kAllpassFeedback = 0.5f;
constexpr std::uint32_t kStereoSpread = 23;
constexpr std::array<std::uint32_t, 8> kCombTuning{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<std::uint32_t, 4> kAllpassTuning{556, 441, 341, 225};

std::uint32_t scaled(std::uint32_t length, std::uint32_t rate) {
  // Rounds down: 1116 at 48000 Hz gives 1214. The minimum of 1 matters at very low rates, since
  // process() reads line[pos] before it wraps and an empty line would be read out of bounds.
  auto const n = static_cast<std::uint64_t>(length) * rate / 44100;
  return static_cast<std::uint32_t>(std::max<std::uint64_t>(1, n));
}

}  // namespace

float feedbackForRoomSize(float size) {
  // The negated test also turns NaN into 0.
  if (!(size > 0.0f)) size = 0.0f;
  size = std::min(size, 2.0f);
  if (size <= 1.0f) return 0.7f + 0.28f * size;
  return 0.98f + 0.01f * (size - 1.0f);
}

std::unique_ptr<Reverb> Reverb::make(std::uint32_t sampleRate) {
  if (sampleRate == 0 || sampleRate > 384000) return nullptr;
  std::unique_ptr<Reverb> r(new Reverb);
  for (std::size_t i = 0; i < 8; ++i) {
    r->combs[i].line.assign(scaled(kCombTuning[i], sampleRate), 0.0f);
    // Both channels get the same input, so only the longer right-hand lines make their outputs
    // differ.
    r->combs[8 + i].line.assign(scaled(kCombTuning[i] + kStereoSpread, sampleRate), 0.0f);
  }
  for (std::size_t i = 0; i < 4; ++i) {
    r->allpasses[i].line.assign(scaled(kAllpassTuning[i], sampleRate), 0.0f);
    r->allpasses[4 + i].line.assign(scaled(kAllpassTuning[i] + kStereoSpread, sampleRate), 0.0f);
  }
  // The damping and wet coefficients start at zero; with damp2 at 0 the combs would feed nothing
  // back.
  r->update();
  return r;
}

void Reverb::setRoomSize(float size) {
  roomSize = size;
  update();
}
void Reverb::setDamping(float d) {
  damp = std::clamp(d, 0.0f, 1.0f);
  update();
}
void Reverb::setWidth(float w) {
  width = std::clamp(w, 0.0f, 1.0f);
  update();
}
void Reverb::setWet(float w) {
  wet = std::clamp(w, 0.0f, 1.0f);
  update();
}
void Reverb::setDry(float d) {
  // No update() here: process() reads dry directly.
  dry = std::clamp(d, 0.0f, 1.0f);
}

void Reverb::update() {
  roomFeedback = feedbackForRoomSize(roomSize);
  // The combs' energy gain on noise is 1 / (1 - feedback^2): scale their
  // input so that a larger room rings longer, not louder.
  inputGain = kFixedGain * std::sqrt((1.0f - roomFeedback * roomFeedback) / (1.0f - 0.7f * 0.7f));
  float const scaledWet = wet * kScaleWet;
  // The two gains add up to scaledWet: wet 0.5 and width 0.5 give 1.125 and 0.375. Width 0 makes
  // them equal, so the wet part is mono.
  wet1 = scaledWet * (width / 2.0f + 0.5f);
  wet2 = scaledWet * ((1.0f - width) / 2.0f);
  damp1 = damp * kScaleDamp;
  damp2 = 1.0f - damp1;
}

void Reverb::clear() {
  for (auto& c : combs) {
    std::fill(c.line.begin(), c.line.end(), 0.0f);
    // A leftover store would leak back into the emptied line.
    c.store = 0;
  }
  for (auto& a : allpasses) std::fill(a.line.begin(), a.line.end(), 0.0f);
}

void Reverb::process(float* io, std::uint32_t frames) {
  float const dryGain = dry * kScaleDry;
  for (std::uint32_t f = 0; f < frames; ++f) {
    // Both inputs are copied first because the output overwrites them.
    float const inL = io[2 * f];
    float const inR = io[2 * f + 1];
    float const input = (inL + inR) * 0.5f * inputGain;
    float outs[2] = {0.0f, 0.0f};
    for (int ch = 0; ch < 2; ++ch) {
      float sum = 0.0f;
      for (std::size_t i = 0; i < 8; ++i) {
        Comb& c = combs[ch * 8 + i];
        float const y = c.line[c.pos];
        c.store = y * damp2 + c.store * damp1;
        c.line[c.pos] = input + c.store * roomFeedback;
        if (++c.pos == c.line.size()) c.pos = 0;
        sum += y;
      }
      for (std::size_t i = 0; i < 4; ++i) {
        Allpass& a = allpasses[ch * 4 + i];
        float const buffered = a.line[a.pos];
        float const y = -sum + buffered;
        a.line[a.pos] = sum + buffered * kAllpassFeedback;
        if (++a.pos == a.line.size()) a.pos = 0;
        // Each all-pass feeds the next.
        sum = y;
      }
      outs[ch] = sum;
    }
    io[2 * f] = outs[0] * wet1 + outs[1] * wet2 + inL * dryGain;
    io[2 * f + 1] = outs[1] * wet1 + outs[0] * wet2 + inR * dryGain;
  }
}

}  // namespace talvoro::reverb
