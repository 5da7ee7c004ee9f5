/*
 * Runs the curl-backed client against small httplib servers on the loopback interface and checks
 * both what the caller gets back and what arrived at the other end. Handlers run on the server's
 * own threads and append to a list under a mutex; a test reads a copy of it once perform has
 * returned. The query string of a test URL steers the answer, so a case picks its status or
 * redirect target by the URL it asks for. The comparison of origins and the fake client are tested
 * without a server.
 */
#include <httplib.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/http/fake_client.h"
#include "platform/http/http.h"

namespace talvoro::http {
namespace {

using namespace std::chrono_literals;

// Holds copies, since httplib's request ends with its handler. The header map ignores case and can
// hold a name more than once, so count() also shows a field sent twice.
struct Seen {
  std::string method, path, body;
  httplib::Headers headers;
};

// A small server on a free port that records what reached it.
class Server {
 public:
  Server() {
    // Answers according to the query: "status" sets the code and "to" makes the answer a redirect.
    // The recorded path leaves the query out, so "/start?status=302" is seen as "/start".
    auto record = [this](httplib::Request const& req, httplib::Response& res) {
      {
        // Recorded before the answer is filled in, so a client that has its answer finds its
        // request in the list.
        std::lock_guard lock(mutex);
        seen.push_back({req.method, req.path, req.body, req.headers});
      }
      int status = req.has_param("status") ? std::stoi(req.get_param_value("status")) : 200;
      if (req.has_param("to")) {
        // Without "status" the 200 from above is passed here; httplib takes codes from 300 to 399
        // and otherwise sends 302, so "?to=..." alone still redirects.
        res.set_redirect(req.get_param_value("to"), status);
        return;
      }
      res.status = status;
      res.set_header("X-Reply", "yes");
      // httplib sends HEAD requests to the Get handlers too, so the method has to be checked here.
      if (req.method != "HEAD") res.set_content("answer:" + req.body, "text/plain");
    };
    // Holds its answer back until release(), which makes a server that accepts a request and then
    // stays silent. Such requests are not recorded.
    server.Get("/hold", [this](httplib::Request const&, httplib::Response& res) {
      std::unique_lock lock(mutex);
      released.wait(lock, [this] { return open; });
      res.set_content("late", "text/plain");
    });
    // Sends twelve bytes in three writes with no length announced. These requests are not recorded
    // either.
    server.Get("/chunks", [](httplib::Request const&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
        for (int i = 0; i < 3; ++i) sink.write("part", 4);
        sink.done();
        return true;
      });
    });
    // Redirects to itself without recording, so requests() does not grow however often a client
    // comes round.
    server.Get("/loop", [](httplib::Request const&, httplib::Response& res) { res.set_redirect("/loop"); });
    // httplib tries patterns in the order they were added, so the catch-all must come after the
    // three fixed paths or it would answer for them.
    server.Get("/.*", record);
    server.Post("/.*", record);
    server.Put("/.*", record);
    server.Patch("/.*", record);
    server.Delete("/.*", record);
    // Bound before the thread starts, so url() has the real port as soon as the constructor
    // returns; connections made before the accept loop runs wait in the backlog.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
  }
  // The order matters: a handler still waiting in "/hold" would keep the listening thread from
  // finishing, and join() would hang. The thread must be joined before the members it uses are
  // destroyed.
  ~Server() {
    release();
    server.stop();
    thread.join();
  }
  // The flag changes under the lock, so a handler between its check and its wait cannot miss the
  // wake-up. It stays set, and later "/hold" requests are answered at once.
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    released.notify_all();
  }
  std::string url(std::string const& target) const { return "http://127.0.0.1:" + std::to_string(port) + target; }
  // Returns a copy, so callers can look through it without the lock while handlers go on adding.
  std::vector<Seen> requests() {
    std::lock_guard lock(mutex);
    return seen;
  }

 private:
  httplib::Server server;
  // Written before the thread starts and left alone afterwards, so it is read without the lock.
  int port = 0;
  std::thread thread;
  // Guards open and seen, which the handlers share with the test's thread.
  std::mutex mutex;
  std::condition_variable released;
  bool open = false;
  std::vector<Seen> seen;
};

