/*
 * Builds two replies: the counts summary from the numbers it is handed, and a fixed list of two
 * games; it keeps no state.
 */
#include "tools/localservice/routes_window.h"

#include <nlohmann/json.hpp>

namespace talvoro::localservice {

using nlohmann::json;

// The two pending counts are left out and so stay zero.
SummaryCounts peopleSummary() { return {.activeHangouts = 1, .unreadNotifications = 2, .unreadMessages = 1}; }

Reply summaryReply(SummaryCounts const& counts) {
  return okReply({{"active_hangouts", counts.activeHangouts},
                  {"role", "user"},
                  {"unread_messages", counts.unreadMessages},
                  {"unread_notifications", counts.unreadNotifications},
                  {"pending_group_invitations", counts.pendingGroupInvitations},
                  {"pending_follow_requests", counts.pendingFollowRequests}});
}

Reply gamesReply(RecordedRequest const& request) {
  bool renderer = false;
  // One renderer=1 pair anywhere in the query is enough; renderer=true or no renderer at all gets
  // the 400.
  for (auto const& [key, value] : request.query) renderer = renderer || (key == "renderer" && value == "1");
  if (!renderer) return Reply::error(400, "VALIDATION_ERROR", "renderer is required");
  json games = json::array({{{"key", "chess"}, {"name", "Chess"}}, {{"key", "uno"}, {"name", "Uno"}}});
  return okReply({{"games", std::move(games)}});
}

}  // namespace talvoro::localservice
