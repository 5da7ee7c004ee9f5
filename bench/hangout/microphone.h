// A microphone the benches publish on a room and capture frames into.
#pragma once

#include <memory>
#include <optional>

#include "platform/liveroom/liveroom.h"

namespace talvoro::bench {

struct Microphone {
  std::shared_ptr<liveroom::AudioSource> source;
  std::shared_ptr<liveroom::LocalAudioTrack> track;
};

// 48 kHz stereo at 128 kbit/s, published on `room`; none when it was not.
inline std::optional<Microphone> publishMicrophone(liveroom::Room& room) {
  Microphone mic;
  mic.source = std::make_shared<liveroom::AudioSource>(48000, 2, 0);
  mic.track = liveroom::LocalAudioTrack::createLocalAudioTrack("microphone", mic.source);
  if (!room.localParticipant().lock()->publishTrack(mic.track, {128000, false, false, liveroom::TrackSource::microphone}).ok())
    return std::nullopt;
  return mic;
}

}  // namespace talvoro::bench
