// Each user's notifications: the list by offset with its counts, marking
// read, deleting, and "notification.new" on the user's channel.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/localservice/api_server.h"
#include "tools/localservice/world.h"

namespace talvoro::localservice {

class Notifications {
 public:
  // Adds the routes to `api` and seeds every new user's demo notifications
  // (every kind of target, a follow request; more than a page in people mode).
  // In people mode the follow request names a demo person whose request waits
  // for the user's answer in the profiles area.
  Notifications(ApiServer& api, World& world);

  // Puts a notification (an API record; "id" is given when absent) first in
  // the user's list and tells the user's channel.
  void add(std::string const& userId, nlohmann::json notification);
  // The user's notifications, newest first.
  std::vector<nlohmann::json> of(std::string const& userId) const;

  struct State;

 private:
  std::shared_ptr<State> state;
};

}  // namespace talvoro::localservice
