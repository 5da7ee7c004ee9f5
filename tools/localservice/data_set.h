// The API's answers when no script says otherwise: a few people, pondles,
// zones and reaction types held in memory.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/localservice/router.h"
#include "tools/localservice/routes_window.h"
#include "tools/localservice/wire.h"

namespace talvoro::localservice {

class World;

class DataSet {
 public:
  // Seeds the shared records.
  explicit DataSet(World& world);
  // The fuller set a person trying the program meets, and their window's counts.
  void seedPeople();

  // The answer of the data set's routes; 404 NOT_FOUND for any other request.
  Reply answer(RecordedRequest const& request);
  void setSummary(SummaryCounts const& counts);
  void setSummaryLimits(std::function<std::optional<std::string>(std::string const& userId)> limits);
  void setSummaryCounts(std::function<void(std::string const& userId, SummaryCounts& counts)> adjust);
  // The media host's address for pondle audio; empty answers AUDIO_NOT_READY.
  void setMediaUrl(std::string url);

 private:
  // A route answered with the caller and both mutexes held; answering
  // nothing gives 404.
  using Answer = std::function<std::optional<Reply>(RecordedRequest const&, PathParams const&,
                                                    std::optional<std::string> const& caller)>;
  void on(char const* method, char const* pattern, Answer answer);
  void addRoutes();
  // The summary with the caller's plan limits; call with `mutex` held.
  Reply withLimits(Reply reply, std::string const& userId);

  World& world;
  Router routes;
  std::mutex mutex;  // guards what follows; taken before the world's
  SummaryCounts summary;
  std::function<std::optional<std::string>(std::string const&)> summaryLimits;
  std::function<void(std::string const&, SummaryCounts&)> summaryCounts;
  std::string mediaUrl;
};

}  // namespace talvoro::localservice
