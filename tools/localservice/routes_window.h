// What the main window asks of the service: the unread counts summary, with
// counts a test or the demo sets, and the game list the turn notices name
// games from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/localservice/wire.h"

namespace talvoro::localservice {

struct SummaryCounts {
  std::int64_t activeHangouts = 0;
  std::int64_t unreadNotifications = 0;
  std::int64_t unreadMessages = 0;
  std::int64_t pendingGroupInvitations = 0;
  std::int64_t pendingFollowRequests = 0;
};

// The counts a person trying the program starts with: a hangout under way,
// two unread notifications and a message.
SummaryCounts peopleSummary();

// GET /summary with these counts.
Reply summaryReply(SummaryCounts const& counts);
// GET /games: the games turn notices name, for a renderer only.
Reply gamesReply(RecordedRequest const& request);

}  // namespace talvoro::localservice
