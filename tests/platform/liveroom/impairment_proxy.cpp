#include "tests/platform/liveroom/impairment_proxy.h"

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio.hpp>

namespace talvoro::liveroom::testing {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using udp = asio::ip::udp;
using error_code = boost::system::error_code;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kSegment = 1448;  // one Ethernet segment's payload
constexpr std::size_t kMaxConnections = 32;
constexpr std::size_t kMaxFlows = 32;

}  // namespace

// One direction's link: its bandwidth is shared by every connection and
// flow through it, as one access link is.
struct Shaper {
  ImpairmentProxy::Path path;
  // The time at which the link has sent all it accepted so far; a time in the past means it is
  // idle.
  Clock::time_point busyUntil{};
  // The datagrams that came, for replaying: when, what, and where to.
  struct Passed {
    Clock::time_point at;
    std::string bytes;
    std::function<void(std::string const&)> deliver;
  };
  std::deque<Passed> passed;
  std::uint64_t taken = 0;

  // A datagram that came now, and the older one to send again after it.
  std::optional<Passed> replayFor(std::string const& bytes, std::function<void(std::string const&)> const& deliver,
                                  Clock::time_point now) {
    if (path.replayEvery <= 0) return std::nullopt;
    // Recorded before the loss draw in forward(), so a datagram that is then lost can still reach
    // its receiver as a replay.
    passed.push_back({now, bytes, deliver});
    std::optional<Passed> older;
    // Leaves the youngest entry that is old enough. With replayAfter at 50 ms and entries from 20,
    // 40, 60 and 80 ms, a datagram at 100 ms drops 20 and picks 40. With replayAfter at 0 the
    // datagram just recorded is itself old enough.
    while (!passed.empty() && now - passed.front().at >= path.replayAfter) {
      older = std::move(passed.front());
      passed.pop_front();
    }
    // The newest one old enough stays for the next replay.
    if (older) passed.push_front(*older);
    // Counts every datagram while replay is on, even when nothing is old enough yet, so such a
    // turn passes without a replay.
    if (++taken % static_cast<std::uint64_t>(path.replayEvery) != 0) return std::nullopt;
    return older;
  }

  // When `bytes` that come now leave the bandwidth stage; none when its
  // queue is full.
  std::optional<Clock::time_point> serialise(std::size_t bytes, Clock::time_point now) {
    if (path.bitsPerSecond <= 0) return now;
    // Idle time earns no credit: after a pause, sending starts now and not at the old busyUntil.
    auto const start = std::max(now, busyUntil);
    // The backlog is not stored but worked out from the time still needed to send it. At 80000
    // bit/s, 90 ms ahead means 900 bytes waiting; with queueBytes at 1000 another 100 bytes just
    // fit, and the 100 after those are refused. Each 100 bytes move busyUntil on by 10 ms.
    auto const backlog =
        static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(start - now).count()) *
        static_cast<double>(path.bitsPerSecond) / 8e6;
    if (backlog + static_cast<double>(bytes) > static_cast<double>(path.queueBytes)) return std::nullopt;
    busyUntil = start + std::chrono::microseconds(static_cast<std::int64_t>(
                            static_cast<double>(bytes) * 8e6 / static_cast<double>(path.bitsPerSecond)));
    return busyUntil;
  }
};

struct ImpairmentProxy::State : std::enable_shared_from_this<State> {
  // Members are initialised in the order they are declared, so options has to stay ahead of
  // random, which takes its seed from it, and ioc ahead of the acceptor and socket built on it.
  explicit State(Options o)
      : options(std::move(o)), acceptor(ioc), datagrams(ioc), random(options.seed) {
    up.path = options.up;
    down.path = options.down;
  }

  Options options;
  asio::io_context ioc;
  tcp::acceptor acceptor;
  udp::socket datagrams;
  std::thread thread;
  int port = 0;
  std::mt19937 random;  // io thread
  Shaper up;
  Shaper down;
  // Needed because the io thread changes the counts while counts() copies them on the caller's
  // thread.
  mutable std::mutex countsLock;
  Counts counts;
  std::uint64_t network = 0;  // changes so far; io thread

  struct Pipe;
  struct Connection;
  struct Flow;
  std::vector<std::shared_ptr<Connection>> connections;  // open ones, at most kMaxConnections
  std::map<udp::endpoint, std::shared_ptr<Flow>> flows;
  std::array<char, 65536> inbound{};
  udp::endpoint from;

