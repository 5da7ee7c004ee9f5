// A bare room delegate that keeps the track each participant it hears gave
// it last, by identity.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/liveroom/liveroom.h"

namespace talvoro::liveroom::testing {

struct KeptTracks : RoomDelegate {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<Track>> tracks;
  void onTrackSubscribed(TrackSubscribedEvent const& e) override {
    std::lock_guard guard(lock);
    tracks[e.participant->identity()] = e.track;
  }
};

}  // namespace talvoro::liveroom::testing
