// The network WebSocket's library side on Boost.Beast: one io_context per
// connection, plain or TLS. Nothing here decides; beast_websocket.cpp does.
#include "platform/websocket/beast_transport.h"

#include <atomic>
#include <optional>
#include <type_traits>
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace talvoro::websocket::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bws = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

// The 1 is a hint to Asio that a single thread will run this context; other threads may still post
// to it.
struct Loop::State {
  asio::io_context context{1};
};

Loop::Loop() : impl(std::make_unique<State>()) {}
Loop::~Loop() = default;

// Work is queued, never run inside this call, even when the caller is already on the loop's
// thread. It waits until run() is under way.
void Loop::post(std::function<void()> work) { asio::post(impl->context, std::move(work)); }
// Once it has returned, for want of work or after stop(), the context counts as stopped and a
// further run() returns at once.
void Loop::run() { impl->context.run(); }
void Loop::stop() { impl->context.stop(); }

namespace {

std::atomic<int> caLoads{0};

// The system's CA certificates are read once per process, by the first
// secure connection: every secure session shares this context. It is never
// freed, so no session outlives it.
ssl::context& sharedTlsContext() {
  // The language runs this initialiser once even when several connection threads arrive together,
  // so caLoads goes from 0 to 1 and stays there.
  static ssl::context* const shared = [] {
    auto* context = new ssl::context(ssl::context::tls_client);
    context->set_default_verify_paths();
    context->set_verify_mode(ssl::verify_peer);
    caLoads.fetch_add(1);
    return context;
  }();
  return *shared;
}

Outcome outcomeOf(error_code const& ec) {
  Outcome outcome;
  if (ec) {
    outcome.failed = true;
    outcome.error = ec.message();
  }
  return outcome;
}

// Secure picks the stream's layers at compile time: WebSocket over TLS over TCP, or WebSocket
// directly over TCP. The steps build on each other and run in the order resolve, connect, secure,
// handshake, then reads and writes.
template <bool Secure>
class BeastTransport final : public Transport {
  using Stream = std::conditional_t<Secure, bws::stream<beast::ssl_stream<beast::tcp_stream>>,
                                    bws::stream<beast::tcp_stream>>;

 public:
  BeastTransport(asio::io_context& context, std::size_t maxMessage)
      : resolver(context), stream(makeStream(context)), guard(context) {
    // A longer incoming message makes the read fail instead of growing the buffer further.
    stream.read_message_max(maxMessage);
  }

  void resolve(std::string const& host, std::string const& port, Done done) override {
    resolver.async_resolve(host, port, [this, done = std::move(done)](error_code ec, tcp::resolver::results_type found) {
      // Kept in the object because connect() takes its addresses from here, so it must follow a
      // resolve that succeeded.
      resolved = std::move(found);
      done(outcomeOf(ec));
    });
  }

  void connect(std::chrono::steady_clock::duration timeout, Done done) override {
    auto& tcpStream = beast::get_lowest_layer(stream);
    // The deadline belongs to the TCP stream, not to this one call: it goes on running through the
    // TLS handshake until handshake() lifts it.
    tcpStream.expires_after(timeout);
    tcpStream.async_connect(resolved, [done = std::move(done)](error_code ec, tcp::endpoint const&) {
      done(outcomeOf(ec));
    });
  }

  void secure(std::string const& host, Done done) override {
    // A plain stream has no TLS layer, so this branch must not even be compiled for it.
    if constexpr (Secure) {
      auto& tlsStream = stream.next_layer();
      // Server name indication, and the certificate must name this host.
      if (!SSL_set_tlsext_host_name(tlsStream.native_handle(), host.c_str()))
        return done(outcomeOf(error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category())));
      tlsStream.set_verify_mode(ssl::verify_peer);
      // verify_peer checks that the certificate chain leads to a known CA; this callback adds the
      // check of the name. With the chain alone, a valid certificate for another host would pass.
      // Both must be set before the handshake starts.
      tlsStream.set_verify_callback(ssl::host_name_verification(host));
      tlsStream.async_handshake(ssl::stream_base::client, [done = std::move(done)](error_code ec) {
        done(outcomeOf(ec));
      });
    } else {
      (void)host;
      // Here the callback runs before secure() returns, unlike in the TLS case, where it normally
      // comes later from the loop.
      done(Outcome{});
    }
  }

