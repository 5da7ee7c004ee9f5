/*
 * Exercises the local update server over real TLS: published files, scripted replies, and the log
 * of requests it received. Each test gets fresh certificates and a fresh server, publishes or
 * scripts what a path should answer, then fetches it with the shared HTTP client. A scripted reply
 * takes precedence over a published file on the same path until its uses run out.
 */
#include "tools/localservice/update_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/http/http.h"
#include "tests/support/temp_dir.h"
#include "tools/localservice/test_certificates.h"

namespace talvoro::localservice {
namespace {

using namespace std::chrono_literals;

class LocalUpdateHost : public ::testing::Test {
 protected:
  // Declaration order matters: the certificates are written below dir, and the server takes their
  // paths. Destruction runs in reverse, so the server goes before the directory. Port 0 lets the
  // system pick a free port, hence URLs are taken from the server.
  testing::TempDir dir;
  TestCertificates tls = makeTestCertificates(dir / "tls");
  UpdateServer server{{"127.0.0.1", 0, tls.certFile, tls.keyFile}};

  // The test CA is set per request, so leaving it out makes this one client distrust the server.
  http::Response get(std::string const& url, bool trustCa = true, bool follow = false) {
    http::Request request;
    request.url = url;
    request.timeout = 10s;
    request.followRedirects = follow;
    if (trustCa) request.testCaFile = tls.caFile.string();
    return http::defaultClient().perform(request);
  }
};

TEST_F(LocalUpdateHost, ServesTheManifestAndPackagesOverVerifiedTls) {
  server.publishManifest(R"({"format":1})");
  // The explicit length of 11 keeps the zero byte and what follows it; a plain literal would end
  // after four bytes.
  server.publish("/packages/app-2.0.0.zip", std::string("PK\x03\x04\0binary", 11));

  auto const manifest = get(server.manifestUrl());
  ASSERT_TRUE(manifest.ok()) << manifest.error;
  EXPECT_EQ(manifest.status, 200);
  EXPECT_EQ(manifest.body, R"({"format":1})");
  EXPECT_EQ(server.manifestUrl(), server.url() + "/desktop/update.json");

  auto const package = get(server.url() + "/packages/app-2.0.0.zip");
  EXPECT_EQ(package.status, 200);
  EXPECT_EQ(package.body, std::string("PK\x03\x04\0binary", 11));

  auto const missing = get(server.url() + "/packages/other.zip");
  EXPECT_EQ(missing.status, 404);

  auto const seen = server.requests();
  // The request that got 404 is logged too, which makes three.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].path, "/desktop/update.json");
  EXPECT_EQ(seen[0].method, "GET");
}

TEST_F(LocalUpdateHost, AClientThatDoesNotTrustTheThrowAwayCaIsRefused) {
  server.publishManifest("{}");
  auto const r = get(server.manifestUrl(), false);
  EXPECT_EQ(r.failure, http::Failure::tls) << r.error;
  // The handshake fails before any HTTP is exchanged, so there is no status and the server logs no
  // request.
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(LocalUpdateHost, PlaysScriptedFaultsBeforePublishedFiles) {
  server.publishManifest("the file");
  Reply once = Reply::text(503, "busy");
  // One use, so the second fetch of the same path falls through to the published file.
  once.times = 1;
  server.script(UpdateServer::kManifestPath, once);
  server.script("/old.json", Reply::redirect(302, server.manifestUrl()));

  EXPECT_EQ(get(server.manifestUrl()).status, 503);
  EXPECT_EQ(get(server.manifestUrl()).body, "the file");
  auto const moved = get(server.url() + "/old.json", true, true);
  EXPECT_EQ(moved.status, 200);
  EXPECT_EQ(moved.body, "the file");
  // After a followed redirect the response carries the final address, not the one asked for.
  EXPECT_EQ(moved.url, server.manifestUrl());
}

TEST_F(LocalUpdateHost, SendsASlowBodyInPieces) {
  Reply slow = Reply::text(200, "abcdef", "application/octet-stream");
  slow.chunkSize = 2;
  slow.chunkPause = 30ms;
  server.script("/slow.zip", slow);
  auto const start = std::chrono::steady_clock::now();
  auto const r = get(server.url() + "/slow.zip");
  EXPECT_EQ(r.body, "abcdef");
  // Six bytes in pieces of two make three pieces, with two pauses of 30 ms between them. Only a
  // lower bound is checked, so a slow machine cannot fail this.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
}

}  // namespace
}  // namespace talvoro::localservice
