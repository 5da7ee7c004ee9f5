// What the local service's HTTP servers take and give: one request as it
// arrived, a scripted or computed answer, a gate that holds an answer back,
// the queue of scripted answers and the log of requests. Everything else of
// the service builds on these.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace talvoro::localservice {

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
  // The connection closes after the status line and headers, before the
  // body: the client sees a broken exchange, not an answer.
  bool hangUp = false;

  static Reply json(int status, std::string body);
  static Reply text(int status, std::string body, std::string contentType = "text/plain");
  static Reply redirect(int status, std::string location);
  // The service's error envelope: {"success":false,"error":{"code":...,"message":...}}.
  static Reply error(int status, std::string code, std::string message);
};

// The service's success envelope: {"success":true,"data":...}.
Reply okReply(nlohmann::json data);

// The error envelope of a refusal: 403 with the reason the person is told.
Reply forbidden(std::string message);

// What a route finds before it changes something: the thing, or the answer
// that refuses instead (404 when it is not there for the caller, 403 with the
// reason when their rank does not allow the change).
template <typename Thing>
using Found = std::variant<Thing, Reply>;

// Scripted answers by method and path. Later scripts for the same pair queue
// behind earlier ones that are not used up. Any thread.
class Scripts {
 public:
  void add(std::string method, std::string path, Reply reply);
  // The answer for that pair, using it up once its times are spent.
  std::optional<Reply> next(std::string const& method, std::string const& path);
  void clear();

 private:
  std::mutex mutex;
  std::map<std::pair<std::string, std::string>, std::deque<Reply>> queues;
};

// Every request a server saw, in order, with the status it was answered with
// (0 while its answer is still being made). Any thread.
class RequestLog {
 public:
  // Logs the request; the result names it for answered().
  std::size_t add(RecordedRequest request);
  void answered(std::size_t entry, int status);
  std::vector<RecordedRequest> all() const;
  void clear();

 private:
  mutable std::mutex mutex;
  std::vector<RecordedRequest> seen;
  std::size_t cleared = 0;  // requests dropped from `seen` so far
};

// What the scripted stand-in servers share: answers scripted by method and
// path before their own, and the log of every request.
class Scripted {
 public:
  // Answers `method` `path` (exact, without the query) with `reply`.
  // Later scripts for the same pair queue behind earlier ones that are not used up.
  void script(std::string method, std::string path, Reply reply) {
    scripts.add(std::move(method), std::move(path), std::move(reply));
  }
  void clearScripts() { scripts.clear(); }

  // Every request so far, with the status it was answered with (0 while
  // its answer is still being made).
  std::vector<RecordedRequest> requests() const { return log.all(); }
  void clearRequests() { log.clear(); }

 protected:
  Scripts scripts;
  RequestLog log;
};

}  // namespace talvoro::localservice
