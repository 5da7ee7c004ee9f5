// The local HTTP server on 127.0.0.1 that receives the browser's redirect of
// an e-mailed sign-in link and hands what arrived to the waiting worker.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "auth/loopback_http.h"

namespace talvoro::auth {

struct CallbackResult {
  std::string code;
  std::string accessToken;
  std::string refreshToken;
  std::int64_t expiresIn = 0;
  std::string error;
  std::string errorDescription;

  friend bool operator==(CallbackResult const&, CallbackResult const&) = default;
};

class LoopbackServer {
 public:
  static constexpr std::int32_t kFirstPort = 48300;
  static constexpr std::int32_t kLastPort = 48309;

  // `limits` bound what each client may hold (loopback_http.h).
  explicit LoopbackServer(LoopbackLimits limits = {});
  ~LoopbackServer();
  LoopbackServer(LoopbackServer const&) = delete;
  LoopbackServer& operator=(LoopbackServer const&) = delete;

  // Listens on the first free port of the range; false when none is free
  // or the HTTP server module is missing (the log says which).
  bool start();
  // The address the hosted auth sends the browser back to. It carries this
  // attempt's state token, which the hosted auth keeps in the redirect's
  // query; a redirect without it is refused, so no other page or program can
  // end the sign-in.
  std::string redirectUrl() const;
  bool addressedToUs(std::string const& host) const;
  // Blocks until a result arrives, the server is interrupted or the time is
  // up; the first delivered result wins over a later interruption.
  std::optional<CallbackResult> wait(int seconds);
  void deliver(CallbackResult result);
  // Wakes a pending wait at once; the server keeps running. Never blocks.
  void interrupt();
  // Interrupts, cuts every connection, closes the socket and joins the
  // listener thread. Blocks only as long as the handlers take to finish.
  void stop();

  std::int32_t boundPort() const { return port; }
  std::string const& currentNonce() const { return nonce; }
  std::string const& currentStateToken() const { return stateToken; }

 private:
  LoopbackReply answer(LoopbackRequest const& request);

  std::unique_ptr<LoopbackHttp> server;
  std::thread listener;
  std::int32_t port = 0;
  std::string nonce;
  std::string stateToken;
  std::mutex lock;
  std::condition_variable arrived;
  std::optional<CallbackResult> result;
  bool interrupted = false;
};

}  // namespace talvoro::auth
