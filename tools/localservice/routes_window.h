// What the main window asks of the service: the unread counts summary, with
// counts a test or the demo sets, and the game list the turn notices name
// games from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/localservice/api_server.h"

namespace talvoro::localservice {

struct SummaryCounts {
  std::int64_t activeHangouts = 0;
  std::int64_t unreadNotifications = 0;
  std::int64_t unreadMessages = 0;
  std::int64_t pendingGroupInvitations = 0;
  std::int64_t pendingFollowRequests = 0;
};

class WindowRoutes {
 public:
  explicit WindowRoutes(bool people);
  // An answer for the window's routes, or none for every other request.
  std::optional<Reply> answer(RecordedRequest const& request,
                              std::vector<std::pair<std::string, std::string>> const& query) const;
  SummaryCounts summary;
};

}  // namespace talvoro::localservice
