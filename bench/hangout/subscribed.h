// A room delegate the benches wait on for the first track they hear.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/liveroom/liveroom.h"

namespace talvoro::bench {

struct Subscribed : liveroom::RoomDelegate {
  std::mutex lock;
  std::shared_ptr<liveroom::Track> track;
  void onTrackSubscribed(liveroom::TrackSubscribedEvent const& e) override {
    std::lock_guard guard(lock);
    track = e.track;
  }
  // The track, or null after 5 s without one.
  std::shared_ptr<liveroom::Track> wait() {
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard guard(lock);
        if (track) return track;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
  }
};

}  // namespace talvoro::bench
