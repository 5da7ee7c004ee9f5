// What the main window does with each realtime event: the sound, the change
// to the unread notifications, the summary refresh, the spoken or desktop
// notice, and the hangout-count timer. Plain functions over the event's JSON.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "realtime/event_fields.h"
#include "sdk/models/GameCatalogEntry.h"

namespace talvoro::app {

enum class SoundCue { none, newMessage, newNotification, newPondle };

struct Reaction {
  SoundCue sound = SoundCue::none;
  std::optional<std::int64_t> notificationDelta;  // added to the unread notifications
  bool scheduleCounts = false;
  bool announceNewNotification = false;  // "New notification", then reload the notifications view
  bool noticeMessage = false;
  bool noticeTurn = false;
  bool restartHangoutCounts = false;  // the 31 s one-shot, restarted when running
};

// The reaction to an event of `type` carrying `data`; an unknown type gives
// the empty reaction. Never throws, whatever the data holds.
Reaction reactTo(std::string const& type, nlohmann::json const& data);

// An integer member, read the one way every event's integers are read.
using realtime::intMember;
// A string member; absent or not a string reads as empty.
std::string stringMember(nlohmann::json const& data, char const* name);

// Where a notice about something that arrived goes.
enum class NoticeRoute { speak, desktop, drop };
NoticeRoute routeNotice(bool windowActive, bool desktopNotificationsOn);

// "It's your turn in <name>." with "a game" when no name is known.
std::string turnText(std::string const& gameName);
// Stores every game's "name" under its "key" from a game-list answer ("data"
// when the answer is an object holding one, else the answer itself).
void mergeGameNames(std::map<std::string, std::string>& names,
                    std::vector<sdk::models::GameCatalogEntry> const& games);

}  // namespace talvoro::app
