#include "hangout/rtc_room.h"

#include <atomic>

namespace talvoro::hangout {
namespace {

std::atomic<bool> started{false};

}  // namespace

void RtcRoom::startSdk() { started.store(true); }

void RtcRoom::shutdownSdk() {
  // No room outlives its session yet, so nothing can still be closing here.
  started.exchange(false);
}

bool RtcRoom::sdkStarted() { return started.load(); }

}  // namespace talvoro::hangout
