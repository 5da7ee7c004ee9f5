/*
 * Runs CprHttpClient against a local HTTPS server and checks what it reports for good answers,
 * refusals, aborts and stalls. A test first gives the server its reply, then fetches through the
 * fixture's get, which collects the body and counts the blocks. The results follow one pattern: an
 * answer that arrived has its status and an empty error, even a 404, while a failed transfer has
 * status 0 and an error text. The timed tests set their bound well below the time the whole reply
 * would take, so passing means that the client gave up by itself.
 */
#include "update/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tools/localservice/test_certificates.h"
#include "tools/localservice/update_server.h"

namespace talvoro::update {
namespace {

using namespace std::chrono_literals;
using localservice::Reply;

class UpdateHttpClient : public ::testing::Test {
 protected:
  // Declared first because the certificates are written into it, and the server below takes its
  // files from those.
  testing::TempDir dir;
  localservice::TestCertificates tls = localservice::makeTestCertificates(dir / "tls");
  localservice::UpdateServer server{{"127.0.0.1", 0, tls.certFile, tls.keyFile}};

  // Adds only the test authority to the default settings, so a test that changes one limit keeps
  // the other defaults.
  HttpSettings trusting() const {
    HttpSettings s;
    s.testCaFile = tls.caFile.string();
    return s;
  }

  struct Got {
    brixupdate::HttpResponse response;
    std::string body;
    int chunks = 0;
  };

