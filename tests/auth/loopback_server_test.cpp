#include "auth/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/auth/loopback_port_lock.h"
#include <httplib.h>

namespace talvoro::auth {
namespace {

// Holds a port of the range the way another program would.
class TakenPort {
 public:
  explicit TakenPort(int port, int option = SO_REUSEADDR) : fd(socket(AF_INET, SOCK_STREAM, 0)) {
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    setsockopt(fd, SOL_SOCKET, option, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(fd, 1) == 0;
  }
  ~TakenPort() { close(fd); }
  int fd;
  bool ok = false;
};

// The first port from `from` that nothing holds now. The range lies among the
// ports the system hands out to outgoing connections, so with other tests
// running one of them may be some connection's own end for a while.
int firstFreeFrom(int from) {
  for (int port = from; port <= 48309; ++port)
    if (TakenPort(port).ok) return port;
  return 0;
}

httplib::Headers host(std::string const& value) { return {{"Host", value}}; }

// The redirect's path and query as the hosted auth sends the browser back:
// the address the server gave out, with `params` added to its query.
std::string redirected(LoopbackServer const& server, std::string const& params) {
  std::string const url = server.redirectUrl();
  return url.substr(url.find("/talvoro/callback")) + (params.empty() ? "" : "&" + params);
}

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// Clients that send a request's first line and then one header byte every
// two seconds, never ending it, until destroyed or `forAtMost` has passed.
// The pauses are real time: they are what a slow client does to a socket.
class Dribblers {
 public:
  Dribblers(int port, int count, std::chrono::seconds forAtMost = 15s) {
    for (int i = 0; i < count; ++i) {
      int const fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<std::uint16_t>(port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
      std::string const head =
          "GET /talvoro/callback HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Slow: ";
      (void)send(fd, head.data(), head.size(), MSG_NOSIGNAL);
      fds.push_back(fd);
    }
    dribbling = std::thread([this, until = SteadyClock::now() + forAtMost] {
      std::unique_lock guard(lock);
      while (!ended && SteadyClock::now() < until) {
        for (int fd : fds) (void)send(fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        wake.wait_for(guard, 2s, [&] { return ended; });
      }
    });
  }
  ~Dribblers() {
    {
      std::lock_guard guard(lock);
      ended = true;
    }
    wake.notify_all();
    dribbling.join();
    for (int fd : fds) close(fd);
  }

  // How many the server has closed, once at least `expected` are or
  // `within` has passed.
  std::size_t closedByServer(std::size_t expected, std::chrono::milliseconds within) {
    auto const until = SteadyClock::now() + within;
    std::vector<bool> closed(fds.size(), false);
    std::size_t count = 0;
    while (count < expected && SteadyClock::now() < until) {
      std::vector<pollfd> open;
      for (std::size_t i = 0; i < fds.size(); ++i)
        if (!closed[i]) open.push_back(pollfd{fds[i], POLLIN, 0});
      if (open.empty() || poll(open.data(), open.size(), 50) <= 0) continue;
      for (std::size_t i = 0, o = 0; i < fds.size(); ++i) {
        if (closed[i]) continue;
        if (open[o++].revents == 0) continue;
        char byte;
        ssize_t const got = recv(fds[i], &byte, 1, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN)) closed[i] = true, ++count;
      }
    }
    return count;
  }

 private:
  std::vector<int> fds;
  std::mutex lock;
  std::condition_variable wake;
  bool ended = false;
  std::thread dribbling;
};

// The redirect as a browser sends it, and how long its answer took.
struct Timed {
  httplib::Result answer;
  SteadyClock::duration took;
};

Timed genuineRedirect(LoopbackServer const& server) {
  httplib::Client web("127.0.0.1", server.boundPort());
  web.set_connection_timeout(5s);
  web.set_read_timeout(5s);
  auto const started = SteadyClock::now();
  auto answer = web.Get(redirected(server, "code=genuine"));
  return Timed{std::move(answer), SteadyClock::now() - started};
}

class LoopbackServerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.start()); }
  httplib::Client client() {
    httplib::Client c("127.0.0.1", server.boundPort());
    c.set_keep_alive(false);
    return c;
  }
  std::string ownHost() { return "127.0.0.1:" + std::to_string(server.boundPort()); }
  LoopbackServer server;
};

TEST(LoopbackServerPorts, SkipsTakenPortsAndGivesUpWhenAllAreTaken) {
  {
    // Held here or by another connection, both are taken.
    TakenPort first(48300), second(48301);
    int const free = firstFreeFrom(48302);
    ASSERT_NE(free, 0);
    LoopbackServer server;
    ASSERT_TRUE(server.start());
    EXPECT_EQ(server.boundPort(), free);
    EXPECT_EQ(server.redirectUrl(),
              "http://127.0.0.1:" + std::to_string(free) + "/talvoro/callback?state=" + server.currentStateToken());
  }
  {
    std::vector<std::unique_ptr<TakenPort>> all;
    // A port some other connection on this machine already holds is taken all the same.
    for (int port = 48300; port <= 48309; ++port) all.push_back(std::make_unique<TakenPort>(port));
    LoopbackServer server;
    EXPECT_FALSE(server.start());
    EXPECT_EQ(server.boundPort(), 0);
    EXPECT_EQ(server.wait(0), std::nullopt);
  }
}

TEST(LoopbackServerPorts, APortSharedForReuseByAnotherProgramCountsAsTaken) {
  // Another listener that allows port sharing must not be joined: it would
  // receive some of the browser's redirects.
  int const sharedPort = firstFreeFrom(48300);
  ASSERT_NE(sharedPort, 0);
  TakenPort shared(sharedPort, SO_REUSEPORT);
  ASSERT_TRUE(shared.ok);
  int const free = firstFreeFrom(sharedPort + 1);
  ASSERT_NE(free, 0);
  LoopbackServer server;
  ASSERT_TRUE(server.start());
  EXPECT_EQ(server.boundPort(), free);
}

TEST_F(LoopbackServerTest, RefusesRequestsNotAddressedToItsOwnHostAndPort) {
  auto const port = std::to_string(server.boundPort());
  for (std::string const& wrong : std::vector<std::string>{"localhost:" + port, "127.0.0.1:1" + port, "127.0.0.1", "evil.example:" + port,
                                   std::string()}) {
    auto get = client().Get(redirected(server, "code=abc"), host(wrong));
    ASSERT_TRUE(get) << wrong;
    EXPECT_EQ(get->status, 403) << wrong;
    EXPECT_EQ(get->body, "");
    auto post = client().Post("/talvoro/callback", host(wrong),
                              "access_token=a&nonce=" + server.currentNonce(), "application/x-www-form-urlencoded");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 403) << wrong;
  }
  EXPECT_EQ(server.wait(0), std::nullopt);
}

