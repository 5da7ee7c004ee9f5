// Speed change through sonic.
#include "audio/speed_stretch.h"

#include <sonic.h>

namespace talvoro::audio {

SpeedStretch::SpeedStretch(int rate, int channelCount, float speed) : sampleRate(rate), channels(channelCount) {
  reset(speed);
}

SpeedStretch::~SpeedStretch() { close(); }

void SpeedStretch::close() {
  if (stream) sonicDestroyStream(stream);
  stream = nullptr;
}

void SpeedStretch::reset(float speed) {
  close();
  if (speed == 1.0f) return;
  stream = sonicCreateStream(sampleRate, channels);
  if (stream) sonicSetSpeed(stream, speed);
}

void SpeedStretch::collect(std::vector<float>& out) {
  auto const width = static_cast<std::size_t>(channels);
  for (;;) {
    int const available = sonicSamplesAvailable(stream);
    if (available <= 0) break;
    std::size_t const kept = out.size();
    out.resize(kept + static_cast<std::size_t>(available) * width);
    int const got = sonicReadFloatFromStream(stream, out.data() + kept, available);
    out.resize(kept + static_cast<std::size_t>(got > 0 ? got : 0) * width);
    if (got <= 0) break;
  }
}

void SpeedStretch::process(float const* in, std::size_t frames, std::vector<float>& out) {
  if (!stream) {
    out.insert(out.end(), in, in + frames * static_cast<std::size_t>(channels));
    return;
  }
  // sonic takes a non-const pointer but only reads the input.
  sonicWriteFloatToStream(stream, const_cast<float*>(in), static_cast<int>(frames));
  collect(out);
}

void SpeedStretch::finish(std::vector<float>& out) {
  if (!stream) return;
  sonicFlushStream(stream);
  collect(out);
}

void SpeedStretch::drain(std::vector<float>& out) {
  if (stream) collect(out);
}

}  // namespace talvoro::audio
