/*
 * Drives UpdateService through checks, fetches, launches, start-up and clean-up, with signed
 * packages built for each test. Most tests run it over FakeHttp, which can hold a request so that
 * the test acts while work is in flight; one goes through an HTTPS host on the loopback address.
 * Work runs on the executor's two workers and answers come back through the UiQueue, so a callback
 * runs only while the test drains that queue. The usual order is makeService, then serve, then a
 * service call, then drainUntil on a captured result. What was logged is read back from
 * CapturedLog.
 */
#include "update/update_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "brixupdate/src/install/Workspace.h"
#include "talvoro/build_settings.h"
#include "tests/support/captured_log.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_queue.h"
#include "tests/support/wait_until.h"
#include "tests/support/worker_flush.h"
#include "tests/update/package_builder.h"
#include "tools/localservice/test_certificates.h"
#include "tools/localservice/update_server.h"

namespace talvoro::update {
namespace {

using namespace std::chrono_literals;
using testing::CapturedLog;
using testing::TempDir;
using testing::UiQueue;
using testing::waitUntil;

// Both the updater's appId and the name signed into each package statement, so the two can't drift
// apart between makeService and serve.
std::string const kApp = "talvoro-desktop";
std::string const kManifestUrl = "https://updates.test/desktop/update.json";

void put(std::filesystem::path const& file, std::string const& bytes) {
  std::filesystem::create_directories(file.parent_path());
  testing::writeFile(file, bytes);
}

// Serves bodies by address in blocks of `blockSize` bytes; while closed, a
// request waits until the test opens it or stop is requested.
class FakeHttp final : public brixupdate::HttpClient {
 public:
  // Read by get() without the lock, so a test fills it before it starts the request that needs it.
  std::map<std::string, std::string> bodies;
  std::size_t blockSize = 4096;

  brixupdate::HttpResponse get(std::string const& url, ChunkFn const& onChunk, std::stop_token stop,
                               std::chrono::milliseconds /*timeout*/) override {
    {
      // The request is counted before it waits, so waitForRequests can return while the request is
      // still held here. The wait goes in 10 ms steps because a stop request doesn't notify
      // `changed`.
      std::unique_lock guard(lock);
      ++requests;
      changed.notify_all();
      while (!open && !stop.stop_requested()) changed.wait_for(guard, 10ms);
    }
    // Looked at again after the wait, so a stopped request ends without a body even if release()
    // opened the gate at the same time.
    if (stop.stop_requested()) {
      finished = true;
      return {0, "stopped"};
    }
    auto const it = bodies.find(url);
    if (it == bodies.end()) {
      finished = true;
      return {404, {}};
    }
    auto const& body = it->second;
    // A body of 10000 bytes with the default block size arrives as 4096, 4096 and 1808 bytes. An
    // empty body gives no chunk at all, and a false from onChunk ends the transfer, still with
    // status 200.
    for (std::size_t at = 0; at < body.size(); at += blockSize) {
      auto const n = std::min(blockSize, body.size() - at);
      if (!onChunk({reinterpret_cast<std::uint8_t const*>(body.data()) + at, n})) break;
    }
    finished = true;
    return {200, {}};
  }

  // Holds requests that have yet to pass the gate; one already past it runs on to its end.
  void close() {
    std::lock_guard guard(lock);
    open = false;
  }
  void release() {
    {
      std::lock_guard guard(lock);
      open = true;
    }
    // Notified after the lock is dropped, so a woken request needn't wait for this thread to let
    // go of it.
    changed.notify_all();
  }
  // The count covers all requests since the client was made, not those since the last call. False
  // means 10 seconds went by.
  bool waitForRequests(int count) {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, 10s, [&] { return requests >= count; });
  }
  // Set on each way out of get(), just before it returns, and never reset. It tells that the
  // request is over, not that the worker is done with the answer; tests that need the latter also
  // wait for the workers.
  std::atomic<bool> finished{false};

