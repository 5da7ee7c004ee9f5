// The network WebSocket: one event loop and one thread per connection, plain
// or TLS, over the library steps of beast_transport.h.
#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/report/signal_stack.h"
#include "platform/websocket/beast_transport.h"
#include "platform/websocket/websocket.h"
#include "platform/websocket/websocket_url.h"

namespace talvoro::websocket {
namespace {

using detail::Loop;
using detail::Outcome;
using detail::Transport;

// Goes to the connect step and again to the handshake step, so each of them is given the full 60
// seconds.
constexpr auto kOpenTimeout = std::chrono::seconds(60);
// How long a closing handshake may take before the connection is cut.
constexpr auto kCloseTimeout = std::chrono::seconds(3);
// Binary messages waiting to be written at most (see websocket.h).
constexpr std::size_t kBinaryWaiting = 16;

// One connection's rules: its steps in order, the outbox, the closing
// handshake and the one final report. Runs on the loop's thread.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Loop& loop, std::unique_ptr<Transport> transport, Url url, Headers headers,
          std::chrono::milliseconds idle, WebSocket::Callback const& callback)
      : loop(loop),
        transport(std::move(transport)),
        url(std::move(url)),
        headers(std::move(headers)),
        idle(idle),
        callback(callback) {}

  // Needs a shared_ptr that already owns the session, so it cannot be called from the constructor.
  // Each step's handler holds a strong reference, which keeps the session alive while that step is
  // pending.
  void begin() {
    transport->resolve(url.host, url.port, [self = shared_from_this()](Outcome const& outcome) {
      self->onResolve(outcome);
    });
  }

  // Any thread may call this: the work is posted, so the outbox and the flags are touched on the
  // loop's thread. Whether the connection is open is judged when the posted work runs, not when
  // send is called. The weak reference keeps queued work from prolonging the session's life.
  void send(std::string text, bool binary) {
    loop.post([weak = weak_from_this(), text = std::move(text), binary]() mutable {
      auto self = weak.lock();
      if (!self || !self->open || self->closing) return;
      // Makes room before the new message is added, so the new one is never the one dropped.
      if (binary) self->dropStaleBinary();
      self->outbox.push_back({std::move(text), binary});
      // One write runs at a time. If one is under way, its handler goes on with this message.
      if (!self->writing) self->writeNext();
    });
  }

  void close(int code, std::string reason) {
    loop.post([weak = weak_from_this(), code, reason = std::move(reason)]() mutable {
      if (auto self = weak.lock()) self->beginClose(code, std::move(reason));
    });
  }

 private:
  void onResolve(Outcome const& outcome) {
    // A step may still succeed after close() was asked for; the opening ends here then too,
    // instead of going on to connect.
    if (outcome.failed || closing) return fail(outcome);
    transport->connect(kOpenTimeout, [self = shared_from_this()](Outcome const& connected) {
      self->onConnect(connected);
    });
  }

  void onConnect(Outcome const& outcome) {
    if (outcome.failed || closing) return fail(outcome);
    transport->secure(url.host, [self = shared_from_this()](Outcome const& secured) {
      self->onTransportReady(secured);
    });
  }

  void onTransportReady(Outcome const& outcome) {
    if (outcome.failed || closing) return fail(outcome);
    transport->handshake(url, headers, kOpenTimeout, idle, [self = shared_from_this()](Outcome const& shaken) {
      self->onHandshake(shaken);
    });
  }

  void onHandshake(Outcome const& outcome) {
    // Unlike in the earlier steps, closing is no failure here: the connection exists, so it is
    // reported open and then closed with a proper handshake.
    if (outcome.failed) return fail(outcome);
    open = true;
    report(Message{Message::Type::open, {}, 0, {}});
    if (closing) {
      sendClose();
    } else if (!outbox.empty()) {
      writeNext();
    }
    // Started even when closing, because the end of the pending read is what brings the final
    // report, also after a failed write or a cut.
    read();
  }

  void read() {
    transport->read([self = shared_from_this()](Outcome const& outcome, std::string message, bool text) {
      self->onRead(outcome, std::move(message), text);
    });
  }

