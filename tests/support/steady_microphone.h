// A microphone that keeps delivering one constant sample value into the
// manual backend's capture device opened as the default, block after block,
// until it goes; the capture's level then reads that value.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/audio/manual_backend.h"

namespace talvoro::testing {

class SteadyMicrophone {
 public:
  SteadyMicrophone(audio::ManualBackend& backend, float value)
      : worker([this, &backend, value] {
          std::vector<float> const block(2 * 480, value);
          while (running.load()) {
            backend.push("", block);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~SteadyMicrophone() {
    running = false;
    worker.join();
  }
  SteadyMicrophone(SteadyMicrophone const&) = delete;
  SteadyMicrophone& operator=(SteadyMicrophone const&) = delete;

 private:
  std::atomic<bool> running{true};
  std::thread worker;
};

}  // namespace talvoro::testing
