// The audio processing library behind the module's table (see apm_module.h).
#include "platform/liveroom/apm_module.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

namespace {

using talvoro::liveroom::ApmModule;

// The table carries the processor as a plain pointer, so its users need no library header. The
// cast holds only for a pointer that came from the table's `make`.
webrtc::AudioProcessing* of(void* apm) { return static_cast<webrtc::AudioProcessing*>(apm); }

int enable(void* apm, ApmModule::Filter filter, bool on) {
  switch (filter) {
    case ApmModule::echoCancellation: return of(apm)->echo_cancellation()->Enable(on);
    case ApmModule::gainControl: return of(apm)->gain_control()->Enable(on);
    case ApmModule::highPassFilter: return of(apm)->high_pass_filter()->Enable(on);
    case ApmModule::noiseSuppression: return of(apm)->noise_suppression()->Enable(on);
  }
  // Reached only by a value outside the enum; the code is not 0, so the caller sees a failure.
  return webrtc::AudioProcessing::kBadParameterError;
}

int process(void* apm, float const* in, std::size_t frames, int rate, float* out) {
  // The library takes one pointer per channel, hence arrays of one for mono. Input and output
  // share a rate, so `out` needs room for `frames` floats.
  float const* src[] = {in};
  float* dest[] = {out};
  return of(apm)->ProcessStream(src, frames, rate, webrtc::AudioProcessing::kMono, rate,
                                webrtc::AudioProcessing::kMono, dest);
}

int analyzeReverse(void* apm, float const* in, std::size_t frames, int rate) {
  float const* src[] = {in};
  // The far end is only analysed, so there is no output buffer.
  return of(apm)->AnalyzeReverseStream(src, frames, rate, webrtc::AudioProcessing::kMono);
}

}  // namespace

// C linkage keeps the symbol's name equal to `kApmModuleEntry`, and default visibility keeps it
// exported for the lookup by name. The table is static, so the returned pointer stays good while
// the module is loaded.
extern "C" __attribute__((visibility("default"))) ApmModule const* talvoro_liveroom_apm_module() {
  static ApmModule const table{
      []() -> void* { return webrtc::AudioProcessing::Create(); },
      [](void* apm) { delete of(apm); },
      &enable,
      &process,
      &analyzeReverse,
      [](void* apm, int delayMs) { return of(apm)->set_stream_delay_ms(delayMs); }};
  return &table;
}
