// The impairment proxy the link tests and benchmarks stand on: a TCP stream
// through a lossy path arrives whole and in order but late, datagrams are
// lost, reordered and held to a bandwidth as set.
// Real sockets on 127.0.0.1 and the real clock: the proxy is a network path.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>

#include "tests/platform/liveroom/impairment_proxy.h"

namespace talvoro::liveroom::testing {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using udp = asio::ip::udp;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

asio::ip::address const kLoopback = asio::ip::make_address("127.0.0.1");

TEST(ImpairmentProxyTest, ATcpStreamOverALossyPathArrivesWholeInOrderAndHeldForRetransmissions) {
  asio::io_context io;
  tcp::acceptor acceptor(io, {kLoopback, 0});
  ImpairmentProxy::Path lossy;
  lossy.loss = 0.2;
  lossy.jitter = 5ms;
  ImpairmentProxy proxy({acceptor.local_endpoint().port(), lossy, {}, 7});

  tcp::socket client(io);
  client.connect({kLoopback, static_cast<std::uint16_t>(proxy.port())});
  tcp::socket server = acceptor.accept();
  std::string sent;
  for (int i = 0; i < 20000; ++i) sent += static_cast<char>('a' + i % 26);
  auto const start = Clock::now();
  std::thread writer([&] {
    // Segment by segment, so that each can be lost on its own.
    for (std::size_t at = 0; at < sent.size(); at += 1000) {
      asio::write(client, asio::buffer(sent.data() + at, std::min<std::size_t>(1000, sent.size() - at)));
      std::this_thread::sleep_for(1ms);
    }
  });
  std::string got(sent.size(), '\0');
  asio::read(server, asio::buffer(got));
  writer.join();
  EXPECT_EQ(got, sent);
  auto const held = proxy.counts().segmentsHeld;
  EXPECT_GE(held, 1u);
  // At least one retransmission time passed on the way.
  EXPECT_GE(Clock::now() - start, 200ms);
}

struct Datagrams {
  asio::io_context io;
  udp::socket host{io, {kLoopback, 0}};
  udp::socket client{io, {kLoopback, 0}};

  // Sends `count` numbered datagrams through the proxy, `gap` apart, and
  // returns the numbers the host received, in arrival order.
  std::vector<int> through(ImpairmentProxy& proxy, int count, std::chrono::microseconds gap, std::size_t size = 100) {
    std::vector<int> got;
    // Read while sending: the host's socket holds only a few hundred.
    std::thread reader([&] {
      host.non_blocking(true);
      std::array<char, 2048> buffer{};
      auto last = Clock::now();
      while (Clock::now() - last < 500ms) {
        boost::system::error_code ec;
        udp::endpoint from;
        auto const n = host.receive_from(asio::buffer(buffer), from, 0, ec);
        if (ec) {
          std::this_thread::sleep_for(1ms);
          continue;
        }
        last = Clock::now();
        if (n >= 4) {
          int number = 0;
          std::copy_n(buffer.data(), 4, reinterpret_cast<char*>(&number));
          got.push_back(number);
        }
      }
    });
    udp::endpoint const to{kLoopback, static_cast<std::uint16_t>(proxy.port())};
    for (int i = 0; i < count; ++i) {
      std::string bytes(size, 'x');
      bytes.replace(0, 4, std::string(reinterpret_cast<char const*>(&i), 4));
      client.send_to(asio::buffer(bytes), to);
      if (gap.count() > 0) std::this_thread::sleep_for(gap);
    }
    reader.join();
    return got;
  }
};

TEST(ImpairmentProxyTest, DatagramsAreLostReorderedAndHeldToTheBandwidth) {
  struct Case {
    char const* name;
    ImpairmentProxy::Path up;
    int count;
    std::chrono::microseconds gap;
    int fewest;  // received
    int most;
    bool reordered;
  };
  ImpairmentProxy::Path lossy;
  lossy.loss = 0.1;
  ImpairmentProxy::Path jittery;
  jittery.jitter = 30ms;
  ImpairmentProxy::Path narrow;  // 80 kbit/s with room for ten datagrams of 100 bytes
  narrow.bitsPerSecond = 80000;
  narrow.queueBytes = 1000;
  std::vector<Case> const cases = {
      {"clean", {}, 300, 200us, 300, 300, false},
      {"a tenth lost", lossy, 1000, 200us, 850, 950, false},
      {"jitter of 30 ms on datagrams 1 ms apart", jittery, 200, 1000us, 200, 200, true},
      // 300 at once: ten fit the queue (and a few leave while they come).
      {"a burst into a narrow link", narrow, 300, 0us, 9, 16, false},
  };
  for (auto const& c : cases) {
    Datagrams path;
    ImpairmentProxy proxy({path.host.local_endpoint().port(), c.up, {}, 3});
    auto const got = path.through(proxy, c.count, c.gap);
    EXPECT_GE(static_cast<int>(got.size()), c.fewest) << c.name;
    EXPECT_LE(static_cast<int>(got.size()), c.most) << c.name;
    EXPECT_EQ(!std::is_sorted(got.begin(), got.end()), c.reordered) << c.name;
  }
}

}  // namespace
}  // namespace talvoro::liveroom::testing
