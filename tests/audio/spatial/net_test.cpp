// The network reader of streams: retries of a repeating reader, and the
// protocols it speaks.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "audio/spatial/stream.h"
#include "tests/audio/spatial/manual_output.h"

namespace talvoro::spatial {
namespace {

// A local port nothing listens on: connections to it are refused at once.
int closedPort() {
  // The zeroed address asks for port 0, so the kernel picks a free port and getsockname reads it
  // back. The socket never listens, and closing it releases the port.
  int const fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  socklen_t len = sizeof(addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

TEST(SpatialNet, ARepeatingReaderThatLosesTheHostRetriesWithGrowingDelays) {
  std::mutex lock;
  std::vector<int> delays;
  // The hook stands in for the real wait. The seven delays checked below add up to 31.5 s, while
  // the loop gives them about 5 s.
  sa_net_set_retry_wait([&](int ms) {
    std::lock_guard g(lock);
    delays.push_back(ms);
  });
  std::string const address = "http://127.0.0.1:" + std::to_string(closedPort()) + "/media/loop.ogg";
  sa_net* net = sa_net_open(address.c_str(), true);
  ASSERT_NE(net, nullptr);
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard g(lock);
      // The inner scope frees the mutex before the sleep, so the hook can add delays meanwhile.
      if (delays.size() >= 7) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  sa_net_close(net);
  // The hook refers to this test's locals, so it is taken out before they go, and only after the
  // reader that calls it is closed.
  sa_net_set_retry_wait(nullptr);
  std::lock_guard g(lock);
  // The reader may have retried more than seven times by now, so only the first seven delays are
  // compared: doubling from 500, then held at 8000.
  ASSERT_GE(delays.size(), 7u);
  EXPECT_EQ(std::vector<int>(delays.begin(), delays.begin() + 7),
            (std::vector<int>{500, 1000, 2000, 4000, 8000, 8000, 8000}));
}

TEST(SpatialNet, AOneShotReaderThatCannotConnectFails) {
  std::string const address = "http://127.0.0.1:" + std::to_string(closedPort()) + "/x";
  sa_net* net = sa_net_open(address.c_str(), false);
  ASSERT_NE(net, nullptr);
  // Opening succeeds before the connection is tried, so the failure has to be polled for.
  for (int i = 0; i < 500 && !sa_net_failed(net); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(sa_net_failed(net));
  EXPECT_TRUE(sa_net_finished(net));
  sa_net_close(net);
}

// A host that redirects; the reader follows to http but never to other schemes.
TEST(SpatialNet, RedirectsAreFollowedOnlyToHttp) {
  httplib::Server server;
  server.Get("/to-file", [](httplib::Request const&, httplib::Response& res) {
    res.set_redirect("file:///etc/hostname");
  });
  server.Get("/to-http", [](httplib::Request const&, httplib::Response& res) { res.set_redirect("/bytes"); });
  server.Get("/bytes", [](httplib::Request const&, httplib::Response& res) {
    res.set_content(std::string(1000, 'a'), "application/octet-stream");
  });
  // Binding before the thread starts makes the port known for the addresses below.
  int const port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  std::string const base = "http://127.0.0.1:" + std::to_string(port);

  sa_net* refused = sa_net_open((base + "/to-file").c_str(), false);
  ASSERT_NE(refused, nullptr);
  for (int i = 0; i < 500 && !sa_net_finished(refused); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(sa_net_failed(refused));
  EXPECT_EQ(sa_net_available(refused), 0u);
  sa_net_close(refused);

  sa_net* followed = sa_net_open((base + "/to-http").c_str(), false);
  ASSERT_NE(followed, nullptr);
  // Waits for the whole 1000-byte body to be buffered, since a smaller count may just be a
  // download under way.
  for (int i = 0; i < 500 && sa_net_available(followed) < 1000; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(sa_net_available(followed), 1000u);
  EXPECT_FALSE(sa_net_failed(followed));
  sa_net_close(followed);
  // Stopping makes listen_after_bind return; without it the join would block.
  server.stop();
  listener.join();
}

TEST(SpatialNet, AStreamWhoseHostIsGoneIsSilentAndEnds) {
  testing::EngineFixture e;
  std::string const address = "http://127.0.0.1:" + std::to_string(closedPort()) + "/media/x.wav";
  sa_handle h = -1;
  // Starting the sound succeeds even with no host. The failure shows only as silence and a normal
  // finish.
  ASSERT_EQ(sa_play_3d_stream_url(address.c_str(), 0, &h, 1, 0, 0, 1, 1, 10), SA_OK);
  std::vector<float> audio;
  sa_handle done = -1;
  for (int i = 0; i < 500 && sa_poll_finished(&done, 1) == 0; ++i) {
    auto const b = e.output->pull(256);
    audio.insert(audio.end(), b.begin(), b.end());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(done, h);
  EXPECT_EQ(testing::peak(audio), 0.0);
  EXPECT_EQ(sa_stop(h), SA_OK);
}

TEST(SpatialNet, OnlyHttpAndHttpsAreOpened) {
  for (char const* address : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://x", "", "127.0.0.1/x"}) {
    EXPECT_EQ(sa_net_open(address, false), nullptr) << address;
  }
  // A refused open gives null, and null counts as finished and failed, so a polling loop on it
  // ends at once.
  EXPECT_TRUE(sa_net_finished(nullptr));
  EXPECT_TRUE(sa_net_failed(nullptr));
}

}  // namespace
}  // namespace talvoro::spatial
