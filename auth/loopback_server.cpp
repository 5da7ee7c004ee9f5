#include "auth/loopback_server.h"

#include <sys/socket.h>

#include <atomic>
#include <charconv>
#include <chrono>

#include <httplib.h>
#include <spdlog/spdlog.h>

#include "auth/pkce.h"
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

void page(httplib::Response& response, std::string const& body) {
  response.status = 200;
  response.set_header("Cache-Control", "no-store");
  response.set_header("Referrer-Policy", "no-referrer");
  response.set_content(body, "text/html; charset=utf-8");
}

// Equal texts take the same time to compare whatever their content, so the
// nonce cannot be guessed a character at a time.
bool sameSecret(std::string const& a, std::string const& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::int64_t seconds(std::string const& text) {
  std::int64_t value = 0;
  auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  return error == std::errc() ? value : 0;
}

}  // namespace

LoopbackServer::LoopbackServer() : server(std::make_unique<httplib::Server>()), nonce(randomToken(24)) {
  server->set_keep_alive_max_count(1);
  // The library's default also sets SO_REUSEPORT, which would let a second
  // process share the port and take the redirect; plain address reuse only.
  server->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  addRoutes();
}

LoopbackServer::~LoopbackServer() { stop(); }

void LoopbackServer::addRoutes() {
  server->Get(kPath, [this](httplib::Request const& request, httplib::Response& response) {
    if (!addressedToUs(request)) {
      response.status = 403;
      return;
    }
    if (request.has_param("error")) {
      CallbackResult r;
      r.error = request.get_param_value("error");
      r.errorDescription = request.get_param_value("error_description");
      deliver(std::move(r));
      page(response, kFailurePage);
      return;
    }
    if (request.has_param("code")) {
      CallbackResult r;
      r.code = request.get_param_value("code");
      deliver(std::move(r));
      page(response, kSuccessPage);
      return;
    }
    page(response, std::string(kFragmentHead) + nonce + kFragmentTail);
  });
  server->Post(kPath, [this](httplib::Request const& request, httplib::Response& response) {
    if (!addressedToUs(request)) {
      response.status = 403;
      return;
    }
    std::string const access = request.get_param_value("access_token");
    if (!sameSecret(request.get_param_value("nonce"), nonce) || access.empty()) {
      response.status = 403;
      return;
    }
    CallbackResult r;
    r.accessToken = access;
    r.refreshToken = request.get_param_value("refresh_token");
    r.expiresIn = seconds(request.get_param_value("expires_in"));
    deliver(std::move(r));
    response.status = 204;
  });
}

bool LoopbackServer::start() {
  for (std::int32_t candidate = kFirstPort; candidate <= kLastPort; ++candidate) {
    if (server->bind_to_port("127.0.0.1", candidate)) {
      port = candidate;
      break;
    }
  }
  if (port == 0) {
    spdlog::error("auth: every loopback port {}-{} is taken", kFirstPort, kLastPort);
    return false;
  }
  auto gaveUp = std::make_shared<std::atomic<bool>>(false);
  listener = std::thread([this, gaveUp] {
    reporter::ensureSignalStack();
    server->listen_after_bind();
    gaveUp->store(true);
  });
  while (!server->is_running() && !gaveUp->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  spdlog::info("auth: loopback listening on 127.0.0.1:{}", port);
  return true;
}

std::string LoopbackServer::redirectUrl() const {
  return "http://127.0.0.1:" + std::to_string(port) + kPath;
}

bool LoopbackServer::addressedToUs(httplib::Request const& request) const {
  return request.get_header_value("Host") == "127.0.0.1:" + std::to_string(port);
}

std::optional<CallbackResult> LoopbackServer::wait(int seconds) {
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::unique_lock guard(lock);
  for (;;) {
    if (result) return result;
    if (interrupted) return std::nullopt;
    if (arrived.wait_until(guard, deadline) == std::cv_status::timeout) return result;
  }
}

void LoopbackServer::deliver(CallbackResult delivered) {
  {
    std::lock_guard guard(lock);
    if (result) return;
    result = std::move(delivered);
  }
  arrived.notify_all();
}

void LoopbackServer::interrupt() {
  {
    std::lock_guard guard(lock);
    interrupted = true;
  }
  arrived.notify_all();
}

void LoopbackServer::stop() {
  interrupt();
  server->stop();
  if (listener.joinable()) listener.join();
}

}  // namespace talvoro::auth
