// The update library's HTTP client in this program: one GET over the
// program's own HTTP layer (platform/http) per call. Redirects are followed,
// and an https address stays https on every hop; certificate and host name
// checks always stay on.
#pragma once

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>

#include "brixupdate/src/client/Updater.h"
#include "platform/http/http.h"

namespace talvoro::update {

// How long an update transfer may take to connect or stall.
struct HttpSettings {
  std::chrono::milliseconds connectTimeout{30000};
  // The transfer is aborted when fewer than `lowSpeedBytes` per second
  // arrive for `lowSpeedTime`: a server that drips a few bytes a second
  // must not hold a check or a download for days.
  std::int64_t lowSpeedBytes = 1024;
  std::chrono::seconds lowSpeedTime{60};
  // Tests only: a CA file to trust instead of the system's.
  std::string testCaFile;
};

class CprHttpClient final : public brixupdate::HttpClient {
 public:
  explicit CprHttpClient(std::string userAgent, HttpSettings settings = {},
                         http::Client& client = http::defaultClient());

  // Hands each block of the body to `onChunk`; false from it, or a stop
  // request, aborts. A status that arrived is returned with an empty error,
  // also when the body broke off; without one, status 0 and the
  // transport's words.
  brixupdate::HttpResponse get(std::string const& url, ChunkFn const& onChunk, std::stop_token stop,
                               std::chrono::milliseconds timeout) override;

  std::string const& userAgent() const { return agent; }

 private:
  std::string agent;
  HttpSettings settings;
  http::Client& client;
};

}  // namespace talvoro::update