  void handshake(Url const& url, Headers const& headers, std::chrono::steady_clock::duration timeout,
                 std::chrono::steady_clock::duration idle, Done done) override {
    // From here the WebSocket layer keeps its own time-outs. The TCP deadline left from connect()
    // would otherwise still expire and cut a healthy connection.
    beast::get_lowest_layer(stream).expires_never();
    bws::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = timeout;
    // Zero has to become none(), since a zero duration would be a real time-out. Pings depend on
    // the idle timer and are switched off with it.
    timeouts.idle_timeout = idle.count() > 0 ? idle : bws::stream_base::none();
    timeouts.keep_alive_pings = idle.count() > 0;
    stream.set_option(timeouts);
    bws::permessage_deflate deflate;
    deflate.client_enable = false;
    deflate.server_enable = false;
    stream.set_option(deflate);
    // The headers are copied into the decorator because it runs later, when the request is built.
    // set() replaces a field of the same name, so the last of two equal names wins.
    stream.set_option(bws::stream_base::decorator([extra = headers](bws::request_type& request) {
      for (auto const& [name, value] : extra) request.set(name, value);
    }));
    stream.async_handshake(url.hostHeader, url.target, [done = std::move(done)](error_code ec) {
      done(outcomeOf(ec));
    });
  }

  void read(Received received) override {
    stream.async_read(buffer, [this, received = std::move(received)](error_code ec, std::size_t) {
      Outcome outcome = outcomeOf(ec);
      // The peer's close arrives as an error, so failed is set as well; peerClosed is what tells
      // it from a broken connection.
      if (ec == bws::error::closed) {
        auto const& why = stream.reason();
        outcome.peerClosed = true;
        outcome.closeCode = static_cast<int>(why.code);
        outcome.closeReason = std::string(why.reason.c_str());
      }
      std::string message;
      bool const text = stream.got_text();
      if (!ec) {
        message = beast::buffers_to_string(buffer.data());
        // Each read adds to the buffer, so without this the next message would begin with the
        // bytes of the last one.
        buffer.consume(buffer.size());
      }
      received(outcome, std::move(message), text);
    });
  }

  void write(std::string const& bytes, bool binary, Done done) override {
    // Text or binary is a setting of the stream, not an argument of the write, so it must be set
    // before each message. Beast allows one write at a time: the next may start only after done.
    stream.text(!binary);
    stream.async_write(asio::buffer(bytes), [done = std::move(done)](error_code ec, std::size_t) {
      done(outcomeOf(ec));
    });
  }

  void close(int code, std::string const& reason, Done done) override {
    // A close frame has room for at most 123 bytes of reason, so the caller must keep within that.
    bws::close_reason why(static_cast<bws::close_code>(code), reason);
    stream.async_close(why, [done = std::move(done)](error_code ec) { done(outcomeOf(ec)); });
  }

  void cancelResolve() override { resolver.cancel(); }

  void cut() override {
    // A failure to close is of no use to the caller.
    error_code ignored;
    beast::get_lowest_layer(stream).socket().close(ignored);
  }

  void startGuard(std::chrono::steady_clock::duration after, std::function<void()> expired) override {
    // Setting a new expiry cancels a wait still pending, which then ends with an error and does
    // not call its expired. Started twice with 5 seconds, the guard fires once, 5 seconds after
    // the second start.
    guard.expires_after(after);
    guard.async_wait([expired = std::move(expired)](error_code ec) {
      if (!ec) expired();
    });
  }

  void cancelGuard() override { guard.cancel(); }

 private:
  static Stream makeStream(asio::io_context& context) {
    // The first secure transport made in the process loads the CA certificates here, before any
    // network step.
    if constexpr (Secure) return Stream(context, sharedTlsContext());
    else return Stream(context);
  }

  tcp::resolver resolver;
  tcp::resolver::results_type resolved;
  Stream stream;
  asio::steady_timer guard;
  beast::flat_buffer buffer;
};

}  // namespace

// The resolver, stream and timer are all bound to this loop's context, so their asynchronous
// callbacks come only while loop.run() is running.
std::unique_ptr<Transport> makeTransport(Loop& loop, bool secure, std::size_t maxMessage) {
  if (secure) return std::make_unique<BeastTransport<true>>(loop.impl->context, maxMessage);
  return std::make_unique<BeastTransport<false>>(loop.impl->context, maxMessage);
}

int caBundleLoads() { return caLoads.load(); }

}  // namespace talvoro::websocket::detail
