// The network WebSocket on Boost.Beast: one io_context and one thread per
// connection, plain or TLS.
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "platform/report/signal_stack.h"
#include "platform/websocket/websocket.h"
#include "platform/websocket/websocket_url.h"

namespace talvoro::websocket {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bws = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

constexpr auto kOpenTimeout = std::chrono::seconds(60);
// How long a closing handshake may take before the connection is cut.
constexpr auto kCloseTimeout = std::chrono::seconds(3);

class Connection {
 public:
  virtual ~Connection() = default;
  virtual void begin() = 0;
  virtual void send(std::string text, bool binary) = 0;
  virtual void close(int code, std::string reason) = 0;
};

template <bool Secure>
class Session : public Connection, public std::enable_shared_from_this<Session<Secure>> {
  using Stream = std::conditional_t<Secure, bws::stream<beast::ssl_stream<beast::tcp_stream>>,
                                    bws::stream<beast::tcp_stream>>;

 public:
  // `tls` is used only by secure sessions and may be null for plain ones.
  Session(asio::io_context& context, ssl::context* tls, Url url, Headers headers,
          WebSocket::Callback const& callback, std::size_t maxMessage)
      : ioc(context),
        resolver(ioc),
        stream(makeStream(ioc, tls)),
        guard(ioc),
        url(std::move(url)),
        headers(std::move(headers)),
        callback(callback) {
    stream.read_message_max(maxMessage);
  }

  void begin() override {
    resolver.async_resolve(url.host, url.port, [self = this->shared_from_this()](error_code ec, tcp::resolver::results_type results) {
      self->onResolve(ec, std::move(results));
    });
  }

  void send(std::string text, bool binary) override {
    asio::post(ioc, [weak = this->weak_from_this(), text = std::move(text), binary]() mutable {
      auto self = weak.lock();
      if (!self || !self->open || self->closing) return;
      self->outbox.push_back({std::move(text), binary});
      if (!self->writing) self->writeNext();
    });
  }

  void close(int code, std::string reason) override {
    asio::post(ioc, [weak = this->weak_from_this(), code, reason = std::move(reason)]() mutable {
      if (auto self = weak.lock()) self->beginClose(code, std::move(reason));
    });
  }

 private:
  static Stream makeStream(asio::io_context& context, ssl::context* tls) {
    if constexpr (Secure) return Stream(context, *tls);
    else return Stream(context);
  }

  void onResolve(error_code ec, tcp::resolver::results_type results) {
    if (ec || closing) return fail(ec);
    auto& tcpStream = beast::get_lowest_layer(stream);
    tcpStream.expires_after(kOpenTimeout);
    tcpStream.async_connect(results, [self = this->shared_from_this()](error_code e, tcp::endpoint const&) {
      self->onConnect(e);
    });
  }

  void onConnect(error_code ec) {
    if (ec || closing) return fail(ec);
    if constexpr (Secure) {
      auto& tlsStream = stream.next_layer();
      // Server name indication, and the certificate must name this host.
      if (!SSL_set_tlsext_host_name(tlsStream.native_handle(), url.host.c_str()))
        return fail(error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category()));
      tlsStream.set_verify_mode(ssl::verify_peer);
      tlsStream.set_verify_callback(ssl::host_name_verification(url.host));
      tlsStream.async_handshake(ssl::stream_base::client, [self = this->shared_from_this()](error_code e) {
        self->onTransportReady(e);
      });
    } else {
      onTransportReady(ec);
    }
  }

  void onTransportReady(error_code ec) {
    if (ec || closing) return fail(ec);
    beast::get_lowest_layer(stream).expires_never();
    bws::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = kOpenTimeout;
    timeouts.idle_timeout = bws::stream_base::none();
    timeouts.keep_alive_pings = false;
    stream.set_option(timeouts);
    bws::permessage_deflate deflate;
    deflate.client_enable = false;
    deflate.server_enable = false;
    stream.set_option(deflate);
    stream.set_option(bws::stream_base::decorator([extra = headers](bws::request_type& request) {
      for (auto const& [name, value] : extra) request.set(name, value);
    }));
    stream.async_handshake(url.hostHeader, url.target, [self = this->shared_from_this()](error_code e) {
      self->onHandshake(e);
    });
  }

  void onHandshake(error_code ec) {
    if (ec) return fail(ec);
    open = true;
    report(Message{Message::Type::open, {}, 0, {}});
    if (closing) {
      sendClose();
    } else if (!outbox.empty()) {
      writeNext();
    }
    read();
  }

  void read() {
    stream.async_read(buffer, [self = this->shared_from_this()](error_code ec, std::size_t) {
      self->onRead(ec);
    });
  }

  void onRead(error_code ec) {
    if (ec) {
      if (closing) return reportClose(closeCode, closeReason);
      if (ec == bws::error::closed) {
        auto const& why = stream.reason();
        return reportClose(static_cast<int>(why.code), std::string(why.reason.c_str()));
      }
      return reportError(ec.message());
    }
    report(Message{stream.got_text() ? Message::Type::text : Message::Type::binary,
                   beast::buffers_to_string(buffer.data()), 0, {}});
    buffer.consume(buffer.size());
    read();
  }

