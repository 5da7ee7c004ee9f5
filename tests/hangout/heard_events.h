// Records every callback a media room gives its owner as one line each, in
// the order they ran, for tests to compare.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "hangout/rtc_room.h"

namespace talvoro::hangout {

// Turns a room's callbacks into plain text lines, so a test can compare a whole run of events with
// a list of strings. events() hands out the callbacks, each appends to the shared lines, and has()
// looks for one exact line. Reasons for a room's end go through the switch below.
inline char const* endName(RoomEnd why) {
  switch (why) {
    case RoomEnd::Kicked: return "Kicked";
    case RoomEnd::JoinedElsewhere: return "JoinedElsewhere";
    case RoomEnd::HangoutEnded: return "HangoutEnded";
    case RoomEnd::ConnectionLost: return "ConnectionLost";
  }
  return "?";
}

struct HeardEvents {
  std::vector<std::string> lines;
  std::vector<RtcPerson> people;  // every personJoined, in order

  // The callbacks hold a pointer to this object, so it must outlive them and stay where it is.
  // Nothing is locked: callbacks and reads must not overlap across threads.
  RtcEvents events() {
    RtcEvents e;
    e.roomConnected = [this](bool ok) { lines.push_back(ok ? "connected" : "not connected"); };
    e.personJoined = [this](RtcPerson const& p, bool there) {
      people.push_back(p);
      // Flags follow in fixed order, for example "joined u-1 publishing muted there".
      lines.push_back("joined " + p.identity + (p.publishing ? " publishing" : "") + (p.muted ? " muted" : "") +
                      (there ? " there" : ""));
    };
    e.personLeft = [this](std::string const& id) { lines.push_back("left " + id); };
    e.personMetadata = [this](std::string const& id, std::string const& m) { lines.push_back("metadata " + id + " " + m); };
    e.personMuted = [this](std::string const& id, bool muted) { lines.push_back((muted ? "muted " : "unmuted ") + id); };
    e.activeSpeakers = [this](std::vector<std::string> const& ids) {
      // With nobody speaking the line is just "speakers".
      std::string line = "speakers";
      for (auto const& id : ids) line += " " + id;
      lines.push_back(line);
    };
    e.voiceReady = [this](std::string const& id) { lines.push_back("voice " + id); };
    e.voiceGone = [this](std::string const& id) { lines.push_back("voice gone " + id); };
    e.roomReconnecting = [this](bool on) { lines.push_back(on ? "reconnecting" : "reconnected"); };
    e.roomEnded = [this](RoomEnd why) { lines.push_back(std::string("ended ") + endName(why)); };
    return e;
  }
  bool has(std::string const& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

}  // namespace talvoro::hangout