 private:
  std::mutex lock;
  std::condition_variable changed;
  bool open = true;
  int requests = 0;
};

// Members are destroyed in reverse order, so the executor goes first and joins its workers while
// the client, the log, the queue and the recorded launches still exist.
class UpdateServiceTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::filesystem::path const prefix = dir / "Talvoro";
  brixupdate::SecretKey const key = brixupdate::SecretKey::generate();
  std::shared_ptr<FakeHttp> http = std::make_shared<FakeHttp>();
  std::vector<brixupdate::HelperLaunch> launches;
  // When set, launchPlain still records the launch but then answers with this error.
  std::optional<brixupdate::Error> launchError;
  CapturedLog log;
  UiQueue ui;
  // Destroyed after the executor has joined its workers.
  std::unique_ptr<UpdateService> service;
  // Two workers: flushWorkers and the meeting in the last test count on this number and have to
  // change with it.
  Executor executor{ui.poster(), 2};

  // Lays out a packaged install. Tests remove Resources/brixupdate.json to get a copy without its
  // description.
  void SetUp() override {
    put(prefix / "bin/talvoro", "program 1.0.0");
    put(prefix / "bin/brixupdate-apply", "installer");
    put(prefix / "Resources/brixupdate.json", "{}");
  }

  // A request still held sees the stop first and ends without an answer. Opening the gate then
  // covers a test that has already reset the service, since joining the executor would hang on a
  // worker left waiting in get().
  void TearDown() override {
    if (service) service->stop();
    http->release();
  }

  void makeService() {
    brixupdate::UpdaterOptions options;
    options.appId = kApp;
    options.currentVersion = "1.0.0";
    options.manifestUrl = kManifestUrl;
    // The public half of the fixture's key, so that entries signed by serve() verify.
    options.publicKeys = {brixupdate::toBase64(key.publicKey)};
    options.http = http;
    options.installDir = prefix;
    options.executable = "bin/talvoro";
    options.log = [](std::string_view line) { spdlog::info("update: {}", line); };
    // Records the helper's launch instead of starting a process. The capture of `this` holds
    // because the fixture's launch members are declared before the service and so outlive it.
    options.launchPlain = [this](brixupdate::HelperLaunch const& launch) -> brixupdate::Result<brixupdate::Unit> {
      launches.push_back(launch);
      if (launchError) return *launchError;
      return brixupdate::Unit{};
    };
    service = std::make_unique<UpdateService>(executor, "1.0.0",
                                              std::make_unique<brixupdate::Updater>(std::move(options)));
  }

  // A check for 2.0.0 whose manifest request the host holds; `called`
  // notes an answer.
  void startHeldCheck(bool& called) {
    makeService();
    serve("2.0.0", {{"bin/talvoro", {"program 2.0.0", 0755}}});
    // Closed before the check starts; otherwise the worker could fetch the manifest before the
    // test gets to act.
    http->close();
    ASSERT_TRUE(service->check([&called](auto) { called = true; }));
    // A failed ASSERT returns from this helper only, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop as well.
    ASSERT_TRUE(http->waitForRequests(1));
  }

  // Serves a manifest of `version` whose package is the zip of `tree`.
  brixupdate::AvailableUpdate serve(std::string const& version, testing::Tree const& tree) {
    std::string const zip = testing::zipOf(tree, dir / "package.zip");
    std::string const url = "https://updates.test/packages/" + version + ".zip";
    auto const entry = testing::signedEntry(key, kApp, version, "", "linux-x64", url, zip);
    // A later call replaces the manifest, while packages of other versions stay served at their
    // own addresses.
    http->bodies[kManifestUrl] = brixupdate::toJson(brixupdate::Manifest{kApp, version, "", {entry}});
    http->bodies[url] = zip;
    // Carries the same size, hash and signature as the manifest entry, so a test can fetch at once
    // without running a check first.
    return brixupdate::AvailableUpdate{version, "", "linux-x64", url, entry.size, entry.sha256, entry.signature, "", ""};
  }
};