TEST_F(LoopbackServerTest, RedirectQueriesDeliverOneResultAndAnswerTheirPage) {
  struct Case {
    std::string query;
    CallbackResult delivered;
    std::string title;
  } const cases[] = {
      {"error=access_denied&error_description=Link%20expired&code=c1", {"", "", "", 0, "access_denied", "Link expired"},
       "Talvoro sign-in failed"},
      {"error=server_error", {"", "", "", 0, "server_error", ""}, "Talvoro sign-in failed"},
      {"error=", {"", "", "", 0, "", ""}, "Talvoro sign-in failed"},
      {"code=first&code=second", {"first", "", "", 0, "", ""}, "Signed in to Talvoro"},
  };
  for (auto const& c : cases) {
    LoopbackServer fresh;
    server.stop();
    ASSERT_TRUE(fresh.start());
    httplib::Client web("127.0.0.1", fresh.boundPort());
    auto answer = web.Get(redirected(fresh, c.query));
    ASSERT_TRUE(answer) << c.query;
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(answer->get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(answer->get_header_value("Referrer-Policy"), "no-referrer");
    EXPECT_NE(answer->body.find("<title>" + c.title + "</title>"), std::string::npos) << c.query;
    EXPECT_EQ(fresh.wait(0), std::optional<CallbackResult>(c.delivered)) << c.query;
  }
}

// Any web page (an image's address) or local program can send the browser's
// redirect; only the one carrying this attempt's state token is the hosted
// auth's answer.
TEST_F(LoopbackServerTest, RedirectsWithoutThisAttemptsStateAreRefusedAndTheGenuineOneStillDelivers) {
  std::string const state = server.currentStateToken();
  ASSERT_EQ(state.size(), 32u);
  std::string other = state;
  other.back() = other.back() == 'A' ? 'B' : 'A';
  for (std::string const& forged : std::vector<std::string>{
           "?code=forged",
           "?error=access_denied&error_description=Link%20expired",
           "",  // the fragment page, and with it the form's nonce, goes to the genuine redirect only
           "?state=" + other + "&code=forged",
           "?state=" + state.substr(1) + "&code=forged",
           "?state=" + state + "x&code=forged",
           "?state=&code=forged",
           "?state=" + other + "&state=" + state + "&code=forged",  // the first value counts
           "?STATE=" + state + "&code=forged",
       }) {
    auto answer = client().Get("/talvoro/callback" + forged);
    ASSERT_TRUE(answer) << forged;
    EXPECT_EQ(answer->status, 403) << forged;
    EXPECT_NE(answer->body.find("<title>Talvoro sign-in failed</title>"), std::string::npos) << forged;
    EXPECT_EQ(answer->body.find(server.currentNonce()), std::string::npos) << forged;
    EXPECT_EQ(server.wait(0), std::nullopt) << forged;
  }
  auto genuine = client().Get(redirected(server, "code=genuine"));
  ASSERT_TRUE(genuine);
  EXPECT_EQ(genuine->status, 200);
  EXPECT_NE(genuine->body.find("<title>Signed in to Talvoro</title>"), std::string::npos);
  EXPECT_EQ(server.wait(0), std::optional<CallbackResult>(CallbackResult{"genuine", "", "", 0, "", ""}));

  LoopbackServer next;
  EXPECT_NE(next.currentStateToken(), state) << "each attempt draws its own";
}

TEST_F(LoopbackServerTest, FirstDeliveryIsFinal) {
  ASSERT_EQ(client().Get(redirected(server, "code=one"))->status, 200);
  ASSERT_EQ(client().Get(redirected(server, "code=two"))->status, 200);
  server.interrupt();
  auto const result = server.wait(900);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->code, "one");
}

