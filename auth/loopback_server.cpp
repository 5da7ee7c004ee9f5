/*
 * Runs the browser's side of one sign-in attempt: start() binds a port and serves the HTTP module
 * on a listener thread, and the module's connection threads call answer(). A GET with the
 * attempt's state token brings a code or an error, or gets a page whose script posts the tokens
 * back with the nonce. Accepted results go through deliver(), which keeps the first one under the
 * lock and wakes wait() in the worker. Call start() before redirectUrl(), since the bound port is
 * part of the address and of the Host check.
 */
#include "auth/loopback_server.h"

#include <atomic>
#include <charconv>
#include <chrono>

#include <spdlog/spdlog.h>

#include "auth/loopback_http.h"
#include "auth/pkce.h"
#include "base/module.h"
#include "platform/report/signal_stack.h"

namespace talvoro::auth {
namespace {

constexpr char kPath[] = "/talvoro/callback";

constexpr char kFailurePage[] =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Talvoro sign-in failed</title></head>\n"
    "<body><main><h1>Sign-in didn't work</h1><p>Go back to Talvoro and try again. You can also type the 6-digit "
    "code from the email.</p></main></body></html>";

constexpr char kSuccessPage[] =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Signed in to Talvoro</title></head>\n"
    "<body><main><h1>You're signed in</h1><p>You can close this tab and go back to Talvoro.</p></main></body></html>";

// Tokens after the # of an address are not sent to a server, so this script reads them in the
// browser and posts them as a form. The text stops inside a JavaScript string: the nonce goes
// between head and tail unescaped, which works because its URL-safe alphabet has no quote or
// backslash.
constexpr char kFragmentHead[] =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Finishing Talvoro sign-in</title></head>\n"
    "<body><main><h1 id=\"status\">Finishing sign-in\u2026</h1></main><script>\n"
    "const params = new URLSearchParams(window.location.hash.substring(1));\n"
    "const status = document.getElementById('status');\n"
    "if (!params.get('access_token')) { status.textContent = \"Sign-in didn't work. Go back to Talvoro and try "
    "again.\"; }\n"
    "else {\n"
    "\tparams.set('nonce', '";

constexpr char kFragmentTail[] =
    "');\n"
    "\tfetch(window.location.pathname, {method: 'POST', headers: {'Content-Type': "
    "'application/x-www-form-urlencoded'}, body: params.toString()})\n"
    "\t\t.then((response) => { status.textContent = response.ok ? \"You're signed in. You can close this tab.\" : "
    "\"Sign-in didn't work. Go back to Talvoro and try again.\"; })\n"
    "\t\t.catch(() => { status.textContent = \"Sign-in didn't work. Go back to Talvoro and try again.\"; })\n"
    "\t\t.finally(() => history.replaceState(null, '', window.location.pathname));\n"
    "}\n"
    "</script></body></html>";

LoopbackReply page(std::string body) { return LoopbackReply{200, std::move(body)}; }

LoopbackReply refused() { return LoopbackReply{403, {}}; }

LoopbackReply failed() { return LoopbackReply{403, kFailurePage}; }

std::string param(LoopbackRequest const& request, std::string const& name) {
  auto const found = request.params.find(name);
  return found != request.params.end() ? found->second : std::string();
}

// Resolved once per process, when the first LoopbackServer is made; a null result is kept as well,
// so later sign-ins don't look again.
LoopbackHttpModule const* httpModule() {
  static LoopbackHttpModule const* const module = moduleTable<LoopbackHttpModule>(
      "libtalvoro_auth_loopback_http.so", TALVORO_AUTH_LOOPBACK_HTTP_MODULE, kLoopbackHttpModuleEntry);
  return module;
}

// Equal texts take the same time to compare whatever their content, so the
// nonce cannot be guessed a character at a time.
bool sameSecret(std::string const& a, std::string const& b) {
  // The early return gives away only the length, which is no secret: every token here is made from
  // 24 bytes.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Reads the leading digits only: "3600" and "3600x" both give 3600, while empty text, a leading
// space or an overflowing number gives 0.
std::int64_t seconds(std::string const& text) {
  std::int64_t value = 0;
  auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  return error == std::errc() ? value : 0;
}

}  // namespace

// Without the module `server` stays null and start() reports it. The handler captures `this`, so
// the object has to stay where it was made.
LoopbackServer::LoopbackServer(LoopbackLimits limits) : nonce(randomToken(24)), stateToken(randomToken(24)) {
  if (auto const* module = httpModule())
    server.reset(module->make(kPath, [this](LoopbackRequest const& request) { return answer(request); }, limits));
}

// The listener has to be joined before the members go: its handlers use them, and destroying a
// joinable std::thread ends the process.
LoopbackServer::~LoopbackServer() { stop(); }

LoopbackReply LoopbackServer::answer(LoopbackRequest const& request) {
  if (!addressedToUs(request.host)) return refused();
  if (request.post) {
    std::string const access = param(request, "access_token");
    // The nonce is handed out only in the fragment page, after the state token matched, so a post
    // that knows it comes from that page.
    if (!sameSecret(param(request, "nonce"), nonce) || access.empty()) return refused();
    CallbackResult r;
    r.accessToken = access;
    r.refreshToken = param(request, "refresh_token");
    r.expiresIn = seconds(param(request, "expires_in"));
    deliver(std::move(r));
    // The script looks at response.ok, which any 2xx status satisfies; no body is needed.
    return LoopbackReply{204, {}};
  }
  // Only the redirect of this attempt carries its state token: a code or an
  // error without it is someone else's and changes nothing.
  if (!sameSecret(param(request, "state"), stateToken)) return failed();
  // Tested before the code, so a redirect carrying both counts as failed.
  if (request.params.contains("error")) {
    CallbackResult r;
    r.error = param(request, "error");
    r.errorDescription = param(request, "error_description");
    deliver(std::move(r));
    return page(kFailurePage);
  }
  if (request.params.contains("code")) {
    CallbackResult r;
    r.code = param(request, "code");
    deliver(std::move(r));
    return page(kSuccessPage);
  }
  // Neither code nor error: the tokens may be in the fragment, which can't be seen here. Nothing
  // is delivered yet, and wait() goes on until the page posts.
  return page(std::string(kFragmentHead) + nonce + kFragmentTail);
}

bool LoopbackServer::start() {
  if (server == nullptr) {
    spdlog::error("auth: the loopback server can't listen: its HTTP module is missing");
    return false;
  }
  for (std::int32_t candidate = kFirstPort; candidate <= kLastPort; ++candidate) {
    if (server->bind("127.0.0.1", candidate)) {
      // Set before the listener thread starts, so the handlers can read it without the lock.
      port = candidate;
      break;
    }
  }
  if (port == 0) {
    spdlog::error("auth: every loopback port {}-{} is taken", kFirstPort, kLastPort);
    return false;
  }
  // Ends the wait below when listen() returns before running() was ever seen true; otherwise that
  // loop would never finish.
  auto gaveUp = std::make_shared<std::atomic<bool>>(false);
  listener = std::thread([this, gaveUp] {
    reporter::ensureSignalStack();
    server->listen();
    gaveUp->store(true);
  });
  while (!server->running() && !gaveUp->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  spdlog::info("auth: loopback listening on 127.0.0.1:{}", port);
  return true;
}

std::string LoopbackServer::redirectUrl() const {
  return "http://127.0.0.1:" + std::to_string(port) + kPath + "?state=" + stateToken;
}

bool LoopbackServer::addressedToUs(std::string const& host) const {
  // An exact match with the host in redirectUrl(): "localhost:48300" is refused, as is the right
  // address with another port.
  return host == "127.0.0.1:" + std::to_string(port);
}

std::optional<CallbackResult> LoopbackServer::wait(int seconds) {
  // A real wait on the browser's callback: only the machine's clock bounds a
  // wait on a condition variable.
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::unique_lock guard(lock);
  for (;;) {
    // Looked at before `interrupted`, so a result that came first still wins. It is copied out and
    // stays stored: a second wait() returns it again.
    if (result) return result;
    if (interrupted) return std::nullopt;
    // A wake without a result or an interruption just loops with the same deadline. On timeout the
    // lock is held again, so a result stored at the last moment is still returned.
    if (arrived.wait_until(guard, deadline) == std::cv_status::timeout) return result;
  }
}

void LoopbackServer::deliver(CallbackResult delivered) {
  {
    std::lock_guard guard(lock);
    // Later results are dropped, for example when the browser loads the redirect again.
    if (result) return;
    result = std::move(delivered);
  }
  arrived.notify_all();
}

void LoopbackServer::interrupt() {
  {
    std::lock_guard guard(lock);
    // Never reset: from here on each wait() without a stored result returns at once.
    interrupted = true;
  }
  arrived.notify_all();
}

void LoopbackServer::stop() {
  interrupt();
  if (server == nullptr) return;
  // Has to come before the join, because listen() blocks until the server is stopped. Not to be
  // called from a handler: the join would wait for that handler's own thread. A second call finds
  // nothing left to join.
  server->stop();
  if (listener.joinable()) listener.join();
}

}  // namespace talvoro::auth
