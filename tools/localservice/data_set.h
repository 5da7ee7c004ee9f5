// The API's answers when no script says otherwise: a few people, pondles,
// zones and reaction types held in memory.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/localservice/api_server.h"
#include "tools/localservice/routes_window.h"

namespace talvoro::localservice {

class World;

class DataSet {
 public:
  // Seeds the shared records: the fuller demo set when `world.people`.
  explicit DataSet(World& world);

  Reply answer(RecordedRequest const& request, std::vector<std::pair<std::string, std::string>> const& query);
  void setSummary(SummaryCounts const& counts);
  void setSummaryLimits(std::function<std::optional<std::string>(std::string const& userId)> limits);
  void setSummaryCounts(std::function<void(std::string const& userId, SummaryCounts& counts)> adjust);
  // The media host's address for pondle audio; empty answers AUDIO_NOT_READY.
  void setMediaUrl(std::string url);

 private:
  // The summary with the caller's plan limits; call with `mutex` held.
  Reply withLimits(Reply reply, std::string const& userId);

  World& world;
  std::mutex mutex;  // guards what follows; taken before the world's
  WindowRoutes window;
  std::function<std::optional<std::string>(std::string const&)> summaryLimits;
  std::function<void(std::string const&, SummaryCounts&)> summaryCounts;
  std::string mediaUrl;
};

}  // namespace talvoro::localservice
