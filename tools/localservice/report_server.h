// The error-tracking server of the local service: accepts Sentry envelopes
// on /api/<project>/envelope/, records each one, and answers with a status
// (and after a delay) that tests can script.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/localservice/http_host.h"

namespace talvoro::localservice {

class ReportServer {
 public:
  struct Envelope {
    std::string project;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
  };

  // Listens on 127.0.0.1; port 0 picks a free one.
  explicit ReportServer(int port = 0);
  ~ReportServer();
  ReportServer(ReportServer const&) = delete;
  ReportServer& operator=(ReportServer const&) = delete;

  int port() const { return host.port(); }
  // A DSN that points at this server.
  std::string dsn(std::string const& key = "0123456789abcdef0123456789abcdef", int project = 4) const;

  std::vector<Envelope> envelopes() const;
  // Waits until at least `count` envelopes arrived.
  bool waitFor(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  // The status of the following answers (200 by default).
  void answerWith(int status);
  // Holds each answer back this long; a zero delay releases the answers
  // being held (so does stopping the server).
  void delayBy(std::chrono::milliseconds delay);

 private:
  mutable std::mutex lock;
  mutable std::condition_variable changed;
  std::vector<Envelope> received;
  int status = 200;
  std::chrono::milliseconds delay{0};
  bool stopping = false;
  HttpHost host{"report server"};  // last: it stops first
};

}  // namespace talvoro::localservice
