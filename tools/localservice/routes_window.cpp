#include "tools/localservice/routes_window.h"

#include <nlohmann/json.hpp>

namespace talvoro::localservice {

using nlohmann::json;

WindowRoutes::WindowRoutes(bool people) {
  if (people) {
    summary.activeHangouts = 1;
    summary.unreadNotifications = 2;
    summary.unreadMessages = 1;
  }
}

std::optional<Reply> WindowRoutes::answer(RecordedRequest const& request,
                                          std::vector<std::pair<std::string, std::string>> const& query) const {
  if (request.method != "GET") return std::nullopt;
  if (request.path == "/summary") {
    json data{{"active_hangouts", summary.activeHangouts},
              {"role", "user"},
              {"unread_messages", summary.unreadMessages},
              {"unread_notifications", summary.unreadNotifications},
              {"pending_group_invitations", summary.pendingGroupInvitations},
              {"pending_follow_requests", summary.pendingFollowRequests}};
    return Reply::json(200, json{{"success", true}, {"data", std::move(data)}}.dump());
  }
  if (request.path == "/games") {
    bool renderer = false;
    for (auto const& [key, value] : query) renderer = renderer || (key == "renderer" && value == "1");
    json games = json::array({{{"key", "chess"}, {"name", "Chess"}}, {{"key", "uno"}, {"name", "Uno"}}});
    if (!renderer) return Reply::error(400, "VALIDATION_ERROR", "renderer is required");
    return Reply::json(200, json{{"success", true}, {"data", {{"games", std::move(games)}}}}.dump());
  }
  return std::nullopt;
}

}  // namespace talvoro::localservice
