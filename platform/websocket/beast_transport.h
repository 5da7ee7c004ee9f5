// The library side of one client connection: an event loop, and on it the
// resolver, the stream (plain or TLS) and the closing timer of one
// connection, each asynchronous step behind a plain callback. The
// connection's own rules (beast_websocket.cpp) are written against these two
// classes and never see the library's templates, which are all instantiated
// in beast_transport.cpp.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/websocket/websocket.h"
#include "platform/websocket/websocket_url.h"

namespace talvoro::websocket::detail {

// How one asynchronous step ended.
struct Outcome {
  bool failed = false;
  std::string error;        // what failed, when failed
  bool peerClosed = false;  // a read ended by the peer's close frame
  int closeCode = 0;        // the peer's close code and reason, when peerClosed
  std::string closeReason;
};

class Transport;

// One event loop run on one thread.
class Loop {
 public:
  Loop();
  ~Loop();
  Loop(Loop const&) = delete;
  Loop& operator=(Loop const&) = delete;

  // Runs `work` on the loop's thread. Any thread.
  void post(std::function<void()> work);
  // Runs handlers until stop() or until no work is left.
  void run();
  // Ends run() as soon as the current handler returns. Any thread.
  void stop();

  struct State;

 private:
  friend std::unique_ptr<Transport> makeTransport(Loop&, bool, std::size_t);
  std::unique_ptr<State> impl;
};

// The steps of one connection; every call and callback runs on the loop's
// thread. A step's callback is held until the step ends or the loop is
// destroyed, and must keep the transport alive that long (the connection
// that owns it captures itself).
class Transport {
 public:
  using Done = std::function<void(Outcome const&)>;
  // A message's bytes and whether it was text.
  using Received = std::function<void(Outcome const&, std::string message, bool text)>;

  virtual ~Transport() = default;

  virtual void resolve(std::string const& host, std::string const& port, Done done) = 0;
  // Connects to the resolved addresses, within `timeout`.
  virtual void connect(std::chrono::steady_clock::duration timeout, Done done) = 0;
  // The TLS handshake for a secure stream (the certificate must name `host`,
  // which is also sent as the server name); a plain stream is done at once.
  virtual void secure(std::string const& host, Done done) = 0;
  // The WebSocket handshake with these extra headers, within `timeout`; no
  // per-message compression. With an `idle` time-out (zero: none) a read
  // fails once nothing came for that long, and a ping goes out at half of it.
  virtual void handshake(Url const& url, Headers const& headers, std::chrono::steady_clock::duration timeout,
                         std::chrono::steady_clock::duration idle, Done done) = 0;
  virtual void read(Received received) = 0;
  // `bytes` must stay as they are until `done` runs.
  virtual void write(std::string const& bytes, bool binary, Done done) = 0;
  virtual void close(int code, std::string const& reason, Done done) = 0;
  // Abandons a resolve in progress.
  virtual void cancelResolve() = 0;
  // Closes the socket: every pending step then fails.
  virtual void cut() = 0;
  // Calls `expired` after `after` unless cancelGuard comes first.
  virtual void startGuard(std::chrono::steady_clock::duration after, std::function<void()> expired) = 0;
  virtual void cancelGuard() = 0;
};

// A secure transport verifies the peer with the system's CA certificates,
// read once per process and shared by every secure connection.
std::unique_ptr<Transport> makeTransport(Loop& loop, bool secure, std::size_t maxMessage);

}  // namespace talvoro::websocket::detail