TEST(Http, SendsEachMethodWithItsBodyAndReadsHeadersInAnyCase) {
  Server server;
  auto client = makeCurlClient();
  struct Case {
    std::string method;
    std::optional<std::string> body;
  };
  // The length is given because the second byte is zero: built from the bare literal, the string
  // would end after "a" and the case would no longer test binary data.
  std::string const binary("a\0b\xff\x01", 5);
  for (auto const& c : std::vector<Case>{{"GET", std::nullopt},
                                         {"POST", "{\"a\":1}"},
                                         {"PUT", binary},
                                         {"PATCH", ""},
                                         {"DELETE", std::nullopt},
                                         {"HEAD", std::nullopt}}) {
    SCOPED_TRACE(c.method);
    Request request;
    request.method = c.method;
    request.url = server.url("/things/1");
    request.headers = {{"X-Client", "desktop/0.4.10 (linux)"}, {"Content-Type", "application/octet-stream"}};
    request.body = c.body;
    auto const response = client->perform(request);
    ASSERT_TRUE(response.ok()) << response.error;
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.headers.get("x-reply"), "yes");
    EXPECT_EQ(response.headers.get("X-REPLY"), "yes");
    // A HEAD answer has headers but no body. For PATCH the body is present but empty, so the
    // answer is just "answer:".
    EXPECT_EQ(response.body, c.method == "HEAD" ? "" : "answer:" + c.body.value_or(""));
    auto const seen = server.requests().back();
    EXPECT_EQ(seen.method, c.method);
    EXPECT_EQ(seen.path, "/things/1");
    EXPECT_EQ(seen.body, c.body.value_or(""));
    EXPECT_EQ(seen.headers.find("X-Client")->second, "desktop/0.4.10 (linux)");
    // libcurl may add "Expect: 100-continue" by itself to a request with a body; the client must
    // keep it from going out.
    EXPECT_EQ(seen.headers.count("Expect"), 0u);
  }
}

// Servers may refuse a POST, PUT or PATCH without a length (our local
// service answers 400), so a request without a body sends an empty one.
TEST(Http, BodilessPostPutAndPatchSendAnEmptyBodyWithItsLength) {
  Server server;
  auto client = makeCurlClient();
  struct Case {
    std::string method;
    std::optional<std::string> length;
  };
  // No length means the header must be absent, which is not the same as a length of "0".
  for (auto const& c : std::vector<Case>{{"POST", "0"}, {"PUT", "0"}, {"PATCH", "0"}, {"GET", std::nullopt},
                                         {"DELETE", std::nullopt}}) {
    SCOPED_TRACE(c.method);
    Request request;
    request.method = c.method;
    request.url = server.url("/things/1/read");
    auto const response = client->perform(request);
    ASSERT_TRUE(response.ok()) << response.error;
    EXPECT_EQ(response.status, 200);
    // back() on an empty list is undefined, so the test stops here if nothing arrived.
    ASSERT_FALSE(server.requests().empty());
    auto const seen = server.requests().back();
    EXPECT_EQ(seen.method, c.method);
    auto const length = seen.headers.find("Content-Length");
    if (c.length) {
      ASSERT_NE(length, seen.headers.end());
      EXPECT_EQ(length->second, *c.length);
    } else {
      EXPECT_EQ(length, seen.headers.end());
    }
    EXPECT_EQ(seen.body, "");
  }
}

