/*
 * Runs a small WebSocket server on one thread of its own and answers JSON commands line by line. A
 * socket becomes a session, which goes through the HTTP upgrade and a connect command before it
 * can subscribe. Publications go into a history for each channel and are then pushed to the
 * subscribed sessions; a returning client gets what it missed from that history. The public
 * methods may run on other threads: they change shared settings under one lock, and post to the
 * server thread whatever touches sessions.
 */
#include "tools/localservice/realtime_server.h"

#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace talvoro::localservice {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace bws = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using json = nlohmann::json;

// Offsets in a channel start at 1 and rise by one, so 0 can stand for "nothing yet".
struct Publication {
  std::uint64_t offset = 0;
  json data;
};

// The epoch names one run of offsets. An offset from another epoch says nothing about the items
// here.
struct History {
  std::string epoch;
  std::vector<Publication> items;
  std::uint64_t top() const { return items.empty() ? 0 : items.back().offset; }
};

struct Refusal {
  int code = 0;
  std::string message;
  bool temporary = false;
  // How many more connect commands get this error; zero means no refusal is active.
  int times = 0;
};

// A missing, negative, fractional or non-numeric offset counts as 0, the position before the first
// publication.
std::uint64_t offsetOf(json const& request) {
  auto const it = request.find("offset");
  return it != request.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

std::string stringOf(json const& request, char const* key) {
  auto const it = request.find(key);
  return it != request.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only a JSON true counts; 1 or "true" reads as false.
bool flagOf(json const& request, char const* key) {
  auto const it = request.find(key);
  return it != request.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

// Declared outside the unnamed namespace so that it is the class the header befriends; that
// friendship lets it use the private State.
class RealtimeSession;

struct RealtimeServer::State {
  explicit State(Options o) : options(std::move(o)), acceptor(ioc) {}

  Options options;
  // Must stay above the acceptor, which is built on it and has to be destroyed before it.
  asio::io_context ioc;
  tcp::acceptor acceptor;
  std::thread thread;
  // Written before the server thread starts and not changed later, so port() reads it without the
  // lock.
  int port = 0;

  // Guarded by `lock`: read by tests, written by the server thread and the
  // scripting calls.
  mutable std::mutex lock;
  std::map<std::string, History> histories;
  std::set<std::string> attached;
  std::set<std::string> refusedChannels;
  Refusal refusal;
  std::uint32_t tokenTtl = 0;
  bool refreshRefused = false;
  bool handshakesRefused = false;
  bool silent = false;
  std::vector<std::string> received;
  int openConnections = 0;
  int connectsAccepted = 0;
  int pongs = 0;
  std::vector<int> clientCloseCodes;
  std::uint64_t nextClient = 1;
  std::uint64_t nextEpoch = 1;

  // Server thread only.
  std::vector<std::weak_ptr<RealtimeSession>> sessions;

  // The caller must hold `lock`. Creates the history on first use, and since the epoch counter is
  // shared by all channels and only rises, a reset channel can't get an old epoch back.
  History& historyLocked(std::string const& channel) {
    auto& history = histories[channel];
    if (history.epoch.empty()) history.epoch = "epoch-" + std::to_string(nextEpoch++);
    return history;
  }

  // The recovery answer for one channel: position, and the publications
  // after `request`'s offset when it asks to recover from this epoch.
  json subscriptionResultLocked(std::string const& channel, json const& request) {
    auto& history = historyLocked(channel);
    json result{{"recoverable", true}, {"epoch", history.epoch}, {"offset", history.top()}};
    if (flagOf(request, "recover")) {
      auto const from = offsetOf(request);
      bool const sameEpoch = stringOf(request, "epoch") == history.epoch;
      // Nothing between the client's offset and the oldest kept item may be missing. If the oldest
      // is 1, a client at 0 needs 1 next, and 0 + 1 >= 1 holds.
      bool const kept = history.items.empty() || from + 1 >= history.items.front().offset;
      result["was_recovering"] = true;
      // With items 1 to 5, a client at 3 recovers and gets 4 and 5. A client at 7 claims more than
      // exists and does not recover, nor does one with another epoch.
      result["recovered"] = sameEpoch && kept && from <= history.top();
      if (result["recovered"].get<bool>()) {
        json publications = json::array();
        for (auto const& item : history.items)
          if (item.offset > from) publications.push_back(json{{"offset", item.offset}, {"data", item.data}});
        if (!publications.empty()) result["publications"] = std::move(publications);
      }
    }
    return result;
  }

  void accept();
  template <typename F>
  void eachSession(F f);
};

// Pending reads and writes hold a shared pointer to the session, so it lives as long as one of
// them is outstanding. Its members are used on the server thread alone and need no lock; only the
// fields of `server` do.
class RealtimeSession : public std::enable_shared_from_this<RealtimeSession> {
 public:
  RealtimeSession(RealtimeServer::State& server, tcp::socket socket)
      : server(server), stream(std::move(socket)), pingTimer(server.ioc) {}

  void start() {
    http::async_read(stream.next_layer(), buffer, request,
                     [self = shared_from_this()](error_code ec, std::size_t) { self->onRequest(ec); });
  }

  bool subscribedTo(std::string const& channel) const { return connected && channels.count(channel) != 0; }

  // Call on the server thread. The stream allows one write at a time, so text queues up while
  // another is on its way. Text for a session that isn't open, or is closing, is dropped.
  void sendText(std::string text) {
    if (!open || closing) return;
    outbox.push_back(std::move(text));
    if (!writing) writeNext();
  }

  // Later calls do nothing, and text still waiting in the outbox is not sent. The pending read
  // then ends with an error, which leads to finish().
  void close(int code, std::string const& reason) {
    if (!open || closing) return;
    closing = true;
    pingTimer.cancel();
    stream.async_close(bws::close_reason(static_cast<bws::close_code>(code), reason),
                       [self = shared_from_this()](error_code) {});
  }

 private:
  void onRequest(error_code ec) {
    if (ec) return;
    auto target = std::string(request.target());
    // Cuts off the query, so "/connection/websocket?x=1" matches the path "/connection/websocket".
    // Without a "?" the whole target stays.
    target = target.substr(0, target.find('?'));
    bool refused = false;
    {
      std::lock_guard guard(server.lock);
      refused = server.handshakesRefused;
    }
    if (!bws::is_upgrade(request) || target != server.options.path || refused) {
      // The write refers to the response until it completes, so the handler holds a shared pointer
      // to it.
      auto response = std::make_shared<http::response<http::string_body>>(
          refused ? http::status::service_unavailable : http::status::not_found, request.version());
      response->set(http::field::content_type, "text/plain");
      response->body() = refused ? "unavailable\n" : "not found\n";
      response->prepare_payload();
      response->keep_alive(false);
      http::async_write(stream.next_layer(), *response,
                        [self = shared_from_this(), response](error_code, std::size_t) {
                          error_code ignored;
                          self->stream.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
                        });
      return;
    }
    stream.set_option(bws::stream_base::timeout::suggested(beast::role_type::server));
    // The upgrade request has already been read from the socket, so it is handed over rather than
    // read again.
    stream.async_accept(request, [self = shared_from_this()](error_code e) { self->onAccept(e); });
  }

  void onAccept(error_code ec) {
    if (ec) return;
    open = true;
    {
      std::lock_guard guard(server.lock);
      ++server.openConnections;
    }
    read();
  }

  void read() {
    stream.async_read(buffer, [self = shared_from_this()](error_code ec, std::size_t) { self->onRead(ec); });
  }

  void onRead(error_code ec) {
    if (ec) {
      // Records a code only when the client began the close. After our own close() the read ends
      // with the same error, but `closing` is set.
      if (ec == bws::error::closed && !closing) {
        std::lock_guard guard(server.lock);
        server.clientCloseCodes.push_back(static_cast<int>(stream.reason().code));
      }
      return finish();
    }
    auto const text = beast::buffers_to_string(buffer.data());
    buffer.consume(buffer.size());
    // One message may carry several commands separated by newlines. "a\nb\n" gives "a", "b" and an
    // empty tail, which is skipped.
    std::size_t start = 0;
    for (;;) {
      auto const end = text.find('\n', start);
      auto const line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!line.empty()) handle(line);
      if (end == std::string::npos) break;
      start = end + 1;
    }
    read();
  }

  void finish() {
    // Sockets that never finished the handshake weren't counted, and a second call must not count
    // down again.
    if (!open) return;
    open = false;
    pingTimer.cancel();
    std::lock_guard guard(server.lock);
    --server.openConnections;
  }

  void handle(std::string const& line) {
    bool silent = false;
    {
      std::lock_guard guard(server.lock);
      // Recorded before parsing and before the silence test, so malformed and unanswered frames
      // are listed too.
      server.received.push_back(line);
      silent = server.silent;
    }
    auto const frame = json::parse(line, nullptr, false);
    if (frame.is_discarded() || !frame.is_object()) return;
    // An empty object is the client's answer to a ping and is counted even while the server is
    // silent.
    if (frame.empty()) {
      std::lock_guard guard(server.lock);
      ++server.pongs;
      return;
    }
    if (silent) return;
    auto const idIt = frame.find("id");
    // Without an unsigned id a reply couldn't be matched to its command, so none is sent.
    if (idIt == frame.end() || !idIt->is_number_unsigned()) return;
    auto const id = idIt->get<std::uint64_t>();
    auto const requestOf = [&](char const* method) {
      auto const it = frame.find(method);
      return it != frame.end() && it->is_object() ? *it : json::object();
    };
    json reply;
    if (frame.contains("connect")) reply = onConnect(requestOf("connect"));
    else if (frame.contains("subscribe")) reply = onSubscribe(requestOf("subscribe"));
    else if (frame.contains("unsubscribe")) reply = onUnsubscribe(requestOf("unsubscribe"));
    else if (frame.contains("refresh")) reply = onRefresh(requestOf("refresh"));
    else reply = json{{"error", {{"code", 104}, {"message", "method not found"}}}};
    reply["id"] = id;
    sendText(reply.dump());
  }

  json onConnect(json const& request) {
    if (connected) return json{{"error", {{"code", 107}, {"message", "bad request"}}}};
    auto const token = stringOf(request, "token");
    // Held to the end of the call, so `tokenCheck` and `personalChannel` run under it. They must
    // not call this server's locking methods, as the mutex isn't recursive.
    std::lock_guard guard(server.lock);
    // Comes before the token check, so a connect with a bad token uses up one refusal as well.
    if (server.refusal.times > 0) {
      --server.refusal.times;
      json error{{"code", server.refusal.code}, {"message", server.refusal.message}};
      if (server.refusal.temporary) error["temporary"] = true;
      return json{{"error", std::move(error)}};
    }
    bool const accepted = server.options.tokenCheck ? server.options.tokenCheck(token) : !token.empty();
    if (!accepted) return json{{"error", {{"code", 101}, {"message", "unauthorized"}}}};
    connected = true;
    connectToken = token;
    ++server.connectsAccepted;
    json result{{"client", "client-" + std::to_string(server.nextClient++)}, {"version", "localservice"}};
    if (server.options.pingSeconds > 0) {
      result["ping"] = server.options.pingSeconds;
      if (server.options.pong) result["pong"] = true;
    }
    if (server.tokenTtl > 0) {
      result["expires"] = true;
      result["ttl"] = server.tokenTtl;
    }
    // A copy, so the personal channel joins this connection only. Being a set, it keeps a channel
    // that is both attached and personal from appearing twice.
    auto serverSide = server.attached;
    if (server.options.personalChannel) {
      auto personal = server.options.personalChannel(token);
      if (!personal.empty()) serverSide.insert(std::move(personal));
    }
    if (!serverSide.empty()) {
      json subs = json::object();
      // The positions a returning client sends for its server-side channels. The lookup below
      // tests contains() first because indexing a const object with a missing key is undefined.
      auto const asked = request.contains("subs") && request["subs"].is_object() ? request["subs"] : json::object();
      for (auto const& channel : serverSide) {
        channels.insert(channel);
        subs[channel] = server.subscriptionResultLocked(channel, asked.contains(channel) ? asked[channel] : json::object());
      }
      result["subs"] = std::move(subs);
    }
    schedulePing();
    return json{{"connect", std::move(result)}};
  }

  json onSubscribe(json const& request) {
    auto const channel = stringOf(request, "channel");
    if (!connected || channel.empty()) return json{{"error", {{"code", 107}, {"message", "bad request"}}}};
    std::lock_guard guard(server.lock);
    // Tested before the insert, so a refused channel never receives pushes. `channelCheck` runs
    // under the lock and must not call back into the server's locking methods.
    if (server.refusedChannels.count(channel) != 0 ||
        (server.options.channelCheck && !server.options.channelCheck(connectToken, channel)))
      return json{{"error", {{"code", 103}, {"message", "permission denied"}}}};
    if (!channels.insert(channel).second) return json{{"error", {{"code", 105}, {"message", "already subscribed"}}}};
    return json{{"subscribe", server.subscriptionResultLocked(channel, request)}};
  }

  json onUnsubscribe(json const& request) {
    // Also succeeds for a channel that wasn't subscribed.
    channels.erase(stringOf(request, "channel"));
    return json{{"unsubscribe", json::object()}};
  }

  json onRefresh(json const& request) {
    std::lock_guard guard(server.lock);
    bool const accepted = server.options.tokenCheck ? server.options.tokenCheck(stringOf(request, "token"))
                                                    : !stringOf(request, "token").empty();
    if (server.refreshRefused || !accepted) return json{{"error", {{"code", 109}, {"message", "token expired"}}}};
    json result = json::object();
    if (server.tokenTtl > 0) result = json{{"expires", true}, {"ttl", server.tokenTtl}};
    return json{{"refresh", std::move(result)}};
  }

  void schedulePing() {
    auto period = server.options.pingPeriod;
    // With the defaults, a period of 0 and 25 seconds, a ping goes out every 25 s. A period of 50
    // ms overrides that without changing what the connect reply announced. If both are 0, no timer
    // is set.
    if (period.count() == 0) period = std::chrono::seconds(server.options.pingSeconds);
    if (period.count() == 0) return;
    pingTimer.expires_after(period);
    // A weak pointer, so a waiting ping doesn't keep a finished session alive. Cancelling the
    // timer arrives here as an error and ends the cycle.
    pingTimer.async_wait([weak = weak_from_this()](error_code ec) {
      auto self = weak.lock();
      if (ec || !self || !self->open) return;
      bool silent = false;
      {
        std::lock_guard guard(self->server.lock);
        silent = self->server.silent;
      }
      if (!silent) self->sendText("{}");
      // Rearmed even when silent, so pings resume once silence is lifted.
      self->schedulePing();
    });
  }

  void writeNext() {
    writing = true;
    stream.text(true);
    // The buffer points into the front string, which must stay in place until the write completes.
    // Appending to a deque doesn't move its elements, so sendText() may add more meanwhile.
    stream.async_write(asio::buffer(outbox.front()), [self = shared_from_this()](error_code ec, std::size_t) {
      self->writing = false;
      self->outbox.pop_front();
      if (ec) {
        self->outbox.clear();
        return;
      }
      if (!self->outbox.empty() && self->open && !self->closing) self->writeNext();
    });
  }

  RealtimeServer::State& server;
  bws::stream<tcp::socket> stream;
  asio::steady_timer pingTimer;
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  std::deque<std::string> outbox;
  std::set<std::string> channels;
  // Set once the WebSocket handshake is done; `connected` follows later, when the connect command
  // is accepted.
  bool open = false;
  bool closing = false;
  bool writing = false;
  bool connected = false;
  std::string connectToken;  // the token the connection was accepted with
};

void RealtimeServer::State::accept() {
  acceptor.async_accept([this](error_code ec, tcp::socket socket) {
    if (ec) return;
    auto session = std::make_shared<RealtimeSession>(*this, std::move(socket));
    // Each new connection clears out ended sessions, so the list doesn't grow with every
    // reconnect.
    std::erase_if(sessions, [](auto const& weak) { return weak.expired(); });
    sessions.push_back(session);
    session->start();
    accept();
  });
}

template <typename F>
void RealtimeServer::State::eachSession(F f) {
  // For the server thread only. Locking the pointer keeps the session alive while `f` runs.
  for (auto const& weak : sessions)
    if (auto session = weak.lock()) f(*session);
}

// Throws if the host isn't a valid address or the port can't be bound.
RealtimeServer::RealtimeServer(Options options) : state(std::make_shared<State>(std::move(options))) {
  tcp::endpoint endpoint(asio::ip::make_address(state->options.host),
                         static_cast<std::uint16_t>(state->options.port));
  state->acceptor.open(endpoint.protocol());
  state->acceptor.set_option(asio::socket_base::reuse_address(true));
  state->acceptor.bind(endpoint);
  state->acceptor.listen();
  // Asked of the socket, because with port 0 the system picks the number.
  state->port = state->acceptor.local_endpoint().port();
  // Must come before the thread starts: run() returns at once when the context has no work, and
  // the pending accept is that work.
  state->accept();
  state->thread = std::thread([s = state.get()] { s->ioc.run(); });
}

// The thread and the posted handlers use a plain pointer to the state, so the thread has to end
// before the state is released.
RealtimeServer::~RealtimeServer() {
  state->ioc.stop();
  if (state->thread.joinable()) state->thread.join();
}

int RealtimeServer::port() const { return state->port; }

std::string RealtimeServer::url() const {
  return "ws://" + state->options.host + ":" + std::to_string(state->port) + state->options.path;
}

std::uint64_t RealtimeServer::publish(std::string const& channel, json data) {
  std::uint64_t offset = 0;
  json push;
  {
    std::lock_guard guard(state->lock);
    auto& history = state->historyLocked(channel);
    // An empty channel has top 0, so its first publication gets offset 1.
    offset = history.top() + 1;
    history.items.push_back(Publication{offset, data});
    push = json{{"push", {{"channel", channel}, {"pub", {{"offset", offset}, {"data", std::move(data)}}}}}};
  }
  // Sessions belong to the server thread, so the push is handed over to it, and this call returns
  // without waiting for delivery.
  asio::post(state->ioc, [s = state.get(), channel, text = push.dump()] {
    s->eachSession([&](RealtimeSession& session) {
      if (session.subscribedTo(channel)) session.sendText(text);
    });
  });
  return offset;
}

// Recreated at once under a fresh epoch, with offsets starting at 1 again. A client that asks to
// recover with the old epoch is told it did not recover.
void RealtimeServer::resetHistory(std::string const& channel) {
  std::lock_guard guard(state->lock);
  state->histories.erase(channel);
  state->historyLocked(channel);
}

void RealtimeServer::attach(std::string const& channel) {
  std::lock_guard guard(state->lock);
  state->attached.insert(channel);
}

// Replaces an earlier refusal along with what was left of its count.
void RealtimeServer::refuseConnects(int code, std::string message, bool temporary, int times) {
  std::lock_guard guard(state->lock);
  state->refusal = Refusal{code, std::move(message), temporary, times};
}

void RealtimeServer::refuseChannel(std::string const& channel) {
  std::lock_guard guard(state->lock);
  state->refusedChannels.insert(channel);
}

void RealtimeServer::setTokenTtl(std::uint32_t seconds) {
  std::lock_guard guard(state->lock);
  state->tokenTtl = seconds;
}

void RealtimeServer::refuseRefresh(bool refuse) {
  std::lock_guard guard(state->lock);
  state->refreshRefused = refuse;
}

void RealtimeServer::refuseHandshakes(bool refuse) {
  std::lock_guard guard(state->lock);
  state->handshakesRefused = refuse;
}

void RealtimeServer::setSilent(bool silent) {
  std::lock_guard guard(state->lock);
  state->silent = silent;
}

// Returns before the connections are closed; the closing happens on the server thread.
void RealtimeServer::drop(int code, std::string const& reason) {
  asio::post(state->ioc, [s = state.get(), code, reason] {
    s->eachSession([&](RealtimeSession& session) { session.close(code, reason); });
  });
}

// Also reaches connections that haven't sent a connect command yet. The text isn't checked, so it
// may be malformed JSON.
void RealtimeServer::sendRaw(std::string const& text) {
  asio::post(state->ioc, [s = state.get(), text] {
    s->eachSession([&](RealtimeSession& session) { session.sendText(text); });
  });
}

std::vector<std::string> RealtimeServer::received() const {
  std::lock_guard guard(state->lock);
  return state->received;
}

int RealtimeServer::openConnections() const {
  std::lock_guard guard(state->lock);
  return state->openConnections;
}

int RealtimeServer::connectsAccepted() const {
  std::lock_guard guard(state->lock);
  return state->connectsAccepted;
}

int RealtimeServer::pongs() const {
  std::lock_guard guard(state->lock);
  return state->pongs;
}

std::vector<int> RealtimeServer::clientCloseCodes() const {
  std::lock_guard guard(state->lock);
  return state->clientCloseCodes;
}

// `done` is tested before the deadline, so it runs at least once even with a limit of 0. No lock
// is held here, so it may call the getters above.
bool RealtimeServer::waitUntil(std::function<bool()> const& done, std::chrono::milliseconds limit) {
  auto const deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace talvoro::localservice