TEST_F(UpdateServiceTest, AnUnpackagedCopyGetsNoService) {
  std::filesystem::remove(prefix / "Resources/brixupdate.json");
  ServiceSettings settings{kManifestUrl, brixupdate::toBase64(key.publicKey), {}};
  EXPECT_EQ(UpdateService::create(executor, "0.4.10", prefix / "bin", settings), nullptr);
  EXPECT_EQ(log.count("[info] update: not a packaged build, so it never updates itself"), 1);
  // The prefix alone is counted too: the line above must be the only one the updater writes.
  EXPECT_EQ(log.count("update: "), 1);
}

// A swap cut off while the resources folder was out leaves no install
// description: start-up must still run and settle the attempt.
TEST_F(UpdateServiceTest, AnAttemptIsSettledWhenTheDescriptionIsAway) {
  std::filesystem::remove(prefix / "Resources/brixupdate.json");
  brixupdate::Journal journal;
  journal.id = "0123456789abcdef";
  journal.app = "talvoro-desktop";
  journal.from = "0.4.9";
  // The same version that create() is given below, as if the new program were the one starting.
  // With the state `swapped`, the attempt is expected to settle as updated.
  journal.to = "0.4.10";
  journal.executable = "bin/talvoro";
  journal.state = brixupdate::JournalState::swapped;
  auto const workspace = brixupdate::Workspace::forInstall(prefix, brixupdate::Layout::folder);
  std::filesystem::create_directories(workspace.folder);
  talvoro::testing::writeFile(workspace.journal(), brixupdate::toJson(journal));

  // The settings are empty as well, so the journal alone is the reason to get a service here.
  service = UpdateService::create(executor, "0.4.10", prefix / "bin", ServiceSettings{});
  ASSERT_NE(service, nullptr);
  auto const report = service->startup();
  ASSERT_TRUE(report.outcome);
  EXPECT_EQ(report.outcome->result, brixupdate::OutcomeResult::updated);
  EXPECT_EQ(log.count("not a packaged build"), 0);
}

TEST_F(UpdateServiceTest, ABuildWithoutUpdateSettingsGetsNoService) {
  EXPECT_EQ(UpdateService::create(executor, "0.4.10", prefix / "bin", ServiceSettings{}), nullptr);
  EXPECT_EQ(UpdateService::create(executor, "0.4.10", prefix / "bin", ServiceSettings{kManifestUrl, "", {}}), nullptr);
  // The call without settings is tried only when this build itself lacks the address or the key.
  if (std::string(talvoro::build::updateManifestUrl).empty() || std::string(talvoro::build::updatePublicKey).empty()) {
    EXPECT_EQ(UpdateService::create(executor, "0.4.10", prefix / "bin"), nullptr);
  }
  // The description is in place in this test, so the refusal must not be put down to packaging.
  EXPECT_EQ(log.count("not a packaged build"), 0);
}

TEST_F(UpdateServiceTest, CreateWiresTheUpdaterToTheUpdateHostOverHttps) {
  localservice::TestCertificates const tls = localservice::makeTestCertificates(dir / "tls");
  localservice::UpdateServer host{{"127.0.0.1", 0, tls.certFile, tls.keyFile}};
  // Not a zip at all: the entry is signed over this text, and a check that tried to open the
  // package would fail.
  std::string const zip = "not looked at by a check";
  auto const entry = testing::signedEntry(key, kApp, "2.0.0", "Notes.", "linux-x64", host.url() + "/p.zip", zip);
  host.publishManifest(brixupdate::toJson(brixupdate::Manifest{kApp, "2.0.0", "Notes.", {entry}}));

  ServiceSettings settings{host.manifestUrl(), brixupdate::toBase64(key.publicKey), {}};
  // The host's certificate is made for this test, so the client has to be given the CA file that
  // vouches for it.
  settings.http.testCaFile = tls.caFile.string();
  service = UpdateService::create(executor, "0.4.10", prefix / "bin", settings);
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service->appVersion(), "0.4.10");

  std::optional<brixupdate::Result<brixupdate::CheckResult>> got;
  ASSERT_TRUE(service->check([&](auto result) { got = std::move(result); }));
  ASSERT_TRUE(ui.drainUntil([&] { return got.has_value(); }));
  ASSERT_TRUE(got->ok()) << got->error().message;
  EXPECT_EQ(got->value().latest, "2.0.0");
  ASSERT_TRUE(got->value().update);
  EXPECT_EQ(got->value().update->notes, "Notes.");
  auto const seen = host.requests();
  // Exactly one request shows that a check reads the manifest and leaves the package alone.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/desktop/update.json");
  EXPECT_EQ(seen[0].header("User-Agent"), "Talvoro desktop/0.4.10");
}

