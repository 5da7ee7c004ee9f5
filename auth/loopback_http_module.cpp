// The loopback server's HTTP side on cpp-httplib (loopback_http.h): the
// library reads and answers each request; every connection is served on a
// thread of its own, within its time, and is cut at once by stop.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>

#include "auth/loopback_http.h"

namespace talvoro::auth {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBacklog = 128;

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

void addressOf(sockaddr_storage const& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    auto const& v4 = reinterpret_cast<sockaddr_in const&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof(text));
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    auto const& v6 = reinterpret_cast<sockaddr_in6 const&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof(text));
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

// One connection's socket with its deadline: every wait for the client ends
// there, or when the socket is shut (stop, or a newer connection needing the
// room), so no client holds a thread longer than its time.
class DeadlineStream final : public httplib::Stream {
 public:
  DeadlineStream(int sock, Clock::time_point deadline) : sock(sock), deadline(deadline) {}

  bool is_readable() const override { return ready(POLLIN); }
  bool is_writable() const override { return ready(POLLOUT); }

  ssize_t read(char* ptr, size_t size) override {
    for (;;) {
      if (!ready(POLLIN)) return -1;
      ssize_t const got = recv(sock, ptr, size, MSG_DONTWAIT);
      if (got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return got;
    }
  }

  ssize_t write(char const* ptr, size_t size) override {
    for (;;) {
      if (!ready(POLLOUT)) return -1;
      ssize_t const sent = send(sock, ptr, size, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (sent >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return sent;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) addressOf(address, ip, port);
  }

  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) addressOf(address, ip, port);
  }

  socket_t socket() const override { return sock; }

 private:
  // Whether the socket is ready for `events` before the deadline. A shut
  // socket is readable at once (its end) and fails the next write.
  bool ready(short events) const {
    for (;;) {
      auto const left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd one{sock, events, 0};
      int const n = poll(&one, 1, static_cast<int>(left));
      if (n > 0) return true;
      if (n == 0 || errno != EINTR) return false;
    }
  }

  int sock;
  Clock::time_point deadline;
};

// The connections being served and the threads serving them, at most
// `limits.connections` of each. A connection that finds every thread busy
// cuts the one held longest and waits for its thread; with every held one
// cut already, the one waiting longest is closed unanswered in its place.
// The newest connection always gets its turn: the browser's redirect is
// answered however many clients came before it.
class Connections {
 public:
  explicit Connections(LoopbackLimits limits) : limits(limits) {
    if (this->limits.connections == 0) this->limits.connections = 1;
  }
  ~Connections() { shutdown(); }
  Connections(Connections const&) = delete;
  Connections& operator=(Connections const&) = delete;

  // On the listener thread, for each accepted connection; `serve` ends up
  // in serveSocket on a connection thread (or at once when refused).
  void enqueue(std::function<void()> serve) {
    std::unique_lock guard(lock);
    if (!stopping && held.size() + jobs.size() >= limits.connections && !cutOldest() && !jobs.empty()) {
      // Every held one is cut already: the one waiting longest goes unserved.
      auto oldest = std::move(jobs.front());
      jobs.pop_front();
      jobs.push_back(std::move(serve));
      guard.unlock();
      refusing = true;
      oldest();
      refusing = false;
      return;
    }
    jobs.push_back(std::move(serve));
    if (jobs.size() > idle && threads.size() < limits.connections) threads.emplace_back([this] { work(); });
    guard.unlock();
    wake.notify_one();
  }

  // On a connection thread: the library reads the request and answers it
  // through `process`, within the connection's time.
  template <typename Process>
  void serveSocket(int sock, Process&& process) {
    {
      std::lock_guard guard(lock);
      if (stopping || refusing || slot == nullptr || slot->cut) {
        close(sock);
        return;
      }
      slot->sock = sock;
    }
    DeadlineStream stream(sock, Clock::now() + limits.connectionTime);
    process(stream);
    {
      // Forgotten before it is closed: nobody shuts a number reused since.
      std::lock_guard guard(lock);
      slot->sock = -1;
    }
    ::shutdown(sock, SHUT_RDWR);
    close(sock);
  }

  // Cuts every connection; those still queued are closed unserved.
  void stop() {
    std::lock_guard guard(lock);
    stopping = true;
    for (auto& h : held) cut(h);
  }

