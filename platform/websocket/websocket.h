// One client WebSocket connection at a time, run on the socket's own thread.
// The realtime client talks to the network only through this interface, so
// tests can put a scripted socket in its place.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace talvoro::websocket {

struct Message {
  enum class Type { open, text, binary, close, error };
  Type type = Type::text;
  std::string text;    // the text of a text message, or the bytes of a binary one
  int code = 0;        // close code
  std::string reason;  // close reason, or what failed
};

using Headers = std::vector<std::pair<std::string, std::string>>;

class WebSocket {
 public:
  using Callback = std::function<void(Message const&)>;

  virtual ~WebSocket() = default;

  // Set before the first start. Runs on the socket's thread, one message at a
  // time; each started connection ends with exactly one close or error.
  virtual void setCallback(Callback callback) = 0;
  virtual void setUrl(std::string url) = 0;
  // Extra handshake headers such as "Origin" and "User-Agent".
  virtual void setHeaders(Headers headers) = 0;
  // Connects on the socket's thread; the outcome arrives as open or error.
  virtual void start() = 0;
  // Closes the current connection and waits for its thread. Never call it
  // from the callback.
  virtual void stop(int code, std::string const& reason) = 0;
  // Starts the closing handshake without waiting; any thread.
  virtual void close(int code, std::string const& reason) = 0;
  // Sends one text message; dropped when no connection is open. Any thread.
  virtual void send(std::string const& text) = 0;
  // Sends one binary message, the same way. Binary messages are for what is
  // stale once it waited: with 16 waiting to be written, the oldest of them
  // is dropped for the new one (text messages never are).
  virtual void sendBinary(std::string const& bytes) = 0;
  // The largest message accepted; a longer one ends the connection with an
  // error. Set before start.
  virtual void setMaxMessageSize(std::size_t bytes) = 0;
  // A connection that hears nothing from the peer for this long ends with an
  // error; a ping goes out at half of it, so a quiet peer that answers stays.
  // Zero, the default: it waits for ever. Set before start.
  virtual void setIdleTimeout(std::chrono::milliseconds) {}
};

// The network socket: ws and wss (TLS that verifies the peer and the host
// name, with SNI), no per-message compression, 60 s to open.
std::unique_ptr<WebSocket> makeWebSocket();

namespace detail {
// How often this process has read the system's CA certificates (for tests:
// at most once, and never for plain ws:// connections).
int caBundleLoads();
}  // namespace detail

}  // namespace talvoro::websocket
