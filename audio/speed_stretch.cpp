// Speed change through sonic, opened as a module with the first stretch.
#include "audio/speed_stretch.h"

#include "audio/stretch_module.h"
#include "base/module.h"

namespace talvoro::audio {
namespace {

StretchModule const* stretchModule() {
  static StretchModule const* const module =
      moduleTable<StretchModule>("libtalvoro_audio_stretch.so", TALVORO_STRETCH_MODULE, kStretchModuleEntry);
  return module;
}

// Only reached with a stream, which only the module makes.
StretchModule const& sonic() { return *stretchModule(); }

}  // namespace

SpeedStretch::SpeedStretch(int rate, int channelCount, float speed) : sampleRate(rate), channels(channelCount) {
  reset(speed);
}

SpeedStretch::~SpeedStretch() { close(); }

void SpeedStretch::close() {
  if (stream) sonic().sonicDestroyStream(stream);
  stream = nullptr;
}

void SpeedStretch::reset(float speed) {
  close();
  if (speed == 1.0f) return;
  // Without the module the samples pass at their own speed (the log says
  // the module is missing).
  auto const* module = stretchModule();
  if (module == nullptr) return;
  stream = module->sonicCreateStream(sampleRate, channels);
  if (stream) module->sonicSetSpeed(stream, speed);
}

void SpeedStretch::collect(std::vector<float>& out) {
  auto const width = static_cast<std::size_t>(channels);
  for (;;) {
    int const available = sonic().sonicSamplesAvailable(stream);
    if (available <= 0) break;
    std::size_t const kept = out.size();
    out.resize(kept + static_cast<std::size_t>(available) * width);
    int const got = sonic().sonicReadFloatFromStream(stream, out.data() + kept, available);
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
  sonic().sonicWriteFloatToStream(stream, const_cast<float*>(in), static_cast<int>(frames));
  collect(out);
}

void SpeedStretch::finish(std::vector<float>& out) {
  if (!stream) return;
  sonic().sonicFlushStream(stream);
  collect(out);
}

void SpeedStretch::drain(std::vector<float>& out) {
  if (stream) collect(out);
}

}  // namespace talvoro::audio
