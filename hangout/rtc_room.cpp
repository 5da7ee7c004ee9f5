#include "hangout/rtc_room.h"

#include <atomic>
#include <thread>

#include <spdlog/spdlog.h>

namespace talvoro::hangout {
namespace {

std::atomic<bool> started{false};
std::atomic<int> closing{0};

}  // namespace

void RtcRoom::startSdk() { started.store(true); }

void RtcRoom::shutdownSdk() {
  shutdownSdk({[] { return std::chrono::steady_clock::now(); },
               [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }});
}

void RtcRoom::shutdownSdk(Timing const& timing) {
  if (!started.exchange(false)) return;
  auto const begun = timing.now();
  while (closing.load() > 0 && timing.now() - begun < kClosingWait) timing.sleep(kClosingLook);
  if (closing.load() > 0) {
    spdlog::warn("hangout: a room is still closing, so the live room isn't shut down");
    return;
  }
  // Our live-room layer holds nothing process-wide beyond the started flag.
}

bool RtcRoom::sdkStarted() { return started.load(); }

void RtcRoom::closingBegan() { closing.fetch_add(1); }

void RtcRoom::closingEnded() { closing.fetch_sub(1); }

int RtcRoom::roomsClosing() { return closing.load(); }

}  // namespace talvoro::hangout