TEST_F(UpdateServiceTest, OneCheckOrFetchAtATimeAndDoneMayStartTheNext) {
  makeService();
  serve("2.0.0", {{"bin/talvoro", {"program 2.0.0", 0755}}});
  // Keeps the first check running while the refused calls below are made.
  http->close();
  int calls = 0;
  bool busyInDone = true;
  bool restarted = false;
  ASSERT_TRUE(service->check([&](auto result) {
    ++calls;
    EXPECT_TRUE(result.ok());
    // Read inside the callback: the service must have stopped being busy before it calls back, or
    // the check started on the next line would be refused.
    busyInDone = service->isBusy();
    restarted = service->check([&](auto) { ++calls; });
  }));
  EXPECT_TRUE(service->isBusy());
  // A refusal is told by the return value alone; the callback of a refused call must never run.
  EXPECT_FALSE(service->check([&](auto) { ADD_FAILURE() << "a refused check called back"; }));
  EXPECT_FALSE(service->fetch(
      brixupdate::AvailableUpdate{}, [](auto const&) { ADD_FAILURE(); }, [](auto) { ADD_FAILURE(); }));

  http->release();
  // The first answer makes `calls` 1 and starts the second check, whose answer makes it 2. The
  // gate stays open, so the second isn't held.
  ASSERT_TRUE(ui.drainUntil([&] { return calls == 2; }));
  EXPECT_FALSE(busyInDone);
  EXPECT_TRUE(restarted);
  EXPECT_FALSE(service->isBusy());
}

TEST_F(UpdateServiceTest, AFailedCheckIsLoggedAndStillReported) {
  makeService();  // nothing served: the manifest answers 404
  std::optional<brixupdate::Result<brixupdate::CheckResult>> got;
  ASSERT_TRUE(service->check([&](auto result) { got = std::move(result); }));
  ASSERT_TRUE(ui.drainUntil([&] { return got.has_value(); }));
  ASSERT_FALSE(got->ok());
  EXPECT_EQ(got->error().code, brixupdate::ErrorCode::httpStatus);
  // A failed check is logged at info level, whereas a failed fetch or launch is a warning.
  EXPECT_EQ(log.count("[info] update: check failed: the manifest request failed with HTTP 404 (http-status)"), 1)
      << log.text();
}

TEST_F(UpdateServiceTest, AfterStopNothingIsDeliveredAndTheServiceStaysBusy) {
  bool called = false;
  ASSERT_NO_FATAL_FAILURE(startHeldCheck(called));
  service->stop();
  // The running request ends early on the stop request.
  ASSERT_TRUE(waitUntil([&] { return http->finished.load(); }));
  // `finished` is set while the worker is still inside the request. Flushing both workers lets it
  // end, so an answer wrongly posted would already be in the queue when it is drained.
  ASSERT_TRUE(testing::flushWorkers(executor, 2));
  ui.drain();
  EXPECT_FALSE(called);
  EXPECT_TRUE(service->isBusy());
  // Staying busy is how a stopped service turns down new work.
  EXPECT_FALSE(service->check([&](auto) { called = true; }));
}

