// The in-process room host for tests: rooms connected to one
// "loopback://<name>" address hear each other, and a test plays the host and
// the other participants through these controls. The token is the identity.
#pragma once

#include <string>
#include <vector>

#include "platform/liveroom/liveroom.h"

namespace talvoro::liveroom {

class Loopback {
 public:
  enum class Policy { accept, refuse, hold };
  enum class Op { publish, unpublish, mute, captureFrame };

  // How connects to the address are answered; a held connect waits until
  // the policy changes. Addresses accept until told otherwise.
  static void setPolicy(std::string const& address, Policy policy);

  // A participant the host makes up, before or after rooms connect. The
  // calls below about a participant the space does not hold do nothing
  // (publishMic returns an empty sid).
  static void addParticipant(std::string const& address, std::string const& identity, std::string const& name = {},
                             std::string const& metadata = {});
  // Publishes its microphone; returns the track's sid.
  static std::string publishMic(std::string const& address, std::string const& identity, bool muted = false);
  static void mute(std::string const& address, std::string const& identity, bool muted);
  static void setMetadata(std::string const& address, std::string const& identity, std::string const& metadata);
  static void unpublish(std::string const& address, std::string const& identity);
  static void remove(std::string const& address, std::string const& identity);
  static void pushAudio(std::string const& address, std::string const& identity, AudioFrame const& frame);
  // The microphone's audio ends: reads of its streams return false.
  static void endTrack(std::string const& address, std::string const& identity);
  static void setActiveSpeakers(std::string const& address, std::vector<std::string> const& identities);

  // The host ends the connection of every room on the address, or only of
  // the one with that identity, with the reason.
  static void serverDisconnect(std::string const& address, int reason, std::string const& identity = {});
  static void reconnecting(std::string const& address);
  static void reconnected(std::string const& address);
  // A message of the layer, through the log callback.
  static void log(int level, std::string const& message);
  // The next call of that kind, by any room, is refused.
  static void failNext(Op op);

  struct Published {
    TrackPublication::Info info;
    TrackPublishOptions options;
    std::vector<bool> mutes;  // every mute change, in order
    bool live = true;         // false once unpublished
  };
  // What a connected room with that identity published.
  static std::vector<Published> published(std::string const& address, std::string const& identity);
  // Every frame it captured, muted or not.
  static std::vector<AudioFrame> captured(std::string const& address, std::string const& identity);

  static int starts();     // initialize calls
  static int shutdowns();  // shutdown calls
  static int liveRooms();  // rooms not yet destroyed
  // Waits until every delegate call caused so far has been made.
  static void drain();
  // Forgets every address, policy and pending failure.
  static void reset();
};

namespace detail {
void countStart();
void countShutdown();
}  // namespace detail

}  // namespace talvoro::liveroom
