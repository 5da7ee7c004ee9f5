// The stand-in for the realtime WebSocket on 127.0.0.1: the Centrifuge client
// protocol in its JSON form (connect, subscribe with history and recovery,
// publications, pings and pongs, token refresh, disconnect codes), with
// faults that tests script: refusals, drops, silence and raw frames.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace talvoro::localservice {

class RealtimeSession;

class RealtimeServer {
 public:
  struct Options {
    std::string host = "127.0.0.1";
    int port = 0;  // 0 picks a free port
    std::string path = "/connection/websocket";
    std::uint32_t pingSeconds = 25;  // announced in the connect reply; 0 for none
    bool pong = true;                // whether clients are asked to answer pings
    // How often pings really go out; zero means every `pingSeconds`.
    std::chrono::milliseconds pingPeriod{0};
    // Decides whether a connection token is accepted; when empty, any
    // non-empty token is.
    std::function<bool(std::string const&)> tokenCheck;
    // The channel a connection's token subscribes it to from the server's
    // side, beside the attached ones; empty for none.
    std::function<std::string(std::string const&)> personalChannel;
    // Decides whether a connection with this token may subscribe the
    // channel; when empty, every channel is open to every connection.
    std::function<bool(std::string const& token, std::string const& channel)> channelCheck;
  };

  explicit RealtimeServer(Options options);
  RealtimeServer() : RealtimeServer(Options{}) {}
  ~RealtimeServer();
  RealtimeServer(RealtimeServer const&) = delete;
  RealtimeServer& operator=(RealtimeServer const&) = delete;

  int port() const;
  std::string url() const;  // "ws://127.0.0.1:<port><path>"

  // Adds a publication to the channel's history and pushes it to every
  // connection subscribed to it; returns its offset (1, 2, ...).
  std::uint64_t publish(std::string const& channel, nlohmann::json data);
  // Starts the channel's history over under a new epoch.
  void resetHistory(std::string const& channel);
  // Subscribes every later connection to the channel from the server's side.
  void attach(std::string const& channel);
  // Answers the next `times` connect commands with this error.
  void refuseConnects(int code, std::string message, bool temporary, int times = 1);
  // Refuses subscriptions to the channel with code 103.
  void refuseChannel(std::string const& channel);
  // Token lifetime announced in connect and refresh replies; 0 for none.
  void setTokenTtl(std::uint32_t seconds);
  void refuseRefresh(bool refuse);
  // Answers WebSocket handshakes with 503 while set.
  void refuseHandshakes(bool refuse);
  // Sends nothing at all (no pings, no replies) while set.
  void setSilent(bool silent);
  // Closes every open connection with this code.
  void drop(int code, std::string const& reason);
  // Sends the text as one message on every open connection.
  void sendRaw(std::string const& text);

  // Every frame received, in order, as text.
  std::vector<std::string> received() const;
  int openConnections() const;
  int connectsAccepted() const;  // connect commands answered with success
  int pongs() const;
  // The close codes clients sent, in order.
  std::vector<int> clientCloseCodes() const;
  // Waits (polling) until `done` holds or the time is up.
  static bool waitUntil(std::function<bool()> const& done,
                        std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  friend class RealtimeSession;
  struct State;
  std::shared_ptr<State> state;
};

}  // namespace talvoro::localservice