TEST_F(UpdateServiceTest, FetchStagesTheUpdateAndPassesOnlyChangedPercentages) {
  makeService();
  // The program's mode has execute bits, so zipOf stores it uncompressed and the package is over
  // 3000 bytes long. One byte is then less than one percent, and no percentage can be skipped.
  testing::Tree tree{{"bin/talvoro", {std::string(3000, 'p'), 0755}}, {"Resources/data.txt", {"new data"}}};
  auto const update = serve("2.0.0", tree);
  http->blockSize = 1;  // a report for every byte
  std::vector<brixupdate::Progress> seen;
  std::optional<brixupdate::Result<brixupdate::PreparedUpdate>> got;
  ASSERT_TRUE(service->fetch(
      update, [&](brixupdate::Progress const& p) { seen.push_back(p); }, [&](auto result) { got = std::move(result); }));
  // One block per byte makes thousands of chunks, hence the longer limit.
  ASSERT_TRUE(ui.drainUntil([&] { return got.has_value(); }, 60s));
  ASSERT_TRUE(got->ok()) << got->error().message;
  EXPECT_EQ(got->value().from, "1.0.0");
  EXPECT_EQ(got->value().to, "2.0.0");
  EXPECT_FALSE(service->isBusy());

  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front().stage, brixupdate::Progress::Stage::download);
  // Whole percentages, rounded down: of 3000 bytes, 29 give 0 and 30 give 1. An unknown total
  // counts as 0 rather than dividing by zero.
  auto percent = [](brixupdate::Progress const& p) { return p.total == 0 ? 0 : int(p.done * 100 / p.total); };
  int downloads = 0;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (seen[i].stage == brixupdate::Progress::Stage::download) ++downloads;
    if (i > 0) {
      // The same percentage may follow itself only when the stage has changed.
      EXPECT_FALSE(seen[i].stage == seen[i - 1].stage && percent(seen[i]) == percent(seen[i - 1])) << "report " << i;
    }
  }
  // Every byte was reported; each whole percentage from 0 to 100 passed once.
  EXPECT_EQ(downloads, 101);

  // Restarting into it starts the installer of the staged attempt.
  auto const launched = service->launch(got->value());
  ASSERT_TRUE(launched.ok()) << launched.error().message;
  ASSERT_EQ(launches.size(), 1u);
  auto const& args = launches[0].args;
  ASSERT_EQ(args.size(), 8u);
  EXPECT_EQ(args[6], "--id");
  // The helper is told which attempt to install by the id that fetch returned.
  EXPECT_EQ(args[7], got->value().id);
}

TEST_F(UpdateServiceTest, FailedFetchAndLaunchAreLoggedAsWarnings) {
  makeService();
  auto update = serve("2.0.0", {{"bin/talvoro", {"program 2.0.0", 0755}}});
  // The signature no longer matches the altered update, so the fetch is expected to end as
  // bad-signature.
  update.size += 1;  // no longer what was signed
  std::optional<brixupdate::Result<brixupdate::PreparedUpdate>> got;
  ASSERT_TRUE(service->fetch(update, [](auto const&) {}, [&](auto result) { got = std::move(result); }));
  ASSERT_TRUE(ui.drainUntil([&] { return got.has_value(); }));
  ASSERT_FALSE(got->ok());
  EXPECT_EQ(log.count("[warning] update: download failed: "), 1) << log.text();
  EXPECT_EQ(log.count("(bad-signature)"), 1) << log.text();

  // The workspace folder exists but holds no attempt with the id below, so the launch is refused
  // as not staged.
  std::filesystem::create_directories(prefix / ".brixupdate");
  auto const launched = service->launch(brixupdate::PreparedUpdate{"0123456789abcdef", "1.0.0", "2.0.0", false});
  ASSERT_FALSE(launched.ok());
  EXPECT_EQ(log.count("[warning] update: launch failed: update 0123456789abcdef is no longer staged (invalid-argument)"),
            1)
      << log.text();
}

