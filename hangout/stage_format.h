// Remote audio on its way to a stage voice: 16-bit frames of any rate and
// channel count become 48 kHz float blocks of one or two channels, joined
// without gaps across frames; and the once-per-reader note of whether a
// two-channel sender really sends stereo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talvoro::liveroom {
struct AudioFrame;
}

namespace talvoro::hangout {

class ToStageFormat {
 public:
  explicit ToStageFormat(std::string identity = {}) : identity(std::move(identity)) {}

  // Converts one frame; the block is then `block()` with `frames()` frames of
  // `channels()` channels (no frames for an empty frame or one whose rate is
  // not positive, which is dropped with one warning per converter).
  void convert(liveroom::AudioFrame const& frame);
  float const* block() const { return resampled ? output.data() : input.data(); }
  std::size_t frames() const { return produced; }
  std::uint32_t channels() const { return outChannels; }

 private:
  std::string identity;
  std::vector<float> input;
  std::vector<float> output;
  bool resampled = false;
  std::uint32_t outChannels = 0;
  std::size_t produced = 0;
  double position = 0;
  float last[2] = {0, 0};
  bool warnedRate = false;
};

// Whether a two-channel feed carries stereo: "stereo" at the first frame
// whose sides differ, or "mono, as far as 10 s of sound show" after 480000
// loud frames with equal sides; silence never decides. Answers once.
class ChannelReport {
 public:
  std::optional<std::string> examine(float const* block, std::size_t frames);

 private:
  std::uint64_t loudEqual = 0;
  bool done = false;
};

}  // namespace talvoro::hangout