// A token or an address from elsewhere must not be able to add header
// fields or a body of its own.
TEST(Http, HeaderHoldingALineBreakIsRefusedAndNothingIsSent) {
  Server server;
  auto client = makeCurlClient();
  struct Case {
    std::string name, value;
  };
  // A full line break, a lone LF, a lone CR at the very end, a zero byte, and a break in the name
  // instead of the value. The explicit 9 keeps the bytes after the zero; without it the value
  // would be a harmless "cut".
  for (auto const& c : std::vector<Case>{{"Authorization", "Bearer abc\r\nX-Admin: yes"},
                                         {"X-Email", "ann@example.org\nX-Admin: yes"},
                                         {"X-Email", "ann@example.org\r"},
                                         {"X-Note", std::string("cut\0short", 9)},
                                         {"X-Bad\r\nX-Admin", "yes"}}) {
    SCOPED_TRACE(c.name);
    Request request;
    request.method = "POST";
    request.url = server.url("/things");
    request.headers = {{"X-Client", "desktop"}, {c.name, c.value}};
    request.body = "{}";
    auto const response = client->perform(request);
    EXPECT_EQ(response.failure, Failure::refused);
    EXPECT_NE(response.error.find("line break"), std::string::npos) << response.error;
    // Zero, as there was no answer to take a status from.
    EXPECT_EQ(response.status, 0);
  }
  // Checked after the loop, so it covers the five cases together.
  EXPECT_TRUE(server.requests().empty());
  // Ordinary values still go out as written.
  Request fine;
  fine.url = server.url("/things");
  // An empty value is no reason to refuse a request.
  fine.headers = {{"X-Email", "ann@example.org"}, {"X-Empty", ""}};
  ASSERT_TRUE(client->perform(fine).ok());
  ASSERT_EQ(server.requests().size(), 1u);
}

TEST(Http, FollowsRedirectsOnlyWhenAskedWithTheUsualMethodRules) {
  Server server;
  auto client = makeCurlClient();
  struct Case {
    int code;
    std::string method;
    bool follow;
    int status;              // of the answer the caller gets
    std::string finalMethod;  // what reached /end, empty when nothing did
    std::string finalBody;
  };
  // 301 after POST and 303 after PUT turn into a GET without the body, while 307 and 308 repeat
  // both method and body.
  for (auto const& c : std::vector<Case>{{302, "GET", false, 302, "", ""},
                                         {302, "GET", true, 200, "GET", ""},
                                         {301, "POST", true, 200, "GET", ""},
                                         {303, "PUT", true, 200, "GET", ""},
                                         {307, "POST", true, 200, "POST", "data"},
                                         {308, "PATCH", true, 200, "PATCH", "data"}}) {
    SCOPED_TRACE(std::to_string(c.code) + " " + c.method);
    Request request;
    request.method = c.method;
    // The target goes into the query unescaped, which works because it holds no "&" that would cut
    // it short.
    request.url = server.url("/start?status=" + std::to_string(c.code) + "&to=" + server.url("/end"));
    if (c.method != "GET") request.body = "data";
    request.followRedirects = c.follow;
    // The server is shared by the cases, so each one counts from here: one more request when the
    // redirect is left alone, two when "/start" leads on to "/end".
    auto const before = server.requests().size();
    auto const response = client->perform(request);
    ASSERT_TRUE(response.ok()) << response.error;
    EXPECT_EQ(response.status, c.status);
    auto const seen = server.requests();
    if (c.finalMethod.empty()) {
      EXPECT_EQ(seen.size(), before + 1);
      EXPECT_EQ(response.headers.get("location"), server.url("/end"));
    } else {
      ASSERT_EQ(seen.size(), before + 2);
      EXPECT_EQ(seen.back().path, "/end");
      EXPECT_EQ(seen.back().method, c.finalMethod);
      EXPECT_EQ(seen.back().body, c.finalBody);
      EXPECT_EQ(response.body, "answer:" + c.finalBody);
      // The URL reported is that of the last hop, not the one asked for.
      EXPECT_EQ(response.url, server.url("/end"));
    }
  }
}