TEST_F(UpdateServiceTest, AStartupProblemIsLoggedOnceAndTheReportReturned) {
  makeService();
  // Written after the service is built, so it is startup() that has to read the broken journal and
  // report it.
  put(prefix / ".brixupdate/journal.json", "{ not json");
  auto const report = service->startup();
  ASSERT_TRUE(report.problem);
  // Built from the returned report, so the log line and the report must agree whatever the wording
  // is.
  EXPECT_EQ(log.count("[warning] update: " + report.problem->message + " (" +
                      brixupdate::toString(report.problem->code) + ")"),
            1)
      << log.text();
}

TEST_F(UpdateServiceTest, CleanupRunsOnAWorker) {
  makeService();
  put(prefix / ".brixupdate/trash/old/file", "left over");
  service->cleanup();
  // cleanup() reports nothing back, so the test watches the disk for the result.
  EXPECT_TRUE(waitUntil([&] { return !std::filesystem::exists(prefix / ".brixupdate/trash/old"); }));
}

TEST_F(UpdateServiceTest, DestroyingTheServiceWhileCleanUpRunsLetsTheCleanUpFinish) {
  // The running clean-up holds the updater; under ASan a worker that used the
  // destroyed service's updater is a heap use-after-free.
  makeService();
  auto const trash = prefix / ".brixupdate/trash";
  // A thousand entries keep the clean-up going long enough for the reset to land in the middle.
  // Padding to four digits makes name order equal to number order, from e0000 to e0999.
  for (int i = 0; i < 1000; ++i) put(trash / fmt::format("e{:04}", i) / "f", "x");
  service->cleanup();
  // Entries go in name order: the first gone means the clean-up is under way.
  ASSERT_TRUE(waitUntil([&] { return !std::filesystem::exists(trash / "e0000"); }));
  service.reset();
  // The last entry in order going away shows that the clean-up ran to its end after the service
  // was gone.
  EXPECT_TRUE(waitUntil([&] { return !std::filesystem::exists(trash / "e0999"); }, 60s));
}

TEST_F(UpdateServiceTest, DestroyingTheServiceWhileACheckRunsDropsTheAnswer) {
  bool called = false;
  ASSERT_NO_FATAL_FAILURE(startHeldCheck(called));
  // The gate stays closed, so the held request can end only because destroying the service
  // requests a stop.
  service.reset();
  ASSERT_TRUE(waitUntil([&] { return http->finished.load(); }));
  // Both workers meet here only once the check's work has ended. They meet
  // under a mutex: std::latch waits through libstdc++ 12's atomic-wait pool,
  // which can lose a wake-up and leave a worker waiting for ever.
  struct Meeting {
    std::mutex lock;
    std::condition_variable changed;
    int arrived = 0;
    bool released = false;
  };
  // Shared with the posted tasks, so it lives on for a worker still in the meeting when the test
  // body returns.
  auto meeting = std::make_shared<Meeting>();
  for (int i = 0; i < 2; ++i) {
    // Each task keeps its worker until released, so the two can't run on the same one. Both
    // arriving means that neither worker is still busy with the check.
    executor.post([meeting] {
      std::unique_lock held(meeting->lock);
      ++meeting->arrived;
      meeting->changed.notify_all();
      meeting->changed.wait(held, [&] { return meeting->released; });
    });
  }
  bool bothArrived = false;
  {
    std::unique_lock held(meeting->lock);
    bothArrived = meeting->changed.wait_for(held, 20s, [&] { return meeting->arrived == 2; });
    // Released whatever happened, so the executor's workers can be joined.
    meeting->released = true;
  }
  meeting->changed.notify_all();
  // Asserted only after the release: returning earlier would leave the workers blocked and the
  // executor unable to join them.
  ASSERT_TRUE(bothArrived);
  ui.drain();
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace talvoro::update
