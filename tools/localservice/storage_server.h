// The storage host of the local service: takes the upload PUTs at the
// addresses the upload routes hand out, records every attempt, answers with
// a quoted ETag, and plays faults a test scripts per attempt (a status, a
// stall, an answer that never ends). Completed audio files play from its media path.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/localservice/http_host.h"

namespace talvoro::localservice {

class StorageServer {
 public:
  using Options = Listen;

  // One PUT as it arrived.
  struct Attempt {
    std::string path;
    std::string contentType;
    bool authorization = false;  // whether it carried an Authorization header
    std::size_t bytes = 0;
    int status = 0;  // what it was answered
  };

  // What the next PUTs get instead of a plain 200, one per attempt.
  struct Fault {
    int status = 200;
    std::chrono::milliseconds stall{0};  // wait before answering
    bool endless = false;  // the answer's body never ends (until the client hangs up)
  };

  explicit StorageServer(Options options);
  StorageServer() : StorageServer(Options{}) {}

  int port() const { return host.port(); }
  std::string url() const;  // "http://127.0.0.1:<port>"

  // The address a PUT of `key` goes to.
  std::string putUrl(std::string const& key) const;
  // The address a stored object plays from.
  std::string mediaUrl(std::string const& key) const;

  void fault(Fault next);
  // Answers the ETag without quotes from now on.
  void bareEtags(bool bare);

  std::vector<Attempt> attempts() const;
  // The bytes stored under a key by its last good PUT.
  std::optional<std::string> object(std::string const& key) const;
  // The ETag (without quotes) the object's PUT was answered with.
  static std::string etagOf(std::string const& bytes);
  void store(std::string const& key, std::string bytes);

 private:
  mutable std::mutex lock;
  bool bare = false;
  std::deque<Fault> faults;
  std::vector<Attempt> seen;
  std::map<std::string, std::string> objects;
  HttpHost host{"storage server"};  // last: it stops first
};

}  // namespace talvoro::localservice