TEST(Http, CredentialsStayBehindWhenARedirectLeavesTheOrigin) {
  // Both servers have the same host and differ in port alone, which is enough to make them
  // different origins.
  Server first, second;
  auto client = makeCurlClient();
  for (bool crossing : {false, true}) {
    SCOPED_TRACE(crossing ? "other origin" : "same origin");
    Server& target = crossing ? second : first;
    Request request;
    request.url = first.url("/start?to=" + target.url("/end"));
    request.followRedirects = true;
    request.headers = {{"Authorization", "Bearer secret"}, {"X-API-Key", "key"}, {"apikey", "anon"},
                       {"Cookie", "a=b"},                  {"X-Client", "desktop"}};
    auto const response = client->perform(request);
    ASSERT_TRUE(response.ok()) << response.error;
    // The last request at the target is the one after the redirect: with the same origin the list
    // also holds "/start", with the other origin just "/end".
    auto const seen = target.requests().back();
    ASSERT_EQ(seen.path, "/end");
    for (auto const* name : {"Authorization", "X-API-Key", "apikey", "Cookie"})
      EXPECT_EQ(seen.headers.count(name), crossing ? 0u : 1u) << name;
    // Headers that carry no credentials must survive the crossing, so dropping all of them would
    // fail here.
    EXPECT_EQ(seen.headers.count("X-Client"), 1u);
  }
}

TEST(Http, RefusesOtherSchemesAndEndlessRedirects) {
  Server server;
  auto client = makeCurlClient();
  struct Case {
    std::string url;
    int maxRedirects;
    Failure failure;
    std::size_t reached;  // requests that reached the server
  };
  // The first three are refused before anything is sent; the next two reach the server once and
  // are refused at the redirect. "/loop" is reached as well but counts 0, because its handler does
  // not record.
  for (auto const& c : std::vector<Case>{{"file:///etc/passwd", 50, Failure::refused, 0},
                                         {"ftp://127.0.0.1/x", 50, Failure::refused, 0},
                                         {"gopher://127.0.0.1/", 50, Failure::refused, 0},
                                         {server.url("/r?to=file:///etc/passwd"), 50, Failure::refused, 1},
                                         {server.url("/r?to=ftp://127.0.0.1/"), 50, Failure::refused, 1},
                                         {server.url("/loop"), 3, Failure::tooManyRedirects, 0}}) {
    SCOPED_TRACE(c.url);
    auto const before = server.requests().size();
    Request request;
    request.url = c.url;
    request.followRedirects = true;
    request.maxRedirects = c.maxRedirects;
    auto const response = client->perform(request);
    EXPECT_EQ(response.failure, c.failure);
    EXPECT_FALSE(response.error.empty());
    EXPECT_EQ(server.requests().size() - before, c.reached);
  }
}

TEST(Http, RedirectCheckKeepsHttpsAndComparesOrigins) {
  struct Case {
    std::string from, to;
    bool allowed, sameOrigin;
  };
  // A step down from https to http is refused even on the same host, a step up is allowed but
  // counts as another origin. Host case is ignored and a missing port equals the scheme's default,
  // so "A.EXAMPLE:443" matches "a.example" under https.
  for (auto const& c : std::vector<Case>{{"https://a.example/x", "http://a.example/x", false, false},
                                         {"https://a.example/x", "https://b.example/y", true, false},
                                         {"https://a.example/x", "https://A.EXAMPLE:443/y", true, true},
                                         {"http://a.example/x", "https://a.example/x", true, false},
                                         {"http://a.example:8080/", "http://a.example:8081/", true, false},
                                         {"http://a.example/", "ftp://a.example/", false, false},
                                         {"http://a.example/", "javascript:alert(1)", false, false}}) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    auto const check = checkRedirect(c.from, c.to);
    EXPECT_EQ(check.allowed, c.allowed);
    EXPECT_EQ(check.sameOrigin, c.sameOrigin);
  }
}

