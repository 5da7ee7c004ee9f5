// The media host of the local service: serves audio files at
// /media/<name> with HTTP ranges (206 with Content-Range, 416 past the end)
// and scripted faults: the whole body with 200, a "*" total, a body that
// stalls or is cut off at a byte offset, a fixed status, and the hostile
// answers: a body that never ends, another range than the one asked, or
// fewer bytes than announced. Every request is
// logged with its Range header and the status it got.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/localservice/http_host.h"

namespace talvoro::localservice {

class MediaServer {
 public:
  using Options = Listen;

  enum class FaultKind {
    none,
    whole,      // 200 with the whole body, whatever the Range
    starTotal,  // 206 whose Content-Range total is "*"
    stall,      // the body stops after `at` bytes of the file and never ends
    cut,        // the connection closes after `at` bytes of the file
    status,     // answers `status` with a short text body
    endless,    // answers `status` (200, or 206 naming the range asked) with a body that never ends
    shifted,    // 206 for the range `at` bytes after the one asked, honestly labelled
    shortBody,  // 206 naming the range asked, with only its first `at` bytes
  };
  struct Fault {
    FaultKind kind = FaultKind::none;
    std::int64_t at = 0;
    int status = 500;
  };

  struct Logged {
    std::string path;
    std::string range;  // the Range header as sent, empty when none
    int status = 0;
    int clientPort = 0;  // the connection's port on the client's side
  };

  explicit MediaServer(Options options);
  MediaServer() : MediaServer(Options{}) {}

  int port() const { return host.port(); }
  // "http://127.0.0.1:<port>/media/"
  std::string url() const;

  void put(std::string const& name, std::string bytes, std::string contentType = "application/octet-stream");
  // Serves a file's bytes, read now; false when it cannot be read.
  bool putFile(std::string const& name, std::string const& path);
  // Whether that name has a file or a scripted fault.
  bool has(std::string const& name) const;
  void fault(std::string const& name, Fault fault);
  // Ends every stalled body at once (the server's stop does too).
  void releaseStalls();

  std::vector<Logged> requests() const;
  void clearRequests();

 private:
  struct Item {
    std::string bytes;
    std::string contentType;
    Fault fault;
  };

  mutable std::mutex lock;
  std::condition_variable released;
  bool stallsReleased = false;
  std::map<std::string, std::shared_ptr<Item>> items;
  std::vector<Logged> log;
  HttpHost host{"media server"};  // last: it stops first
};

}  // namespace talvoro::localservice
