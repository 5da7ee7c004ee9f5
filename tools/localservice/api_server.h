// The stand-in for the service's HTTP API on 127.0.0.1. It records every
// request, answers from scripts set per method and path, and otherwise from
// a small in-memory data set.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/localservice/router.h"
#include "tools/localservice/wire.h"

namespace talvoro::localservice {

struct SummaryCounts;
class World;

class ApiServer : public Scripted {
 public:
  struct Options {
    std::string host = "127.0.0.1";
    int port = 0;         // 0 picks a free port
    bool people = false;  // seeded demo data for a person trying the program
    std::string mediaUrl;  // the media host's address for pondle audio
  };

  explicit ApiServer(Options options);
  ApiServer() : ApiServer(Options{}) {}

  int port() const;
  std::string url() const;  // "http://127.0.0.1:<port>"

  // The counts GET /summary answers with from now on.
  void setSummary(SummaryCounts const& counts);
  // The caller's plan limits in GET /summary, as JSON text (none: left out).
  void summaryLimits(std::function<std::optional<std::string>(std::string const& userId)> limits);
  // Changes the counts GET /summary answers a signed-in caller; called with
  // the world's records locked.
  void summaryCounts(std::function<void(std::string const& userId, SummaryCounts& counts)> adjust);

  // Answers `method` `pattern` (as Router reads it) with `handler`: the
  // routes the areas of the API add, asked after the scripts and before the
  // data set. A handler that answers nothing passes to the data set.
  void on(std::string method, std::string_view pattern, Router::Handler handler);

  // The records the API's areas share, and who is asking.
  World& world();

 private:
  struct State;
  std::shared_ptr<State> state;
};

}  // namespace talvoro::localservice