  // Fetches one address and keeps what the handler was given. The block that reaches stopAfter is
  // still added before the handler refuses more: with a limit of 1 and a first block of 8 bytes,
  // the body holds 8 bytes and chunks is 1. The default limit is never reached.
  Got get(CprHttpClient& client, std::string const& url, std::stop_token stop = {},
          std::size_t stopAfter = std::string::npos, std::chrono::milliseconds timeout = {}) {
    Got got;
    got.response = client.get(
        url,
        [&](std::span<std::uint8_t const> block) {
          got.body.append(reinterpret_cast<char const*>(block.data()), block.size());
          ++got.chunks;
          return got.body.size() < stopAfter;
        },
        stop, timeout);
    return got;
  }
};

TEST_F(UpdateHttpClient, HandsTheBodyOverAndSendsItsUserAgent) {
  // Long enough to come in several blocks, so the comparison below also checks that none is lost
  // or out of order.
  server.publishManifest(std::string(100000, 'm'));
  CprHttpClient client("Talvoro desktop/0.4.10", trusting());
  auto const got = get(client, server.manifestUrl());
  EXPECT_EQ(got.response.status, 200);
  EXPECT_EQ(got.response.error, "");
  EXPECT_EQ(got.body, std::string(100000, 'm'));
  auto const seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("User-Agent"), "Talvoro desktop/0.4.10");
}

TEST_F(UpdateHttpClient, StatusesArriveWithoutAnErrorAndFailuresWithoutAStatus) {
  server.script("/missing.zip", Reply::text(404, "no such package"));
  CprHttpClient client("ua", trusting());
  auto const missing = get(client, server.url() + "/missing.zip");
  EXPECT_EQ(missing.response.status, 404);
  EXPECT_EQ(missing.response.error, "");
  EXPECT_EQ(missing.body, "no such package");  // the caller judges the body

  // Nothing listens on a port of a server that has gone.
  std::string closed;
  {
    // The inner scope ends this server before the request, and only its address is kept.
    localservice::UpdateServer gone{{"127.0.0.1", 0, tls.certFile, tls.keyFile}};
    closed = gone.manifestUrl();
  }
  auto const unreachable = get(client, closed);
  EXPECT_EQ(unreachable.response.status, 0);
  EXPECT_FALSE(unreachable.response.error.empty());
}

TEST_F(UpdateHttpClient, VerificationStaysOnWithoutTheTestCa) {
  server.publishManifest("{}");
  // No settings here, so the test authority is unknown to this client. The manifest is published
  // all the same, so the failure can't be put down to a missing page.
  CprHttpClient client("ua");
  auto const got = get(client, server.manifestUrl());
  EXPECT_EQ(got.response.status, 0);
  EXPECT_FALSE(got.response.error.empty());
  EXPECT_EQ(got.body, "");
}

TEST_F(UpdateHttpClient, FollowsRedirectsThatStayOnHttps) {
  server.publish("/packages/2.zip", "zip bytes");
  server.script("/latest.zip", Reply::redirect(302, server.url() + "/packages/2.zip"));
  // Leads to the same package on the same port and differs only in its scheme, so the scheme alone
  // must cause the refusal.
  server.script("/plain.zip", Reply::redirect(302, "http://127.0.0.1:" + std::to_string(server.port()) + "/packages/2.zip"));
  CprHttpClient client("ua", trusting());

  auto const followed = get(client, server.url() + "/latest.zip");
  EXPECT_EQ(followed.response.status, 200);
  EXPECT_EQ(followed.body, "zip bytes");

  auto const refused = get(client, server.url() + "/plain.zip");
  // The 302 itself is not passed on: a refused redirect counts as a failed transfer.
  EXPECT_EQ(refused.response.status, 0);
  EXPECT_NE(refused.response.error.find("http://"), std::string::npos) << refused.response.error;
  EXPECT_EQ(refused.body, "");
}

TEST_F(UpdateHttpClient, TheChunkHandlerAndTheStopTokenAbortTheTransfer) {
  Reply slow = Reply::text(200, std::string(64, 'x'), "application/zip");
  // 64 bytes in blocks of 8 make 8 blocks, and with half a second between them the whole body
  // takes at least 3.5 seconds.
  slow.chunkSize = 8;
  slow.chunkPause = 500ms;
  server.script("/slow.zip", slow);
  CprHttpClient client("ua", trusting());

  // Refusing the first block ends the transfer; the status that came stays.
  auto const refused = get(client, server.url() + "/slow.zip", {}, 1);
  EXPECT_EQ(refused.response.status, 200);
  EXPECT_EQ(refused.response.error, "");
  EXPECT_EQ(refused.chunks, 1);

  // A stop requested while the body trickles in ends the transfer early.
  std::stop_source stop;
  // get() blocks until the transfer ends, so the stop has to come from a second thread. It comes
  // after 300 ms, inside the first pause.
  std::thread stopper([&] {
    std::this_thread::sleep_for(300ms);
    stop.request_stop();
  });
  auto const start = std::chrono::steady_clock::now();
  auto const stopped = get(client, server.url() + "/slow.zip", stop.get_token());
  auto const took = std::chrono::steady_clock::now() - start;
  // Joined before the checks, because destroying a thread that is still joinable ends the program.
  stopper.join();
  EXPECT_LT(stopped.body.size(), 64u);
  // Below the 3.5 seconds of the full body, with room for a slow machine.
  EXPECT_LT(took, 2500ms);
}

TEST_F(UpdateHttpClient, AServerThatSendsNothingIsGivenUpByTheLowSpeedLimit) {
  Reply silent = Reply::text(200, "late");
  // The reply waits 10 seconds and the limit is 1, so ending within 8 shows that the client didn't
  // wait for the answer.
  silent.delay = 10s;
  server.script(localservice::UpdateServer::kManifestPath, silent);
  HttpSettings settings = trusting();
  settings.lowSpeedTime = 1s;
  CprHttpClient client("ua", settings);
  auto const start = std::chrono::steady_clock::now();
  auto const got = get(client, server.manifestUrl());
  EXPECT_EQ(got.response.status, 0);
  EXPECT_FALSE(got.response.error.empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
}

// A hostile host answers with a redirect whose body never ends: the body
// is dropped after a small cap and the redirect is still followed.
TEST_F(UpdateHttpClient, TheBodyOfARedirectIsCutShort) {
  server.publish("/real.json", "the manifest", "application/json");
  Reply redirect = Reply::redirect(302, server.url() + "/real.json");
  server.scriptEndless(localservice::UpdateServer::kManifestPath, redirect);
  CprHttpClient client("ua", trusting());
  auto const got = get(client, server.manifestUrl());
  EXPECT_EQ(got.response.status, 200);
  // An exact match also shows that nothing from the redirect's own body reached the handler.
  EXPECT_EQ(got.body, "the manifest");
  // What the host got written includes the sockets' buffers, never the
  // gigabyte it offered.
  EXPECT_LT(server.endlessBytesSent(), 64u * 1048576u);
}

// Two bytes a second keep a transfer alive under a one-byte floor; the
// floor and the overall time limit both end it.
TEST_F(UpdateHttpClient, ADrippingServerIsGivenUp) {
  // One byte every 500 ms would need about 2048 seconds for 4096 bytes, so only a limit can end
  // this within the bounds below.
  Reply drip = Reply::text(200, std::string(4096, 'd'));
  drip.chunkSize = 1;
  drip.chunkPause = 500ms;
  // Scripted twice, once for each of the two fetches.
  server.script(localservice::UpdateServer::kManifestPath, drip);
  server.script(localservice::UpdateServer::kManifestPath, drip);

  HttpSettings floor = trusting();
  floor.lowSpeedTime = 1s;
  CprHttpClient slow("ua", floor);
  auto const start = std::chrono::steady_clock::now();
  auto const byFloor = get(slow, server.manifestUrl());
  EXPECT_EQ(byFloor.response.status, 0);
  EXPECT_FALSE(byFloor.response.error.empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);

  // A new client with the default low speed time, so that the 300 ms limit given to this one
  // request is what ends it.
  CprHttpClient plain("ua", trusting());
  auto const limited = std::chrono::steady_clock::now();
  auto const byDeadline = get(plain, server.manifestUrl(), {}, std::string::npos, 300ms);
  EXPECT_EQ(byDeadline.response.status, 0);
  EXPECT_FALSE(byDeadline.response.error.empty());
  EXPECT_LT(std::chrono::steady_clock::now() - limited, 3s);
}

}  // namespace
}  // namespace talvoro::update