  // A share of 0 draws no random number, so a path without loss does not shift the sequence that
  // jitter draws from.
  bool chance(double share) { return share > 0 && std::uniform_real_distribution<double>(0, 1)(random) < share; }
  // Drawn in whole microseconds from 0 up to but not including the jitter: 5 ms gives 0 to 4999 µs
  // on top of the fixed delay.
  Clock::duration held(Path const& path) {
    auto const jitter = path.jitter.count() > 0
                            ? std::chrono::microseconds(std::uniform_int_distribution<std::int64_t>(
                                  0, path.jitter.count() * 1000 - 1)(random))
                            : std::chrono::microseconds(0);
    return path.delay + jitter;
  }
  void count(auto change) {
    std::lock_guard guard(countsLock);
    change(counts);
  }

  void accept();
  void receive();
  void forward(Shaper& shaper, std::string bytes, std::function<void(std::string const&)> deliver);
};

// One direction of a TCP connection: bytes in order, each segment released
// at its time and never before the one ahead of it.
struct ImpairmentProxy::State::Pipe : std::enable_shared_from_this<Pipe> {
  Pipe(State& proxy, Shaper& shaper, tcp::socket& from, tcp::socket& to)
      : proxy(proxy), shaper(shaper), from(from), to(to), timer(proxy.ioc) {}
  State& proxy;
  Shaper& shaper;
  tcp::socket& from;
  tcp::socket& to;
  asio::steady_timer timer;
  // A proxy sees a byte stream and not its segments, so whatever one read returns, at most
  // kSegment bytes, stands for a segment and gets one loss draw.
  std::array<char, kSegment> buffer{};
  std::deque<std::pair<Clock::time_point, std::string>> queue;
  // Bytes in the queue, including the front one while it is being written; read() stops on this
  // number.
  std::size_t queued = 0;
  Clock::time_point lastRelease{};
  // At most one read and one write step run at a time; these flags make extra calls to read() and
  // write() harmless no-ops.
  bool reading = false;
  bool writing = false;
  bool silent = false;
  std::function<void()> onEnd;

  void read() {
    // The limit is checked before reading, so the queue may pass it by less than one segment.
    // While it is full the sender is held back by TCP's own flow control, and the write that
    // drains it calls read() again.
    if (reading || silent || queued >= shaper.path.queueBytes) return;
    reading = true;
    from.async_read_some(asio::buffer(buffer), [self = shared_from_this()](error_code ec, std::size_t n) {
      self->reading = false;
      if (ec) return self->end();
      if (self->silent) return self->read();
      self->take(std::string(self->buffer.data(), n));
      self->read();
    });
  }

  void take(std::string bytes) {
    auto const now = Clock::now();
    // A full queue is not read (above), so the stage always has room.
    auto release = shaper.serialise(bytes.size(), now).value_or(now) + proxy.held(shaper.path);
    // A lost segment is only late, since TCP would send it again.
    if (proxy.chance(shaper.path.loss)) {
      release += shaper.path.retransmit;
      proxy.count([](Counts& c) { ++c.segmentsHeld; });
    }
    // Keeps the stream in order. If one segment is held until 200 ms and the next would be free at
    // 5 ms, the next also waits until 200 ms; jitter alone could otherwise swap them too.
    release = std::max(release, lastRelease);
    lastRelease = release;
    queued += bytes.size();
    queue.emplace_back(release, std::move(bytes));
    write();
  }

  void write() {
    if (writing || queue.empty() || silent) return;
    writing = true;
    // Only the front needs a timer, because release times never decrease along the queue.
    timer.expires_at(queue.front().first);
    timer.async_wait([self = shared_from_this()](error_code ec) {
      if (ec || self->silent) {
        self->writing = false;
        return;
      }
      asio::async_write(self->to, asio::buffer(self->queue.front().second),
                        [self](error_code e, std::size_t) {
                          self->writing = false;
                          if (e) return self->end();
                          self->queued -= self->queue.front().second.size();
                          self->queue.pop_front();
                          self->write();
                          self->read();
                        });
    });
  }

  void quiet() {
    silent = true;
    queue.clear();
    queued = 0;
    timer.cancel();
  }

  void end() {
    // Reading and writing can both fail on one connection; emptying onEnd before the call makes it
    // run once.
    if (onEnd) std::exchange(onEnd, nullptr)();
  }
};

struct ImpairmentProxy::State::Connection : std::enable_shared_from_this<Connection> {
  Connection(State& proxy, tcp::socket client) : client(std::move(client)), host(proxy.ioc) {}
  tcp::socket client;
  tcp::socket host;
  std::shared_ptr<Pipe> toHost;
  std::shared_ptr<Pipe> toClient;

