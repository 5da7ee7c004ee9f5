// The program's HTTP exchanges: one request description, one blocking
// perform, one answer. Every user (API client, sign-in, problem reports,
// avatars, content audio, uploads, updates) goes through a `Client`, so tests
// can put a `FakeClient` in its place.
//
// The rules every exchange follows:
// - only http and https addresses, also after a redirect;
// - redirects are followed only when the request asks for it, never from
//   https to http, and credentials (Authorization, Proxy-Authorization,
//   Cookie, X-API-Key, apikey) are dropped once a redirect leaves the
//   original scheme, host and port;
// - a header name or value holding CR, LF or NUL refuses the request before
//   anything is sent;
// - a POST, PUT or PATCH without a body sends an empty one (Content-Length: 0);
// - TLS peer and host name checks always stay on; a test may name its own CA
//   file, nothing can turn verification off.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talvoro::http {

// Header fields in arrival order, duplicates kept; names compare without
// regard to ASCII case.
class Headers {
 public:
  using Field = std::pair<std::string, std::string>;

  Headers() = default;
  Headers(std::initializer_list<Field> fields) : list(fields) {}

  void add(std::string name, std::string value) { list.emplace_back(std::move(name), std::move(value)); }
  // Replaces every field of that name with one field.
  void set(std::string name, std::string value);
  void remove(std::string_view name);
  // The first field's value.
  std::optional<std::string> get(std::string_view name) const;
  bool has(std::string_view name) const { return get(name).has_value(); }

  std::vector<Field> const& fields() const { return list; }
  bool empty() const { return list.empty(); }
  void clear() { list.clear(); }

 private:
  std::vector<Field> list;
};

bool sameName(std::string_view a, std::string_view b);

// Bytes moved so far; totals are 0 while unknown.
struct Progress {
  std::int64_t downloaded = 0;
  std::int64_t downloadTotal = 0;
  std::int64_t uploaded = 0;
  std::int64_t uploadTotal = 0;
};

// Why an exchange ended without a usable answer.
enum class Failure {
  none,
  refused,           // address or redirect target not allowed (scheme, https to http)
  connect,           // name resolution or connection failed
  timedOut,          // whole-exchange, connect or low-speed limit
  aborted,           // a callback asked to stop
  tooManyRedirects,
  tls,               // certificate or handshake failure
  other,
};

struct Request {
  std::string method = "GET";  // sent as written
  std::string url;
  Headers headers;
  std::optional<std::string> body;  // sent byte for byte

  // Limit for the whole exchange, redirects included; 0 means none.
  std::chrono::milliseconds timeout{0};
  // Limit for setting up each connection; 0 keeps the library's default.
  std::chrono::milliseconds connectTimeout{0};
  // Give up when fewer than `lowSpeedBytes` per second arrive for `lowSpeedTime`.
  std::int64_t lowSpeedBytes = 0;
  std::chrono::seconds lowSpeedTime{0};

  bool followRedirects = false;
  int maxRedirects = 50;

  // Called now and then from the transfer; false aborts it.
  std::function<bool(Progress const&)> progress;
  // Called once with the final answer's status and headers before its
  // first body byte (also when the body is empty); false aborts.
  std::function<bool(int status, Headers const& headers)> onResponse;
  // When set, the final answer's body goes here chunk by chunk instead of
  // into `Response::body`; false aborts.
  std::function<bool(std::string_view chunk)> onBody;

  // Tests only: a CA file to trust instead of the system's. Verification
  // itself can never be switched off.
  std::string testCaFile;
};

struct Response {
  int status = 0;
  Headers headers;
  std::string body;
  std::string url;  // the address that gave this answer
  Failure failure = Failure::none;
  std::string error;  // the transfer's own words when `failure` is set

  bool ok() const { return failure == Failure::none; }
};

class Client {
 public:
  virtual ~Client() = default;
  // Blocks for the whole exchange. Safe to call from several threads.
  virtual Response perform(Request const& request) = 0;
};

// The libcurl client. Each perform uses transfer handles of its own.
std::unique_ptr<Client> makeCurlClient();
// A libcurl client that keeps its connections open between exchanges and
// reuses them (one session, such as a decoder's range requests).
std::unique_ptr<Client> makeCurlSession();
// One process-wide libcurl client.
Client& defaultClient();
// libcurl and what it brings are opened at the first exchange; this opens
// them now (a program does so on a worker once its window is up, so that its
// first request does not wait for them). Any thread.
void openClientLibrary();

// What a redirect from `from` to `to` may do.
struct RedirectCheck {
  bool allowed = false;
  bool sameOrigin = false;  // scheme, host and port all equal
};
RedirectCheck checkRedirect(std::string const& from, std::string const& to);

// True for the header names that carry credentials.
bool isCredentialHeader(std::string_view name);

}  // namespace talvoro::http