  void onRead(Outcome const& outcome, std::string message, bool text) {
    if (outcome.failed) {
      // The order decides what the listener hears. A close asked for on this side is reported with
      // its own code however the read ended, then comes a close by the peer, and what remains is
      // an error.
      if (closing) return reportClose(closeCode, closeReason);
      if (outcome.peerClosed) return reportClose(outcome.closeCode, outcome.closeReason);
      return reportError(outcome.error);
    }
    report(Message{text ? Message::Type::text : Message::Type::binary, std::move(message), 0, {}});
    // The next read is asked for after the callback has returned, so messages reach the listener
    // one by one and in order.
    read();
  }

  void writeNext() {
    writing = true;
    // The message is popped in the handler and not before, so while writing is set the front entry
    // is the one in flight.
    transport->write(outbox.front().first, outbox.front().second, [self = shared_from_this()](Outcome const& outcome) {
      self->writing = false;
      self->outbox.pop_front();
      // beginClose leaves the closing frame to this handler when a write is under way. It goes out
      // ahead of whatever else waits in the outbox, which is no longer written.
      if (self->closing) {
        if (!self->closeSent) self->sendClose();
        return;
      }
      if (outcome.failed) return;  // the pending read reports what broke
      if (!self->outbox.empty()) self->writeNext();
    });
  }

  // Binary messages past kBinaryWaiting in the outbox: the oldest waiting
  // goes. Text messages are never dropped.
  void dropStaleBinary() {
    std::size_t waiting = 0;
    // Skips the entry being written, which can't be taken back. With a write under way and 17
    // binary entries, 16 are waiting and the one at index 1 goes.
    for (std::size_t i = writing ? 1 : 0; i < outbox.size(); ++i) waiting += outbox[i].second ? 1 : 0;
    if (waiting < kBinaryWaiting) return;
    auto oldest = std::find_if(outbox.begin() + (writing ? 1 : 0), outbox.end(), [](auto const& m) { return m.second; });
    outbox.erase(oldest);
  }

  void beginClose(int code, std::string reason) {
    // The first close wins; later ones change neither the code nor the reason.
    if (closing || finished) return;
    closing = true;
    closeCode = code;
    closeReason = std::move(reason);
    // If the peer never answers, the cut makes the pending read fail, and that is reported as the
    // close asked for. The final report cancels the guard.
    transport->startGuard(kCloseTimeout, [weak = weak_from_this()] {
      if (auto self = weak.lock()) self->transport->cut();
    });
    if (!open) {
      // Still opening: abandon it; the pending step fails and reports.
      transport->cancelResolve();
      transport->cut();
      return;
    }
    if (!writing) sendClose();
  }

  void sendClose() {
    closeSent = true;
    transport->close(closeCode, closeReason, [self = shared_from_this()](Outcome const& outcome) {
      if (outcome.failed) self->transport->cut();  // the pending read then ends with an error
    });
  }

  void fail(Outcome const& outcome) {
    // An opening abandoned through close() ends as a close with the caller's code, not as an
    // error.
    if (closing) return reportClose(closeCode, closeReason);
    reportError(outcome.failed ? outcome.error : "closed");
  }

  void reportClose(int code, std::string reason) {
    report(Message{Message::Type::close, {}, code, std::move(reason)});
  }
  void reportError(std::string reason) {
    report(Message{Message::Type::error, {}, 1006, std::move(reason)});
  }

  // All messages to the listener pass through here. The first close or error sets finished, and
  // anything after it is swallowed, which gives each connection a single final report.
  void report(Message const& message) {
    if (finished) return;
    if (message.type == Message::Type::close || message.type == Message::Type::error) {
      finished = true;
      open = false;
      transport->cancelGuard();
      outbox.clear();
    }
    if (callback) {
      try {
        callback(message);
      } catch (...) {
        // A listener's failure must not end the socket thread.
      }
    }
    // The connection is over: end the thread now rather than when the
    // stream's own timers run out.
    if (finished) loop.stop();
  }

