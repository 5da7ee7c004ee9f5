// The room layer's audio processing module: echo cancelling and the other
// voice filters over 10 ms frames of 16-bit audio. Every failure throws a
// standard exception with a text.
#pragma once

#include <memory>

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
  explicit AudioProcessingModule(AudioProcessingOptions options);
  // For doubles in tests: no processing of its own.
  AudioProcessingModule();
  virtual ~AudioProcessingModule();
  AudioProcessingModule(AudioProcessingModule const&) = delete;
  AudioProcessingModule& operator=(AudioProcessingModule const&) = delete;

  // The near end: the frame's samples are rewritten with the processed sound.
  virtual void processStream(AudioFrame& frame);
  // The far end, what the speakers play.
  virtual void processReverseStream(AudioFrame& frame);
  virtual void setStreamDelayMs(int delayMs);

  // For tests: the n-th module call from now (1: the next), by any module,
  // throws; 0 turns it off.
  static void throwOnCall(int n);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace talvoro::liveroom
