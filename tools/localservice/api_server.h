// The stand-in for the service's HTTP API on 127.0.0.1. It records every
// request, answers from scripts set per method and path, and otherwise from
// a small in-memory data set.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talvoro::localservice {

struct SummaryCounts;
class World;

// One request as it arrived.
struct RecordedRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string path;    // decoded path without the query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::vector<std::pair<std::string, std::string>> query;  // decoded, in order
  int status = 0;  // the answer's status, once sent

  // The first header of that name, compared without regard to case.
  std::optional<std::string> header(std::string const& name) const;
  // The first query parameter of that name.
  std::optional<std::string> param(std::string const& name) const;
};

// Holds back a scripted answer until the test opens it (or the server stops).
class Gate {
 public:
  void open();
  // Waits up to `limit`; true once open.
  bool waitFor(std::chrono::milliseconds limit);

 private:
  std::mutex mutex;
  std::condition_variable opened;
  bool isOpen = false;
};

// A scripted answer for one method and path.
struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};  // wait before answering
  // A slow body: sent in pieces of `chunkSize` bytes with this pause between them.
  std::chrono::milliseconds chunkPause{0};
  std::size_t chunkSize = 0;
  // How many requests the reply answers before it is used up; 0 for all.
  int times = 0;
  // When set, the answer waits until the gate opens.
  std::shared_ptr<Gate> gate;

  static Reply json(int status, std::string body);
  static Reply text(int status, std::string body, std::string contentType = "text/plain");
  static Reply redirect(int status, std::string location);
  // The service's error envelope: {"success":false,"error":{"code":...,"message":...}}.
  static Reply error(int status, std::string code, std::string message);
};

class ApiServer {
 public:
  struct Options {
    std::string host = "127.0.0.1";
    int port = 0;         // 0 picks a free port
    bool people = false;  // seeded demo data for a person trying the program
    std::string mediaUrl;  // the media host's address for pondle audio
  };

  explicit ApiServer(Options options);
  ApiServer() : ApiServer(Options{}) {}
  ~ApiServer();
  ApiServer(ApiServer const&) = delete;
  ApiServer& operator=(ApiServer const&) = delete;

  int port() const;
  std::string url() const;  // "http://127.0.0.1:<port>"

  // Answers `method` `path` (exact, without the query) with `reply`.
  // Later scripts for the same pair queue behind earlier ones that are not used up.
  void script(std::string method, std::string path, Reply reply);
  void clearScripts();

  // The counts GET /summary answers with from now on.
  void setSummary(SummaryCounts const& counts);
  // The caller's plan limits in GET /summary, as JSON text (none: left out).
  void summaryLimits(std::function<std::optional<std::string>(std::string const& userId)> limits);
  // Changes the counts GET /summary answers a signed-in caller; called with
  // the world's records locked.
  void summaryCounts(std::function<void(std::string const& userId, SummaryCounts& counts)> adjust);

  // Routes that another part of the service answers, asked in order after
  // the scripts and before the data set; a route answers nothing to pass.
  using Route = std::function<std::optional<Reply>(RecordedRequest const&)>;
  void route(Route handler);

  // The records the API's areas share, and who is asking.
  World& world();

  // Every request so far, with the status it was answered with (0 while
  // its answer is still being made).
  std::vector<RecordedRequest> requests() const;
  void clearRequests();

 private:
  struct State;
  std::shared_ptr<State> state;
};

}  // namespace talvoro::localservice
