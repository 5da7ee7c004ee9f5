// The live-room library's process-wide start and shut-down.
#pragma once

namespace talvoro::hangout {

class RtcRoom {
 public:
  // Marks the library as started; the first join does this.
  static void startSdk();
  // Does nothing unless the library was started; clears that flag atomically.
  static void shutdownSdk();
  static bool sdkStarted();
};

}  // namespace talvoro::hangout