  Loop& loop;
  std::unique_ptr<Transport> transport;
  Url url;
  Headers headers;
  std::chrono::milliseconds idle;
  // Refers to BeastWebSocket's member and is no copy, so the socket has to outlive the connection;
  // its destructor sees to that by calling stop.
  WebSocket::Callback const& callback;
  std::deque<std::pair<std::string, bool>> outbox;  // bytes, binary
  bool open = false;
  bool writing = false;
  bool closing = false;
  bool closeSent = false;
  bool finished = false;
  int closeCode = 1000;
  std::string closeReason;
};

// Each start builds a new loop, transport, session and thread, and stop takes them down again. The
// settings are kept here between connections and guarded by the mutex.
class BeastWebSocket final : public WebSocket {
 public:
  BeastWebSocket() = default;
  ~BeastWebSocket() override { stop(1000, "Normal closure"); }

  void setCallback(Callback value) override {
    std::lock_guard lock(mutex);
    callback = std::move(value);
  }
  void setUrl(std::string value) override {
    std::lock_guard lock(mutex);
    address = std::move(value);
  }
  void setHeaders(Headers value) override {
    std::lock_guard lock(mutex);
    headers = std::move(value);
  }

  void start() override {
    // Comes before the lock because stop takes the same mutex, which is not recursive.
    stop(1000, "Normal closure");
    std::lock_guard lock(mutex);
    auto parsed = parseUrl(address);
    if (!parsed) {
      // The error is delivered from a thread of its own, so the caller hears of it as of any other
      // failure and never from inside start().
      thread = std::thread([this] {
        reporter::ensureSignalStack();
        if (callback) callback(Message{Message::Type::error, {}, 1006, "unsupported address"});
      });
      return;
    }
    context = std::make_unique<Loop>();
    auto transport = detail::makeTransport(*context, parsed->secure, maxMessage);
    current = std::make_shared<Session>(*context, std::move(transport), std::move(*parsed), headers, idle, callback);
    // The loop is not running yet, so the first step can be set off from the caller's thread.
    current->begin();
    thread = std::thread([loop = context.get()] {
      reporter::ensureSignalStack();
      loop->run();
    });
  }

  void stop(int code, std::string const& reason) override {
    std::shared_ptr<Session> connection;
    std::unique_ptr<Loop> loop;
    std::thread worker;
    {
      // Everything is moved out under the lock and joined outside it. A callback still running on
      // that thread may call send or close, which need the mutex, and holding it during the join
      // would deadlock. They find no current connection and do nothing.
      std::lock_guard lock(mutex);
      connection = std::move(current);
      loop = std::move(context);
      worker = std::move(thread);
    }
    if (connection) connection->close(code, reason);
    // Returns once the final report has stopped the loop.
    if (worker.joinable()) worker.join();
    connection.reset();
    // Destroying the loop releases the handlers it still holds, and with
    // them the connection.
    loop.reset();
  }

  // Posting happens under the lock, so the context cannot go meanwhile.
  void close(int code, std::string const& reason) override {
    std::lock_guard lock(mutex);
    if (current) current->close(code, reason);
  }

  void send(std::string const& text) override {
    std::lock_guard lock(mutex);
    if (current) current->send(text, false);
  }

  void sendBinary(std::string const& bytes) override {
    std::lock_guard lock(mutex);
    if (current) current->send(bytes, true);
  }

  void setMaxMessageSize(std::size_t bytes) override {
    std::lock_guard lock(mutex);
    maxMessage = bytes;
  }

  void setIdleTimeout(std::chrono::milliseconds value) override {
    std::lock_guard lock(mutex);
    idle = value;
  }

 private:
  std::mutex mutex;
  Callback callback;
  std::string address;
  Headers headers;
  std::size_t maxMessage = 16 * 1024 * 1024;
  std::chrono::milliseconds idle{0};
  std::unique_ptr<Loop> context;
  std::shared_ptr<Session> current;
  std::thread thread;
};

}  // namespace

std::unique_ptr<WebSocket> makeWebSocket() { return std::make_unique<BeastWebSocket>(); }

}  // namespace talvoro::websocket
