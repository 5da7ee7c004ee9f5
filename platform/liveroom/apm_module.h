// The voice filters as a module: the audio processing library is opened
// with the first module a hangout makes, not at the program's start. Its one
// entry point hands out a table of plain calls; each returns the library's
// code (0 when it went well), and nothing throws across it.
#pragma once

#include <cstddef>

namespace talvoro::liveroom {

struct ApmModule {
  enum Filter { echoCancellation, gainControl, highPassFilter, noiseSuppression };

  // A new processor the caller frees with `destroy`; null when none was made.
  void* (*make)();
  void (*destroy)(void* apm);
  int (*enable)(void* apm, Filter filter, bool on);
  // `frames` mono samples at `rate` from `in` to `out`.
  int (*process)(void* apm, float const* in, std::size_t frames, int rate, float* out);
  int (*analyzeReverse)(void* apm, float const* in, std::size_t frames, int rate);
  int (*setStreamDelayMs)(void* apm, int delayMs);
};

inline constexpr char kApmModuleEntry[] = "talvoro_liveroom_apm_module";

}  // namespace talvoro::liveroom

extern "C" talvoro::liveroom::ApmModule const* talvoro_liveroom_apm_module();
