// One HTTP or HTTPS server of the local service on a thread of its own. It
// binds a port (0 picks a free one), answers until it stops, and on stopping
// wakes every handler that waits on it, so a delayed, stalled or endless
// answer ends at once. Each server of the service adds its handlers to one
// and leaves starting, stopping and sending answers to it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/localservice/wire.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace talvoro::localservice {

// Where a server listens.
struct Listen {
  std::string host = "127.0.0.1";
  int port = 0;  // 0 picks a free port
};

// The request in the form the servers record.
RecordedRequest recordOf(httplib::Request const& request);

class HttpHost {
 public:
  // `name` starts the errors it throws.
  explicit HttpHost(std::string name);
  // Over HTTPS with this certificate and key (PEM); throws std::runtime_error
  // when they can't be loaded.
  HttpHost(std::string name, std::filesystem::path const& certFile, std::filesystem::path const& keyFile);
  // Stops: the owner declares its host after everything the handlers use.
  ~HttpHost();
  HttpHost(HttpHost const&) = delete;
  HttpHost& operator=(HttpHost const&) = delete;

  // Where the handlers go, before listen().
  httplib::Server& server() { return *http; }
  // Binds and answers on a thread of its own; returns once it answers.
  // Throws std::runtime_error when the port can't be bound.
  void listen(Listen const& where);
  // Runs when the host stops, before it stops answering: releases what
  // handlers wait on besides the host's own pauses.
  void onStop(std::function<void()> release);
  // Ends every pause, runs the onStop hooks, stops answering and waits for
  // the thread; once.
  void stop();

  int port() const { return bound; }
  // "http://<host>:<port>", or https.
  std::string url() const;

  // Waits `pause`, or less when the host stops; false once stopping.
  bool pauseFor(std::chrono::milliseconds pause);
  bool stopping() const;

  // Answers with `reply` after its delay and its gate: status, headers and
  // body, a slow body in pieces. False, answering nothing, when the host
  // stops first.
  bool send(Reply reply, httplib::Response& response);
  // A body that never ends: blocks of `fill` as fast as the client reads,
  // until it hangs up, the host stops or `most` bytes went; `sent` counts them.
  void sendEndless(httplib::Response& response, std::string const& contentType, char fill,
                   std::atomic<std::uint64_t>* sent = nullptr,
                   std::uint64_t most = std::numeric_limits<std::uint64_t>::max());

 private:
  std::string name;
  bool tls = false;
  std::unique_ptr<httplib::Server> http;
  std::thread thread;
  std::string address;
  int bound = 0;

  mutable std::mutex mutex;
  std::condition_variable wake;
  bool ending = false;
  std::vector<std::function<void()>> releases;
};

}  // namespace talvoro::localservice