TEST_F(LoopbackServerTest, FragmentPagePostsBackWithTheNonce) {
  auto page = client().Get(redirected(server, ""));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(server.currentNonce().size(), 32u);
  EXPECT_NE(page->body.find("params.set('nonce', '" + server.currentNonce() + "');"), std::string::npos);
  EXPECT_EQ(server.wait(0), std::nullopt) << "the page alone delivers nothing";

  auto const nonce = server.currentNonce();
  std::string wrongNonce = nonce;
  wrongNonce.back() = wrongNonce.back() == 'A' ? 'B' : 'A';
  struct Refused {
    std::string body;
  } const refused[] = {
      {"access_token=at&nonce=" + wrongNonce},
      {"access_token=at&nonce=" + nonce.substr(1)},
      {"access_token=at"},
      {"access_token=&nonce=" + nonce},
      {"nonce=" + nonce},
  };
  for (auto const& r : refused) {
    auto answer = client().Post("/talvoro/callback", r.body, "application/x-www-form-urlencoded");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 403) << r.body;
  }
  EXPECT_EQ(server.wait(0), std::nullopt);

  auto answer = client().Post("/talvoro/callback",
                              "access_token=at&refresh_token=rt&expires_in=3600&token_type=bearer&nonce=" + nonce,
                              "application/x-www-form-urlencoded");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 204);
  EXPECT_EQ(answer->body, "");
  EXPECT_EQ(server.wait(0), std::optional<CallbackResult>(CallbackResult{"", "at", "rt", 3600, "", ""}));
}

TEST(LoopbackServerTokens, ExpiresInIsReadLeniently) {
  struct Case {
    std::string field;
    std::int64_t seconds;
  } const cases[] = {
      {"&expires_in=3600", 3600}, {"", 0},  {"&expires_in=abc", 0},     {"&expires_in=-5", -5},
      {"&expires_in=12abc", 12},  {"&expires_in=99999999999999999999", 0}, {"&expires_in=+5", 0},
  };
  for (auto const& c : cases) {
    LoopbackServer server;
    ASSERT_TRUE(server.start());
    httplib::Client web("127.0.0.1", server.boundPort());
    auto answer = web.Post("/talvoro/callback", "access_token=at&nonce=" + server.currentNonce() + c.field,
                           "application/x-www-form-urlencoded");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 204);
    auto const result = server.wait(0);
    ASSERT_TRUE(result) << c.field;
    EXPECT_EQ(result->expiresIn, c.seconds) << c.field;
    EXPECT_EQ(result->refreshToken, "");
  }
}

