// The local API's bubbles: one data set behind every bubble route. The
// bubble records live in World::bubbles; who belongs to which bubble, in
// what role and standing, lives here, and the other areas ask it (a pondle's
// page for the caller's role, compose for the bubbles one may post in, the
// plan for its limits). Rank rules hold as on the real service: the owner
// outranks moderators, who outrank members, and nobody acts on an equal.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/localservice/api_server.h"
#include "tools/localservice/wire.h"
#include "tools/localservice/world.h"

namespace talvoro::localservice {

class BubbleRoutes : public std::enable_shared_from_this<BubbleRoutes> {
 public:
  // A user's place in one bubble.
  struct Member {
    std::string role = "member";  // "owner", "mod", "member"
    std::string status = "active";  // "active", "muted", "pending", "invited", "banned"
    bool notify = true;
    std::string joinedAt;
  };
  struct Plan {
    std::int64_t maxBubbles = 5;
    std::int64_t maxPrivateBubbles = 2;  // approval or private
  };

  explicit BubbleRoutes(World& world) : world(world) {}

  // The user's role in the bubble while they are an active member; empty otherwise.
  std::string role(std::string const& userId, std::string const& bubbleId);
  // Makes the user an active member in that role; an empty role takes them out.
  void setRole(std::string const& userId, std::string const& bubbleId, std::string const& role);
  // Puts the user in the bubble with that standing ("pending", "invited", ...).
  void setMember(std::string const& userId, std::string const& bubbleId, Member member);
  std::optional<Member> member(std::string const& userId, std::string const& bubbleId);
  // The limits of the user's plan, as GET /subscriptions/me tells them.
  Plan plan(std::string const& userId);
  void setPlan(std::string const& userId, Plan plan);

  // Adds a bubble record (World::mutex not held); the owner, when given, owns it.
  void addBubble(nlohmann::json record, std::string const& ownerId = {});
  // The demo bubbles every new user meets (see the .cpp); `people` adds the
  // fuller set a person trying the program meets.
  void seedNewUsers(bool people);
  // A demo person asks to join the user's approval bubble; the notification
  // to file, or null when the user has none. World::mutex not held.
  nlohmann::json demoJoinRequest(std::string const& userId);

  // The routes' work; `caller` is empty when signed out.
  Reply one(std::string const& caller, std::string const& id);
  Reply list(RecordedRequest const& request);
  Reply mine(std::string const& caller, bool invitations);
  Reply join(std::string const& caller, std::string const& id);
  Reply leave(std::string const& caller, std::string const& id);
  Reply notifications(std::string const& caller, RecordedRequest const& request, std::string const& id);
  Reply create(std::string const& caller, RecordedRequest const& request);
  Reply update(std::string const& caller, RecordedRequest const& request, std::string const& id);
  Reply archive(std::string const& caller, std::string const& id);
  Reply members(std::string const& caller, RecordedRequest const& request, std::string const& id);
  Reply invite(std::string const& caller, RecordedRequest const& request, std::string const& id);
  Reply act(std::string const& caller, std::string const& id, std::string const& userId, std::string const& verb);

 private:
  using Members = std::map<std::string, Member>;  // user id → place
  // The least place that may make a change: a member in standing, an
  // active moderator (or owner), the owner in standing.
  enum class Rank { Member, Moderator, Owner };
  struct Standing {
    nlohmann::json* record;
    Members* members;         // the bubble's places
    Members::iterator mine;   // the caller's
  };
  // With both mutexes held: the bubble the caller sees and their place in
  // it; 404 when the bubble is not there for them, 403 with `refusal` when
  // their place is below `least`.
  Found<Standing> standingIn(std::string const& caller, std::string const& id, Rank least,
                             std::string const& refusal);
  // With World::mutex held: the live record of that id, or null.
  nlohmann::json* find(std::string const& id);
  // With both mutexes held.
  nlohmann::json view(nlohmann::json const& record, std::string const& caller);
  std::int64_t memberCount(nlohmann::json const& record);
  bool visibleTo(nlohmann::json const& record, std::string const& caller);
  nlohmann::json memberRecord(std::string const& userId, Member const& member);
  std::optional<Reply> overLimit(std::string const& caller, std::string const& visibility, std::string const& except);
  void seed(std::string const& userId);

  World& world;
  std::mutex mutex;  // guards what follows; taken after World::mutex when both are held
  std::map<std::string, Members> places;  // bubble id → members
  std::map<std::string, Plan> plans;
  bool people = false;
  int next = 1;
};

// Adds the routes; the result keeps their state and must go before `api`.
std::shared_ptr<BubbleRoutes> addBubbleRoutes(ApiServer& api, World& world);

}  // namespace talvoro::localservice
