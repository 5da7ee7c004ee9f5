// The live-room library's process-wide start and shut-down, and the count of
// rooms still closing that the shut-down waits for.
#pragma once

#include <chrono>
#include <functional>

namespace talvoro::hangout {

class RtcRoom {
 public:
  // The shut-down's sense of time; tests put their own in.
  struct Timing {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> sleep;
  };

  // How long the shut-down waits for rooms still closing, and how often it looks.
  static constexpr std::chrono::milliseconds kClosingWait{2000};
  static constexpr std::chrono::milliseconds kClosingLook{50};

  // Marks the library as started; the first join does this.
  static void startSdk();
  // Does nothing unless the library was started (that flag is cleared
  // atomically). While rooms are still closing it waits for them, up to
  // kClosingWait; if one still is, it logs a warning and leaves the library
  // running, otherwise it shuts the library down.
  static void shutdownSdk();
  static void shutdownSdk(Timing const& timing);
  static bool sdkStarted();

  // A room's closing began, or ended; counted for the whole process.
  static void closingBegan();
  static void closingEnded();
  static int roomsClosing();
};

}  // namespace talvoro::hangout