TEST_F(LoopbackServerTest, OtherPathsAreNotAnswered) {
  auto answer = client().Get("/favicon.ico");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 404);
  EXPECT_EQ(server.wait(0), std::nullopt);
}

TEST_F(LoopbackServerTest, InterruptEndsAWaitAtOnceButAnEarlierResultWins) {
  std::optional<CallbackResult> seen = CallbackResult{"sentinel", "", "", 0, "", ""};
  std::thread waiter([&] { seen = server.wait(900); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  auto const started = std::chrono::steady_clock::now();
  server.interrupt();
  waiter.join();
  EXPECT_EQ(seen, std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));

  LoopbackServer other;
  ASSERT_TRUE(other.start());
  other.deliver(CallbackResult{"kept", "", "", 0, "", ""});
  other.interrupt();
  EXPECT_EQ(other.wait(900)->code, "kept");
  auto const again = other.wait(0);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->code, "kept");
}

TEST_F(LoopbackServerTest, WaitTimesOutEmpty) {
  auto const started = std::chrono::steady_clock::now();
  EXPECT_EQ(server.wait(1), std::nullopt);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
}

// Slow clients once held every thread of the server: the redirect waited for
// them (21 s behind sixteen), and stopping waited for them too. Real sockets
// and real time here: the limits are what a client meets on the wire.
TEST(LoopbackServerSlowClients, TheRedirectIsAnsweredAtOnceWhileSlowClientsDribble) {
  struct Case {
    LoopbackLimits limits;
    int slow;
    char const* fault;
  } const cases[] = {
      {{}, 16, "a fixed pool of threads, all held by slow clients"},
      {{60s, 4}, 16, "no bound on the connections held: they wait in a queue instead of being cut"},
      {{60s, 16}, 48, "a newcomer refused once every held connection is cut"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.fault);
    LoopbackServer server(c.limits);
    ASSERT_TRUE(server.start());
    Dribblers slow(server.boundPort(), c.slow);
    auto const genuine = genuineRedirect(server);
    ASSERT_TRUE(genuine.answer);
    EXPECT_EQ(genuine.answer->status, 200);
    EXPECT_LT(genuine.took, 2s);
    EXPECT_EQ(server.wait(0), std::optional<CallbackResult>(CallbackResult{"genuine", "", "", 0, "", ""}));
    // At most `connections` stay held: the oldest ones were cut for the newer.
    std::size_t const cut = static_cast<std::size_t>(c.slow) + 1 - c.limits.connections;
    EXPECT_GE(slow.closedByServer(cut, 5s), cut);
  }
}

TEST(LoopbackServerSlowClients, AConnectionIsCutAtItsTime) {
  LoopbackServer server(LoopbackLimits{300ms, 16});
  ASSERT_TRUE(server.start());
  Dribblers slow(server.boundPort(), 3);
  // Long before the 15 s they would dribble for.
  EXPECT_EQ(slow.closedByServer(3, 5s), 3u);
  EXPECT_EQ(server.wait(0), std::nullopt);
}

TEST(LoopbackServerSlowClients, StopIsQuickWhateverIsConnected) {
  LoopbackServer server;
  ASSERT_TRUE(server.start());
  // Four made stopping take 44.5 s on an executor worker.
  Dribblers slow(server.boundPort(), 8);
  // Answered: the server has taken in the slow ones that came before it.
  ASSERT_TRUE(genuineRedirect(server).answer);
  auto const started = SteadyClock::now();
  server.stop();
  EXPECT_LT(SteadyClock::now() - started, 1s);
  EXPECT_EQ(slow.closedByServer(8, 1s), 8u);
}

TEST_F(LoopbackServerTest, StopClosesThePort) {
  auto const port = server.boundPort();
  server.stop();
  httplib::Client web("127.0.0.1", port);
  web.set_connection_timeout(std::chrono::seconds(1));
  EXPECT_FALSE(web.Get(redirected(server, "code=x")));
  server.stop();  // twice is harmless
}

}  // namespace
}  // namespace talvoro::auth
