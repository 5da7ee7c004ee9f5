// The once-per-voice note of whether a two-channel sender really sends
// stereo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talvoro::hangout {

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