  void writeNext() {
    writing = true;
    stream.text(!outbox.front().second);
    stream.async_write(asio::buffer(outbox.front().first), [self = this->shared_from_this()](error_code ec, std::size_t) {
      self->writing = false;
      self->outbox.pop_front();
      if (self->closing) {
        if (!self->closeSent) self->sendClose();
        return;
      }
      if (ec) return;  // the pending read reports what broke
      if (!self->outbox.empty()) self->writeNext();
    });
  }

  void beginClose(int code, std::string reason) {
    if (closing || finished) return;
    closing = true;
    closeCode = code;
    closeReason = std::move(reason);
    guard.expires_after(kCloseTimeout);
    guard.async_wait([weak = this->weak_from_this()](error_code ec) {
      if (ec) return;
      if (auto self = weak.lock()) self->cut();
    });
    if (!open) {
      // Still opening: abandon it; the pending step fails and reports.
      resolver.cancel();
      cut();
      return;
    }
    if (!writing) sendClose();
  }

  void sendClose() {
    closeSent = true;
    bws::close_reason why(static_cast<bws::close_code>(closeCode), closeReason);
    stream.async_close(why, [self = this->shared_from_this()](error_code ec) {
      if (ec) self->cut();  // the pending read then ends with an error
    });
  }

  void cut() {
    error_code ignored;
    beast::get_lowest_layer(stream).socket().close(ignored);
  }

  void fail(error_code ec) {
    if (closing) return reportClose(closeCode, closeReason);
    reportError(ec ? ec.message() : "closed");
  }

  void reportClose(int code, std::string reason) {
    report(Message{Message::Type::close, {}, code, std::move(reason)});
  }
  void reportError(std::string reason) {
    report(Message{Message::Type::error, {}, 1006, std::move(reason)});
  }

  void report(Message const& message) {
    if (finished) return;
    if (message.type == Message::Type::close || message.type == Message::Type::error) {
      finished = true;
      open = false;
      guard.cancel();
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
    if (finished) ioc.stop();
  }

  asio::io_context& ioc;
  tcp::resolver resolver;
  Stream stream;
  asio::steady_timer guard;
  Url url;
  Headers headers;
  WebSocket::Callback const& callback;
  beast::flat_buffer buffer;
  std::deque<std::pair<std::string, bool>> outbox;  // bytes, binary
  bool open = false;
  bool writing = false;
  bool closing = false;
  bool closeSent = false;
  bool finished = false;
  int closeCode = 1000;
  std::string closeReason;
};

std::atomic<int> caLoads{0};

// The system's CA certificates are read once per process, by the first
// secure connection: every secure session shares this context. It is never
// freed, so no session outlives it.
ssl::context& sharedTlsContext() {
  static ssl::context* const shared = [] {
    auto* context = new ssl::context(ssl::context::tls_client);
    context->set_default_verify_paths();
    context->set_verify_mode(ssl::verify_peer);
    caLoads.fetch_add(1);
    return context;
  }();
  return *shared;
}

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
    stop(1000, "Normal closure");
    std::lock_guard lock(mutex);
    auto parsed = parseUrl(address);
    if (!parsed) {
      thread = std::thread([this] {
        reporter::ensureSignalStack();
        if (callback) callback(Message{Message::Type::error, {}, 1006, "unsupported address"});
      });
      return;
    }
    context = std::make_unique<asio::io_context>(1);
    if (parsed->secure)
      current = std::make_shared<Session<true>>(*context, &sharedTlsContext(), std::move(*parsed), headers, callback,
                                               maxMessage);
    else
      current = std::make_shared<Session<false>>(*context, nullptr, std::move(*parsed), headers, callback, maxMessage);
    current->begin();
    thread = std::thread([ioc = context.get()] {
      reporter::ensureSignalStack();
      ioc->run();
    });
  }

  void stop(int code, std::string const& reason) override {
    std::shared_ptr<Connection> connection;
    std::unique_ptr<asio::io_context> ioc;
    std::thread worker;
    {
      std::lock_guard lock(mutex);
      connection = std::move(current);
      ioc = std::move(context);
      worker = std::move(thread);
    }
    if (connection) connection->close(code, reason);
    if (worker.joinable()) worker.join();
    connection.reset();
    // Destroying the context releases the handlers it still holds, and with
    // them the connection.
    ioc.reset();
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

 private:
  std::mutex mutex;
  Callback callback;
  std::string address;
  Headers headers;
  std::size_t maxMessage = 16 * 1024 * 1024;
  std::unique_ptr<asio::io_context> context;
  std::shared_ptr<Connection> current;
  std::thread thread;
};

}  // namespace

std::unique_ptr<WebSocket> makeWebSocket() { return std::make_unique<BeastWebSocket>(); }

namespace detail {
int caBundleLoads() { return caLoads.load(); }
}  // namespace detail

}  // namespace talvoro::websocket