TEST(Http, CallbacksStreamTheBodyAndCanAbort) {
  Server server;
  auto client = makeCurlClient();
  {
    Request request;
    request.url = server.url("/chunks");
    // Both callbacks write to one log, so its text also proves that the status and headers came
    // before the body. Pieces are joined, so it does not matter how the transfer split them.
    std::string log;
    request.onResponse = [&](int status, Headers const& h) {
      log += "status " + std::to_string(status) + " " + h.get("content-type").value_or("") + ";";
      return true;
    };
    request.onBody = [&](std::string_view chunk) {
      log += chunk;
      return true;
    };
    auto const response = client->perform(request);
    ASSERT_TRUE(response.ok()) << response.error;
    EXPECT_EQ(log, "status 200 text/plain;partpartpart");
    // A body handed to onBody is not collected in the response as well.
    EXPECT_TRUE(response.body.empty());
  }
  struct Case {
    std::string name;
    std::function<void(Request&)> setUp;
  };
  // Each case makes a different callback return false, and each must end the transfer as aborted,
  // not as a network failure.
  for (auto const& c : std::vector<Case>{
           {"progress", [](Request& r) { r.progress = [](Progress const&) { return false; }; }},
           {"response", [](Request& r) { r.onResponse = [](int, Headers const&) { return false; }; }},
           {"body", [](Request& r) { r.onBody = [](std::string_view) { return false; }; }}}) {
    SCOPED_TRACE(c.name);
    Request request;
    request.url = server.url("/chunks");
    c.setUp(request);
    auto const response = client->perform(request);
    EXPECT_EQ(response.failure, Failure::aborted);
  }
}

TEST(Http, TimesOutAndReportsUnreachableServers) {
  auto client = makeCurlClient();
  {
    // Lives in this block so that its destructor lets the waiting handler go before the second
    // half begins.
    Server server;
    Request request;
    request.url = server.url("/hold");
    request.timeout = 200ms;
    auto const response = client->perform(request);
    EXPECT_EQ(response.failure, Failure::timedOut);
  }
  // A port nobody listens on: bound once, then closed.
  int closedPort = 0;
  {
    // With the port left at zero the system picks a free one, and getsockname reads it back. The
    // socket does not listen, and closing it leaves a port that refuses connections.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    closedPort = ntohs(addr.sin_port);
    ::close(fd);
  }
  Request request;
  request.url = "http://127.0.0.1:" + std::to_string(closedPort) + "/";
  // Loopback refuses at once, so these limits merely bound the test; running into them would not
  // give the connect failure expected below.
  request.connectTimeout = 2000ms;
  request.timeout = 5000ms;
  auto const response = client->perform(request);
  EXPECT_EQ(response.failure, Failure::connect);
  EXPECT_FALSE(response.error.empty());
}

TEST(Http, FakeClientRecordsAndServesCallbacks) {
  // The function stands in for the server: its status, headers, body and final URL are given by
  // position.
  FakeClient fake([](Request const& r) { return Response{201, {{"ETag", "1"}}, "hello " + r.url, r.url, Failure::none, {}}; });
  Request request;
  request.url = "http://x/";
  std::string streamed;
  int status = 0;
  request.onResponse = [&](int s, Headers const& h) {
    status = s;
    // Looks up "ETag" in lower case. A missing header would compare unequal and return false,
    // which asks for the transfer to stop.
    return h.get("etag") == "1";
  };
  request.onBody = [&](std::string_view chunk) {
    streamed += chunk;
    return true;
  };
  auto const response = fake.perform(request);
  EXPECT_TRUE(response.ok());
  EXPECT_EQ(status, 201);
  // The body made by the function must arrive through onBody, as it does with the real client.
  EXPECT_EQ(streamed, "hello http://x/");
  ASSERT_EQ(fake.requests().size(), 1u);
  EXPECT_EQ(fake.requests()[0].url, "http://x/");
}

}  // namespace
}  // namespace talvoro::http