  void start(State& proxy) {
    // The pipes are made only once the host has answered, so until then the client's bytes wait
    // unread in its socket. If the host refuses, the client is closed as well.
    host.async_connect({asio::ip::make_address("127.0.0.1"), static_cast<std::uint16_t>(proxy.options.targetPort)},
                       [self = shared_from_this(), &proxy](error_code ec) {
                         if (ec) return self->close();
                         self->toHost = std::make_shared<Pipe>(proxy, proxy.up, self->client, self->host);
                         self->toClient = std::make_shared<Pipe>(proxy, proxy.down, self->host, self->client);
                         // Weak, because the connection owns the pipes and they own this callback;
                         // a strong pointer would form a cycle that keeps all three alive.
                         auto const ended = [weak = self->weak_from_this()] {
                           if (auto alive = weak.lock()) alive->close();
                         };
                         self->toHost->onEnd = ended;
                         self->toClient->onEnd = ended;
                         self->toHost->read();
                         self->toClient->read();
                       });
  }

  // Silent from now on, both ways; the sockets stay open, as a connection
  // on a network that went away does.
  void quiet() {
    if (toHost) toHost->quiet();
    if (toClient) toClient->quiet();
  }

  // Runs when either side ends or fails, and takes both sides down together; segments still
  // waiting for their release time are not delivered.
  void close() {
    error_code ignored;
    client.close(ignored);
    host.close(ignored);
    // Closing a socket does not end a timer's wait, so the pipes' timers are cancelled separately.
    if (toHost) toHost->timer.cancel();
    if (toClient) toClient->timer.cancel();
  }
};

// One client's datagrams: to the host from a socket of their own, so the
// host sees each client at an address of its own.
struct ImpairmentProxy::State::Flow : std::enable_shared_from_this<Flow> {
  Flow(State& proxy, udp::endpoint client) : client(std::move(client)), socket(proxy.ioc) {
    socket.open(udp::v4());
    // Port 0 lets the system pick a free port, which is what makes each flow a different address
    // to the host.
    socket.bind({asio::ip::make_address("127.0.0.1"), 0});
  }
  udp::endpoint client;
  udp::socket socket;
  std::array<char, 65536> buffer{};
  udp::endpoint sender;

  void receive(State& proxy) {
    socket.async_receive_from(asio::buffer(buffer), sender, [self = shared_from_this(), &proxy](error_code ec, std::size_t n) {
      // A closed socket ends the loop; other errors skip the one datagram and listening goes on.
      if (ec == asio::error::operation_aborted || !self->socket.is_open()) return;
      if (!ec) {
        // The answer leaves from the proxy's shared UDP socket, so the client sees it come from
        // the port it sent to. The State pointer is weak because the callback may be kept in the
        // State's own replay list.
        proxy.forward(proxy.down, std::string(self->buffer.data(), n),
                      [weak = std::weak_ptr<State>(proxy.shared_from_this()), client = self->client](std::string const& bytes) {
                        if (auto alive = weak.lock()) {
                          error_code ignored;
                          alive->datagrams.send_to(asio::buffer(bytes), client, 0, ignored);
                        }
                      });
      }
      self->receive(proxy);
    });
  }
};

// Takes one datagram through replay, loss, bandwidth and delay, in that order. One lost by chance
// therefore uses no bandwidth.
void ImpairmentProxy::State::forward(Shaper& shaper, std::string bytes,
                                     std::function<void(std::string const&)> deliver) {
  count([](Counts& c) { ++c.datagrams; });
  auto const now = Clock::now();
  if (auto older = shaper.replayFor(bytes, deliver, now)) {
    count([](Counts& c) { ++c.replayed; });
    // The copy goes out at once, past loss, bandwidth and delay, and is not recorded again.
    older->deliver(older->bytes);
  }
  if (chance(shaper.path.loss)) return count([](Counts& c) { ++c.lost; });
  auto const leaves = shaper.serialise(bytes.size(), now);
  if (!leaves) return count([](Counts& c) { ++c.overflowed; });
  // Each datagram has its own timer, kept alive by its handler. With 30 ms of jitter, datagrams
  // sent 1 ms apart can arrive in another order, which is intended here and prevented in Pipe.
  auto timer = std::make_shared<asio::steady_timer>(ioc, *leaves + held(shaper.path));
  timer->async_wait([timer, bytes = std::move(bytes), deliver = std::move(deliver)](error_code ec) {
    if (!ec) deliver(bytes);
  });
}

void ImpairmentProxy::State::accept() {
  acceptor.async_accept([this](error_code ec, tcp::socket socket) {
    if (ec) return;
    // Closed connections stay listed until the next one arrives. Silenced ones are still open and
    // keep counting towards the limit.
    std::erase_if(connections, [](auto const& c) { return !c->client.is_open(); });
    // Beyond the limit the socket is not kept, so it closes when this handler ends.
    if (connections.size() < kMaxConnections) {
      connections.push_back(std::make_shared<Connection>(*this, std::move(socket)));
      connections.back()->start(*this);
    }
    accept();
  });
}