  // The library's end of listening: the threads finish what is queued
  // (closing it, once stopped) and end.
  void shutdown() {
    {
      std::lock_guard guard(lock);
      shut = true;
    }
    wake.notify_all();
    for (auto& t : threads)
      if (t.joinable()) t.join();
    threads.clear();
  }

 private:
  // A connection a thread has taken, held from the moment it is taken off
  // the queue; its socket is known once the library hands it over.
  struct Held {
    int sock = -1;
    bool cut = false;
  };

  static void cut(Held& h) {
    if (h.cut) return;
    h.cut = true;
    if (h.sock >= 0) ::shutdown(h.sock, SHUT_RDWR);
  }

  // Under the lock. False when every held connection is cut already.
  bool cutOldest() {
    for (auto& h : held) {
      if (h.cut) continue;
      cut(h);
      return true;
    }
    return false;
  }

  void work() {
    for (;;) {
      std::function<void()> job;
      std::list<Held>::iterator taken;
      {
        std::unique_lock guard(lock);
        ++idle;
        wake.wait(guard, [&] { return !jobs.empty() || shut; });
        --idle;
        if (jobs.empty()) return;
        job = std::move(jobs.front());
        jobs.pop_front();
        taken = held.insert(held.end(), Held{});
      }
      slot = &*taken;
      job();
      slot = nullptr;
      std::lock_guard guard(lock);
      held.erase(taken);
    }
  }

  LoopbackLimits limits;
  std::mutex lock;  // guards what follows
  std::condition_variable wake;
  std::list<Held> held;  // oldest first
  std::deque<std::function<void()>> jobs;
  std::vector<std::thread> threads;
  std::size_t idle = 0;
  bool stopping = false;
  bool shut = false;
  // Set on the listener thread while it closes a refused connection.
  static thread_local bool refusing;
  // The connection this thread serves.
  static thread_local Held* slot;
};

thread_local bool Connections::refusing = false;
thread_local Connections::Held* Connections::slot = nullptr;

// The library's queue of accepted connections, handed to Connections.
class ConnectionQueue final : public httplib::TaskQueue {
 public:
  explicit ConnectionQueue(Connections& connections) : connections(connections) {}
  void enqueue(std::function<void()> fn) override { connections.enqueue(std::move(fn)); }
  void shutdown() override { connections.shutdown(); }

 private:
  Connections& connections;
};

// The library's server with each connection read through its DeadlineStream.
class BoundedServer final : public httplib::Server {
 public:
  explicit BoundedServer(Connections& connections) : connections(connections) {
    new_task_queue = [this] { return new ConnectionQueue(this->connections); };
  }

  // The library listens with a backlog of five: a burst of clients would
  // leave the browser's connection unaccepted, waiting for a resend of its
  // handshake (a second and more). The accept loop never waits, so a deeper
  // backlog holds nothing longer.
  void deepenBacklog() { ::listen(svr_sock_, kBacklog); }

 private:
  bool process_and_close_socket(socket_t sock) override {
    connections.serveSocket(sock, [this](httplib::Stream& stream) {
      bool closed = false;
      process_request(stream, true, closed, nullptr);
    });
    return true;
  }

  Connections& connections;
};

class HttplibServer : public LoopbackHttp {
 public:
  HttplibServer(std::string const& path, LoopbackHandler handler, LoopbackLimits limits)
      : handler(std::move(handler)), connections(limits), server(connections) {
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

  bool bind(std::string const& host, int port) override {
    if (!server.bind_to_port(host, port)) return false;
    server.deepenBacklog();
    return true;
  }
  void listen() override { server.listen_after_bind(); }
  bool running() const override { return server.is_running(); }
  void stop() override {
    connections.stop();
    server.stop();
  }

 private:
  LoopbackHandler handler;
  Connections connections;
  // Destroyed first; its connection threads have ended by the time listen()
  // returned, which the owner waits for before destroying this.
  BoundedServer server;
};

LoopbackHttp* make(char const* path, LoopbackHandler handler, LoopbackLimits limits) {
  return new HttplibServer(path, std::move(handler), limits);
}

}  // namespace
}  // namespace talvoro::auth

extern "C" __attribute__((visibility("default"))) talvoro::auth::LoopbackHttpModule const*
talvoro_auth_loopback_http_module() {
  static talvoro::auth::LoopbackHttpModule const module{&talvoro::auth::make};
  return &module;
}
