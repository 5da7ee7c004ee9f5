// The local API's feeds of pondles: the four home feeds, a person's and a
// bubble's pondles by cursor, the bookmarks by offset, one pondle, bookmark
// changes and reactions, with each user's bookmarks, follows and reactions
// kept by the caller's id. The demo set adds about sixty pondles, a few
// bookmarks and pondles of each user's own, and demo people who post twice,
// a few minutes apart.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/localservice/api_server.h"
#include "tools/localservice/world.h"

namespace talvoro::localservice {

// Adds the routes; the result keeps their state (and the demo poster) alive
// and must go before `api` does.
std::shared_ptr<void> addFeedRoutes(ApiServer& api, World& world);
// Seeds the demo set into the routes `addFeedRoutes` gave and starts the demo
// poster, who posts twice, `postEvery` apart, and then no more.
void seedDemoFeeds(std::shared_ptr<void> const& routes, std::chrono::milliseconds postEvery = std::chrono::minutes(4));

// Puts a new pondle by `authorId` at the top of every feed and tells every
// user: "pondle.new" to all, "pondle.new_following" to those who follow the
// author. Returns its public id.
std::string postPondle(World& world, std::string const& authorId, std::string const& title);

}  // namespace talvoro::localservice