void ImpairmentProxy::State::receive() {
  datagrams.async_receive_from(asio::buffer(inbound), from, [this](error_code ec, std::size_t n) {
    if (ec == asio::error::operation_aborted || !datagrams.is_open()) return;
    if (!ec) {
      auto flow = flows.find(from);
      // A new client beyond the limit gets no flow; its datagrams are dropped here and appear in
      // none of the counts.
      if (flow == flows.end() && flows.size() < kMaxFlows) {
        flow = flows.emplace(from, std::make_shared<Flow>(*this, from)).first;
        flow->second->receive(*this);
      }
      if (flow != flows.end()) {
        udp::endpoint const host{asio::ip::make_address("127.0.0.1"), static_cast<std::uint16_t>(options.targetPort)};
        // The bytes are copied out because the next receive reuses inbound and from. The flow is
        // held weakly, so datagrams still delayed when the network changes do not keep the old one
        // alive.
        forward(up, std::string(inbound.data(), n), [weak = std::weak_ptr<Flow>(flow->second), host](std::string const& bytes) {
          if (auto alive = weak.lock()) {
            error_code ignored;
            alive->socket.send_to(asio::buffer(bytes), host, 0, ignored);
          }
        });
      }
    }
    receive();
  });
}

ImpairmentProxy::ImpairmentProxy(Options options) : state(std::make_shared<State>(std::move(options))) {
  // TCP and UDP on one port number: take a free TCP port and try it for UDP.
  for (int tries = 0; tries < 50 && state->port == 0; ++tries) {
    error_code ec;
    tcp::acceptor acceptor(state->ioc);
    acceptor.open(tcp::v4());
    acceptor.bind({asio::ip::make_address("127.0.0.1"), 0});
    int const port = acceptor.local_endpoint().port();
    udp::socket datagrams(state->ioc);
    datagrams.open(udp::v4());
    datagrams.bind({asio::ip::make_address("127.0.0.1"), static_cast<std::uint16_t>(port)}, ec);
    // Both sockets are released here and the next try asks for another port; port stays 0 until
    // one pair works.
    if (ec) continue;
    acceptor.listen();
    state->acceptor = std::move(acceptor);
    state->datagrams = std::move(datagrams);
    state->port = port;
  }
  if (state->port == 0) throw std::runtime_error("the proxy found no free port");
  // Both waits must be started before the thread, because run() returns as soon as the io_context
  // has no work.
  state->accept();
  state->receive();
  state->thread = std::thread([s = state.get()] { s->ioc.run(); });
}

ImpairmentProxy::~ImpairmentProxy() {
  std::promise<void> closed;
  // The sockets are in use on the io thread, so they are closed there. The wait below also keeps
  // the promise on this stack alive until it is set.
  asio::post(state->ioc, [s = state.get(), &closed] {
    error_code ignored;
    s->acceptor.close(ignored);
    s->datagrams.close(ignored);
    for (auto const& c : s->connections) c->close();
    for (auto& [client, flow] : s->flows) flow->socket.close(ignored);
    s->flows.clear();
    closed.set_value();
  });
  closed.get_future().wait();
  // Timers of delayed datagrams are not cancelled, and without the stop run() would go on until
  // the last of them expired.
  state->ioc.stop();
  if (state->thread.joinable()) state->thread.join();
}

int ImpairmentProxy::port() const { return state->port; }

std::string ImpairmentProxy::url() const { return "ws://127.0.0.1:" + std::to_string(state->port) + "/rtc"; }

namespace {
// Runs f on the io thread and returns once it is done, so its effect is in place for the caller.
// Called from the io thread itself it would wait forever.
template <typename F>
void onProxy(ImpairmentProxy::State& state, F f) {
  std::promise<void> done;
  asio::post(state.ioc, [&] {
    f();
    done.set_value();
  });
  done.get_future().wait();
}
}  // namespace

void ImpairmentProxy::setPaths(Path up, Path down) {
  // Both directions change in one step between other handlers. What is already queued keeps its
  // release time, and the backlog carries over to the new bandwidth.
  onProxy(*state, [&] {
    state->up.path = up;
    state->down.path = down;
  });
}

void ImpairmentProxy::changeNetwork() {
  onProxy(*state, [&] {
    for (auto const& c : state->connections) c->quiet();
    error_code ignored;
    for (auto& [client, flow] : state->flows) flow->socket.close(ignored);
    // With no flow found, a client's next datagram makes a new one, whose socket is bound to a
    // fresh port.
    state->flows.clear();
  });
}

ImpairmentProxy::Counts ImpairmentProxy::counts() const {
  std::lock_guard guard(state->countsLock);
  return state->counts;
}

}  // namespace talvoro::liveroom::testing
