// Removes from the microphone what the stage's speakers play: the stage's
// output, mixed to mono, is the far-end reference, and the room layer's
// audio processing module cancels it from every 10 ms microphone block.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/result.h"

namespace talvoro::liveroom {
class AudioProcessingModule;
}

namespace talvoro::hangout {

class EchoCanceller {
 public:
  using ModuleMaker = std::function<Result<std::unique_ptr<liveroom::AudioProcessingModule>>()>;
  static constexpr std::size_t kBlock = 480;

  EchoCanceller();
  // `maker` makes the module (tests pass a double), or says why it cannot.
  explicit EchoCanceller(ModuleMaker maker);
  ~EchoCanceller();
  EchoCanceller(EchoCanceller const&) = delete;
  EchoCanceller& operator=(EchoCanceller const&) = delete;

  // Makes the module when there is none; whether cancelling is available.
  bool prepare();
  bool available() const;

  // The stage's output tap: appends the block, mixed to mono, to the far end.
  static void tap(float const* samples, std::uint32_t frames, std::uint32_t channels, void* user);
  // Feeds the far end to the module and, when enabled, cancels the echo in
  // the block in place. On the microphone worker.
  void process(std::int16_t* block, std::size_t frames);

  // Far-end frames waiting (for tests and diagnostics).
  std::size_t farWaiting() const;

  std::atomic<bool> enabled{false};

  struct Impl;

 private:
  std::unique_ptr<Impl> impl;
};

}  // namespace talvoro::hangout
