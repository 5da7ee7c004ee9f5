// The microphone as 10 ms blocks: one capture stream of the device hub at
// 48 kHz mono, its samples passed through a one-second ring to a worker
// thread that hands out 480 16-bit samples at a time, whatever period the
// device uses, and a peak level of the last 100 ms for screens to show.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace talvoro::audio {
class Hub;
}

namespace talvoro::hangout {

class MicCapture {
 public:
  using Callback = std::function<void(std::int16_t* samples, std::size_t frames)>;
  static constexpr std::size_t kBlock = 480;

  // How the worker waits and tells time, and how it is started; tests put
  // their own in.
  struct Timing {
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
    std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds d) {
      std::this_thread::sleep_for(d);
    };
    std::function<std::thread(std::function<void()>)> spawn = [](std::function<void()> body) {
      return std::thread(std::move(body));
    };
  };

  explicit MicCapture(audio::Hub& hub);
  MicCapture(audio::Hub& hub, Timing timing);
  ~MicCapture();
  MicCapture(MicCapture const&) = delete;
  MicCapture& operator=(MicCapture const&) = delete;

  // Stops whatever runs, then captures from `device` ("" for the system
  // default); the error text for the user when it cannot.
  std::optional<std::string> start(std::string const& device, Callback callback);
  void stop();

  std::atomic<bool> running{false};
  std::atomic<float> level{0.0f};  // peak of the last window of at least 100 ms; 0 when stopped

  struct Impl;

 private:
  void work();

  audio::Hub& hub;
  Timing timing;
  std::unique_ptr<Impl> impl;
  Callback callback;
  std::thread worker;
};

}  // namespace talvoro::hangout
