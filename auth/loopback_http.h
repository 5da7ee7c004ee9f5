// The loopback server's HTTP side as a module: the HTTP server library and
// the compression libraries it brings are opened with the first sign-in that
// listens for the browser, not at the program's start. Its one entry point
// makes a server that answers one path, GET and POST, through a handler.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>

namespace talvoro::auth {

struct LoopbackRequest {
  bool post = false;
  std::string host;  // the Host header
  // The query's parameters, and a form body's; the first value of each name.
  std::map<std::string, std::string> params;
};

struct LoopbackReply {
  int status = 200;
  // Answered as an HTML page that is neither cached nor passes a referrer;
  // empty: no body.
  std::string page;
};

using LoopbackHandler = std::function<LoopbackReply(LoopbackRequest const&)>;

// What one client may hold. A browser sends its request and reads the
// answer in milliseconds; anything slower is cut at `connectionTime`, and
// when `connections` are held a new one cuts the one held longest, so slow
// or idle clients never keep the redirect from being answered.
struct LoopbackLimits {
  std::chrono::milliseconds connectionTime{5000};  // from accept to the answer written
  std::size_t connections = 16;                    // served at once, each on a thread of its own
};

class LoopbackHttp {
 public:
  virtual ~LoopbackHttp() = default;
  // Binds without sharing the port (no SO_REUSEPORT); false when taken.
  virtual bool bind(std::string const& host, int port) = 0;
  // Serves the bound port until stop(). Blocks.
  virtual void listen() = 0;
  virtual bool running() const = 0;
  // Cuts every connection and closes the port; listen() then returns at
  // once, whatever the clients do.
  virtual void stop() = 0;
};

struct LoopbackHttpModule {
  // A new server the caller owns, answering `path` only.
  LoopbackHttp* (*make)(char const* path, LoopbackHandler handler, LoopbackLimits limits);
};

inline constexpr char kLoopbackHttpModuleEntry[] = "talvoro_auth_loopback_http_module";

}  // namespace talvoro::auth

extern "C" talvoro::auth::LoopbackHttpModule const* talvoro_auth_loopback_http_module();
