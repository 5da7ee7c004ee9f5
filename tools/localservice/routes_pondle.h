// The local API around one pondle's page: the caller's role in its bubble
// (kept by the bubble routes), each user's comment-notification subscriptions, and transcripts that
// go from pending through processing to done over polls, or end failed,
// skipped or in a state the program does not know.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/localservice/api_server.h"
#include "tools/localservice/routes_bubbles.h"
#include "tools/localservice/world.h"

namespace talvoro::localservice {

class PondleRoutes {
 public:
  PondleRoutes(World& world, std::shared_ptr<BubbleRoutes> bubbles) : world(world), bubbles(std::move(bubbles)) {}

  // The caller's role in a bubble ("owner", "mod", "member"); none by default.
  void setRole(std::string const& userId, std::string const& bubbleId, std::string const& role);
  // The caller's role in that bubble; empty when they have none.
  std::string role(std::string const& userId, std::string const& bubbleId);
  // The transcript records GET .../transcript answers, one per request; the
  // last one stays.
  void setTranscript(std::string const& publicId, std::vector<nlohmann::json> answers);

  // GET and POST .../subscription and POST .../subscription/mute and /unmute;
  // `action` is empty for GET.
  Reply subscription(std::string const& caller, RecordedRequest const& request, std::string const& pondleId,
                     std::string const& action);
  // GET /pondles/{id}/transcript.
  Reply transcript(std::string const& pondleId);

 private:
  std::vector<nlohmann::json> demoTranscript(nlohmann::json const& pondle) const;

  World& world;
  std::shared_ptr<BubbleRoutes> bubbles;
  std::mutex mutex;
  std::map<std::string, std::map<std::string, nlohmann::json>> subscribed;  // user → pondle → record
  std::map<std::string, std::vector<nlohmann::json>> transcripts;           // pondle → answers still to give
};

// Adds the routes; the result keeps their state and must go before `api`.
std::shared_ptr<PondleRoutes> addPondleRoutes(ApiServer& api, World& world, std::shared_ptr<BubbleRoutes> bubbles);

}  // namespace talvoro::localservice
