// The loopback server's HTTP side on cpp-httplib (loopback_http.h).
#include <sys/socket.h>

#include <memory>
#include <string>
#include <utility>

#include <httplib.h>

#include "auth/loopback_http.h"

namespace talvoro::auth {
namespace {

LoopbackRequest plain(httplib::Request const& request, bool post) {
  LoopbackRequest out;
  out.post = post;
  out.host = request.get_header_value("Host");
  // A multimap keeps repeated names in order: the first one stays.
  for (auto const& [name, value] : request.params) out.params.emplace(name, value);
  return out;
}

void answer(LoopbackReply const& reply, httplib::Response& response) {
  response.status = reply.status;
  if (reply.page.empty()) return;
  response.set_header("Cache-Control", "no-store");
  response.set_header("Referrer-Policy", "no-referrer");
  response.set_content(reply.page, "text/html; charset=utf-8");
}

class HttplibServer : public LoopbackHttp {
 public:
  HttplibServer(std::string const& path, LoopbackHandler handler) : handler(std::move(handler)) {
    server.set_keep_alive_max_count(1);
    // The library's default also sets SO_REUSEPORT, which would let a second
    // process share the port and take the redirect; plain address reuse only.
    server.set_socket_options([](socket_t sock) {
      int yes = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    server.Get(path, [this](httplib::Request const& request, httplib::Response& response) {
      answer(this->handler(plain(request, false)), response);
    });
    server.Post(path, [this](httplib::Request const& request, httplib::Response& response) {
      answer(this->handler(plain(request, true)), response);
    });
  }

  bool bind(std::string const& host, int port) override { return server.bind_to_port(host, port); }
  void listen() override { server.listen_after_bind(); }
  bool running() const override { return server.is_running(); }
  void stop() override { server.stop(); }

 private:
  LoopbackHandler handler;
  httplib::Server server;
};

LoopbackHttp* make(char const* path, LoopbackHandler handler) { return new HttplibServer(path, std::move(handler)); }

}  // namespace
}  // namespace talvoro::auth

extern "C" __attribute__((visibility("default"))) talvoro::auth::LoopbackHttpModule const*
talvoro_auth_loopback_http_module() {
  static talvoro::auth::LoopbackHttpModule const module{&talvoro::auth::make};
  return &module;
}
