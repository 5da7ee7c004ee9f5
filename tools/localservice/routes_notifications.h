// Each user's notifications: the list by offset with its counts, marking
// read, deleting, and "notification.new" on the user's channel.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/localservice/api_server.h"
#include "tools/localservice/world.h"

namespace talvoro::localservice {

class Notifications {
 public:
  // Adds the routes to `api`.
  Notifications(ApiServer& api, World& world);

  // From now on every new user gets demo notifications (every kind of
  // target, a follow request; more than a page when `fuller`), dated
  // minutes to days before they are made. Called after the other areas'
  // seeds, so that they are about the user's own pondle; when `fuller` its
  // counts then hold what they tell: the commenter's comment and the
  // reactions, and the follow request names a demo person whose request
  // waits for the user's answer in the profiles area.
  void seedNewUsers(bool fuller = false);

  // Files a demo notification's comment in its pondle's thread; called with
  // World::mutex held.
  using DemoComment = std::function<void(std::string const& pondleId, nlohmann::json const& comment)>;
  void onDemoComment(DemoComment file);

  // Puts a notification (an API record; "id" is given when absent) first in
  // the user's list and tells the user's channel.
  void add(std::string const& userId, nlohmann::json notification);
  // The user's notifications, newest first.
  std::vector<nlohmann::json> of(std::string const& userId) const;
  // How many of them are unread.
  std::int64_t unread(std::string const& userId) const;

  struct State;

 private:
  std::shared_ptr<State> state;
};

}  // namespace talvoro::localservice
