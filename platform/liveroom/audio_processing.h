// The room layer's audio processing module: echo cancelling and the other
// voice filters over 10 ms frames of 16-bit audio. Every call answers with a
// Result; a failure is an error ("audio processing") whose message says
// what failed.
#pragma once

#include <memory>

#include "base/result.h"
#include "platform/liveroom/liveroom.h"

namespace talvoro::liveroom {

struct AudioProcessingOptions {
  bool echoCancellation = false;
  bool gainControl = false;
  bool highPassFilter = false;
  bool noiseSuppression = false;
};

class AudioProcessingModule {
 public:
  // The module of the audio processing library, with those filters on.
  static Result<std::unique_ptr<AudioProcessingModule>> make(AudioProcessingOptions options);
  // For doubles in tests: no processing of its own.
  AudioProcessingModule();
  virtual ~AudioProcessingModule();
  AudioProcessingModule(AudioProcessingModule const&) = delete;
  AudioProcessingModule& operator=(AudioProcessingModule const&) = delete;

  // The near end: the frame's samples are rewritten with the processed sound.
  virtual Result<Unit> processStream(AudioFrame& frame);
  // The far end, what the speakers play.
  virtual Result<Unit> processReverseStream(AudioFrame& frame);
  virtual Result<Unit> setStreamDelayMs(int delayMs);

  // For tests: the n-th module call from now (1: the next), by any module,
  // fails; 0 turns it off.
  static void failOnCall(int n);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace talvoro::liveroom
