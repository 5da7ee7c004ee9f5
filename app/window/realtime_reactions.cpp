/*
 * Turns a realtime event's type and data into a Reaction, a plain record of what to do. reactTo()
 * only decides; it touches no window, sound or counter itself. The other functions choose where a
 * notice goes and supply its words and the game names.
 */
#include "app/window/realtime_reactions.h"

#include <cmath>
#include <limits>

#include <spdlog/spdlog.h>

#include "realtime/event_types.h"

namespace talvoro::app {

std::string stringMember(nlohmann::json const& data, char const* name) {
  if (!data.is_object()) return {};
  auto const found = data.find(name);
  // get<std::string>() throws on any other type, so the type is checked first; a member holding 5
  // reads as empty.
  if (found == data.end() || !found->is_string()) return {};
  return found->get<std::string>();
}

Reaction reactTo(std::string const& type, nlohmann::json const& data) {
  Reaction reaction;
  if (type == realtime::events::notificationNew) {
    reaction.sound = SoundCue::newNotification;
    // Without a delta the event counts as one more unread; a read event below counts as one less.
    reaction.notificationDelta = intMember(data, "delta", 1);
    reaction.scheduleCounts = true;
    reaction.announceNewNotification = true;
  } else if (type == realtime::events::notificationRead) {
    reaction.notificationDelta = intMember(data, "delta", -1);
  } else if (type == realtime::events::messageNew) {
    // The fallback here is 0, so a message event without a positive delta makes no sound and asks
    // for no refresh.
    if (intMember(data, "delta", 0) >= 1) {
      reaction.sound = SoundCue::newMessage;
      reaction.scheduleCounts = true;
      reaction.noticeMessage = true;
    }
  } else if (type == realtime::events::messageRead || type == realtime::events::messageDelete ||
             type == realtime::events::conversationRemoved || type == realtime::events::conversationInvitations ||
             type == realtime::events::conversationUpdated) {
    reaction.scheduleCounts = true;
  } else if (type == realtime::events::gameTurn) {
    reaction.noticeTurn = true;
  } else if (type == realtime::events::hangoutNew || type == realtime::events::hangoutClosed) {
    reaction.restartHangoutCounts = true;
  } else if (type == realtime::events::pondleNewFollowing) {
    reaction.sound = SoundCue::newPondle;
  }
  return reaction;
}

NoticeRoute routeNotice(bool windowActive, bool desktopNotificationsOn) {
  // An active window speaks whatever the desktop setting says; the setting matters only when the
  // window is inactive.
  if (windowActive) return NoticeRoute::speak;
  return desktopNotificationsOn ? NoticeRoute::desktop : NoticeRoute::drop;
}

std::string turnText(std::string const& gameName) {
  return "It's your turn in " + (gameName.empty() ? std::string("a game") : gameName) + ".";
}

void mergeGameNames(std::map<std::string, std::string>& names,
                    std::vector<sdk::models::GameCatalogEntry> const& games) {
  // A key already known takes the newer name, and names that `games` lacks stay.
  for (auto const& game : games) names[game.key] = game.name;
}

}  // namespace talvoro::app
