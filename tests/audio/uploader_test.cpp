/*
 * Drives the uploader end to end against local HTTP servers: one plays the service that creates
 * uploads and reports processing, the other the storage host that takes the bytes. A test scripts
 * the servers' answers first, starts an upload or import, then drains the ui queue until the done
 * callback has filled an Outcome. It then compares what the servers recorded with what the
 * callbacks reported. Pauses run on TestClock, so minutes of polling take far less real time,
 * except in the signal tests, which use a scale of 1. The last two tests check plain text lookups
 * and need no server.
 */
#include "audio/uploader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <map>
#include <mutex>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "api/api_client.h"
#include "platform/http/http.h"
#include "tests/audio/test_clock.h"
#include "tests/support/captured_log.h"
#include "tests/support/fake_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_queue.h"
#include "tests/support/worker_flush.h"
#include "tools/localservice/api_server.h"
#include "tools/localservice/storage_server.h"
#include "tools/localservice/upload_routes.h"

namespace talvoro::upload {
namespace {

using namespace std::chrono_literals;
using localservice::Reply;
using localservice::StorageServer;
using localservice::UploadRoutes;
using nlohmann::json;

// The i * 131 term alone would repeat every 256 bytes. Adding i / 7 stretches the cycle to 1792,
// so neighbouring parts of 1000 bytes differ, and a lost or swapped part shows when the stored
// bytes are compared.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
  return bytes;
}

// The callbacks write here through references, so an Outcome has to outlive the upload it watches.
// An empty result means that the done callback has not run, which the cancel test relies on.
struct Outcome {
  std::vector<Progress> progress;
  std::optional<Result<std::string>> result;
};

// Members are built in the order they are declared and destroyed in reverse, whatever the order of
// the initializer list, so moving one changes what the others may use.
class UploaderTest : public ::testing::Test {
 protected:
  // client and uploader are handed executor before it has been constructed, so their constructors
  // may keep a reference to it but must not use it yet.
  explicit UploaderTest(int scale = 1000)
      : clock(scale),
        client(executor, session,
               api::ApiConfig{server.url(), "key", "desktop/0.4.10 (linux)"}),
        uploader(executor, client, http::defaultClient(), clock),
        executor(ui.poster(), 3) {
    session.token = "tok-1";
    // Passes the service's status signals on through the ui queue, so a signal sent this way
    // reaches the uploader only while a test is draining that queue.
    routes.onStatus([this](std::string const& id, std::string const& status) {
      ui.post([this, id, status] { uploader.notifyStatus(id, status); });
    });
  }

  std::filesystem::path file(std::string const& name, std::string const& bytes) {
    auto path = dir / name;
    testing::writeFile(path, bytes);
    return path;
  }

  // Blocks for up to 60 real seconds while it runs the queued callbacks. The check is an EXPECT
  // because gtest's ASSERT macros can't be used in a function that returns a value; after a
  // timeout the result is still empty.
  Outcome upload(std::filesystem::path const& path, std::optional<double> duration = 12.5,
                 CancelToken token = CancelToken()) {
    Outcome out;
    uploader.uploadFile(
        path, duration, token, [&out](Progress p) { out.progress.push_back(p); },
        [&out](Result<std::string> r) { out.result.emplace(std::move(r)); });
    EXPECT_TRUE(ui.drainUntil([&] { return out.result.has_value(); }, 60s));
    return out;
  }

  Outcome import(std::string const& url) {
    Outcome out;
    uploader.importUrl(
        url, CancelToken(), [&out](Progress p) { out.progress.push_back(p); },
        [&out](Result<std::string> r) { out.result.emplace(std::move(r)); });
    EXPECT_TRUE(ui.drainUntil([&] { return out.result.has_value(); }, 60s));
    return out;
  }

  // Returns the JSON bodies sent to exactly this path, in the order the server recorded them.
  // json::parse throws on a body that isn't JSON, so use requests() for calls without one, such as
  // the status polls.
  std::vector<json> bodies(std::string const& path) {
    std::vector<json> out;
    for (auto const& r : server.requests())
      if (r.path == path) out.push_back(json::parse(r.body));
    return out;
  }

  std::vector<localservice::RecordedRequest> requests(std::string const& path) {
    std::vector<localservice::RecordedRequest> out;
    for (auto const& r : server.requests())
      if (r.path == path) out.push_back(r);
    return out;
  }

  testing::TempDir dir;
  testing::UiQueue ui;
  testing::TestClock clock;
  // Has to stay above client, whose configuration calls server.url() while the fixture is being
  // constructed.
  localservice::ApiServer server;
  StorageServer storage;
  UploadRoutes routes{server, storage};
  testing::FakeSession session{auth::AuthState::signedIn, std::nullopt};
  api::ApiClient client;
  Uploader uploader;
  // Last, so that its workers finish before what their tasks use goes away.
  Executor executor;
};

// The sending reports: 0 first, 1 last, never two in one whole percent, then
// one processing report.
void expectProgressShape(std::vector<Progress> const& progress) {
  // Three is the least a finished upload gives: sending 0, sending 1 and processing. A failed
  // ASSERT leaves only this helper, and the calling test goes on.
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress.front(), (Progress{Phase::Sending, 0}));
  EXPECT_EQ(progress[progress.size() - 2], (Progress{Phase::Sending, 1}));
  EXPECT_EQ(progress.back(), (Progress{Phase::Processing, 0}));
  // Stops short of the last entry, which is the processing report. Fractions are cut to whole
  // percents: 0.501 followed by 0.509 would give 50 twice and fail.
  for (std::size_t i = 1; i + 1 < progress.size(); ++i) {
    EXPECT_EQ(progress[i].phase, Phase::Sending);
    EXPECT_GT(static_cast<int>(progress[i].fraction * 100), static_cast<int>(progress[i - 1].fraction * 100)) << i;
  }
}

TEST_F(UploaderTest, SingleUploadSendsTheFileAndWaitsForProcessing) {
  // The callback below may run on a thread other than the test's, so both sides take this lock
  // before they touch media.
  std::mutex mediaLock;
  std::map<std::string, std::string> media;  // what the media host was handed
  routes.onCompleted([&](std::string const& id, std::string const& stored) {
    std::lock_guard lock(mediaLock);
    media[id] = stored;
  });
  auto const bytes = pattern(300'000);
  auto const out = upload(file("Song.MP3", bytes));
  ASSERT_TRUE(out.result->ok()) << out.result->error().message;
  auto const id = out.result->value();
  EXPECT_EQ(routes.status(id), "completed");
  EXPECT_EQ(routes.bytes(id), bytes);
  {
    std::lock_guard lock(mediaLock);
    EXPECT_EQ(media[id], bytes);
  }
  // The callback refers to media and mediaLock, which end with this test while routes lives on in
  // the fixture, so it is replaced with an empty one first.
  routes.onCompleted({});
  expectProgressShape(out.progress);

  auto const create = bodies("/uploads/audio/create");
  ASSERT_EQ(create.size(), 1u);
  // Compares the whole object, so an additional field in the request would fail here as well as a
  // wrong value.
  EXPECT_EQ(create[0], (json{{"bytes", 300000}, {"duration_sec", 12.5}, {"filename", "Song.MP3"}, {"mime", "audio/mpeg"}}));
  auto const complete = bodies("/uploads/audio/complete");
  ASSERT_EQ(complete.size(), 1u);
  // An upload sent in one piece has no parts to list and no upload id to pass back, so these
  // fields must be absent rather than empty.
  EXPECT_FALSE(complete[0].contains("parts"));
  EXPECT_FALSE(complete[0].contains("uploadId"));
  EXPECT_FALSE(complete[0].contains("sha256"));
  EXPECT_EQ(complete[0]["mime"], "audio/mpeg");
  EXPECT_EQ(complete[0]["bytes"], 300000);
  auto const puts = storage.attempts();
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].contentType, "audio/mpeg");
  EXPECT_FALSE(puts[0].authorization);  // the storage address is signed; no bearer token leaves for it
  for (auto const& r : server.requests()) EXPECT_EQ(r.header("Authorization"), "Bearer tok-1") << r.path;
}

// Goes through two cases: an upload id with quoted ETags, and no upload id with bare ones. The
// tags reported on completion must come out the same either way.
TEST_F(UploaderTest, PartsCarryTheirUnquotedTagsAndNumbers) {
  struct Case {
    std::optional<std::string> uploadId;
    bool bareTags;
  };
  for (auto const& c : {Case{"up-9", false}, Case{std::nullopt, true}}) {
    // The server keeps its requests across the loop, so without this the counts below would
    // include those of the previous case.
    server.clearRequests();
    storage.bareEtags(c.bareTags);
    routes.setCreate({"multipart", true, "", 1000, c.uploadId});
    // With parts of 1000 bytes, 2500 bytes split into 1000, 1000 and 500, hence three signing
    // requests.
    auto const bytes = pattern(2500);
    auto const out = upload(file("clip.Opus", bytes), std::nullopt);
    ASSERT_TRUE(out.result->ok()) << out.result->error().message;
    EXPECT_EQ(routes.bytes(out.result->value()), bytes);
    expectProgressShape(out.progress);

    auto const signs = bodies("/uploads/audio/sign-part");
    ASSERT_EQ(signs.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(signs[i]["partNumber"], i + 1);
      EXPECT_EQ(signs[i]["uploadId"], c.uploadId.value_or(""));  // empty when the service gave none
    }
    auto const complete = bodies("/uploads/audio/complete");
    ASSERT_EQ(complete.size(), 1u);
    // Unlike the signing requests, which send an empty string, the completion leaves uploadId out
    // when the service gave none.
    EXPECT_EQ(complete[0].contains("uploadId"), c.uploadId.has_value());
    EXPECT_FALSE(complete[0].contains("duration_sec"));
    ASSERT_EQ(complete[0]["parts"].size(), 3u);
    EXPECT_EQ(complete[0]["parts"][2]["partNumber"], 3);
    // The third part starts at byte 2000 and holds the last 500 bytes, so its tag is taken from
    // that tail alone.
    EXPECT_EQ(complete[0]["parts"][2]["etag"], StorageServer::etagOf(bytes.substr(2000)));
    EXPECT_EQ(bodies("/uploads/audio/create")[0]["mime"], "audio/ogg");
  }
}

// Under the default of 8 MiB the 5000 bytes fit in one part, so a single signing request shows
// that the size from the service was not used.
TEST_F(UploaderTest, APartSizeOfZeroOrLessMeansTheDefault) {
  for (std::int64_t size : {0, -5}) {
    server.clearRequests();
    routes.setCreate({"multipart", true, "", size, "up-1"});
    auto const out = upload(file("a.wav", pattern(5000)));
    ASSERT_TRUE(out.result->ok()) << size << ": " << out.result->error().message;
    EXPECT_EQ(bodies("/uploads/audio/sign-part").size(), 1u) << size;
  }
}

TEST_F(UploaderTest, DefaultPartsSplitAtEightMebibytes) {
  routes.setCreate({"multipart", true, "", std::nullopt, "up-1"});
  // One byte more than 8 * 1024 * 1024 = 8388608, the smallest file that needs a second part.
  auto const bytes = pattern(8'388'609);
  auto const out = upload(file("long.flac", bytes));
  ASSERT_TRUE(out.result->ok()) << out.result->error().message;
  EXPECT_EQ(routes.bytes(out.result->value()), bytes);
  auto const puts = storage.attempts();
  ASSERT_EQ(puts.size(), 2u);
  EXPECT_EQ(puts[0].bytes, 8'388'608u);
  EXPECT_EQ(puts[1].bytes, 1u);
  // The one-byte part weighs as much as the first: the reports jump from one half to the end.
  std::vector<double> sending;
  for (auto const& p : out.progress)
    if (p.phase == Phase::Sending) sending.push_back(p.fraction);
  ASSERT_GE(sending.size(), 2u);
  EXPECT_EQ(sending.back(), 1.0);
  EXPECT_LE(sending[sending.size() - 2], 0.51);
}

// The third failure is final: three attempts have two pauses between them, 2 s and 4 s, and none
// follows the last. That is why both cases expect the same pauses but different warning counts.
TEST_F(UploaderTest, FailedPutsAreTriedThreeTimesWithPauses) {
  struct Case {
    std::vector<int> statuses;
    bool succeeds;
    int warnings;
  };
  for (auto const& c : {Case{{503, 503}, true, 2}, Case{{503, 503, 503}, false, 3}}) {
    testing::CapturedLog log;
    // The clock collects sleeps over the whole test, so the pauses of this case are those added
    // after this point.
    auto const sleepsBefore = clock.sleepsSoFar().size();
    // Each queued fault answers one PUT. With two of them the third attempt gets a normal answer;
    // with three the upload runs out of attempts.
    for (int status : c.statuses) storage.fault({status, 0ms});
    auto const out = upload(file("a.mp3", pattern(1000)));
    EXPECT_EQ(log.count("[warning] upload: PUT attempt "), c.warnings);
    EXPECT_TRUE(log.contains("upload: PUT attempt 1 failed (503 )")) << log.text();
    auto const sleeps = clock.sleepsSoFar();
    std::vector<std::chrono::milliseconds> pauses(sleeps.begin() + static_cast<std::ptrdiff_t>(sleepsBefore), sleeps.end());
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{2000ms, 4000ms}));
    if (c.succeeds) {
      EXPECT_TRUE(out.result->ok());
    } else {
      ASSERT_FALSE(out.result->ok());
      EXPECT_EQ(out.result->error(), (Error{503, "upload_failed",
                                            "The upload didn't go through. Check your connection and try again.", ""}));
      EXPECT_TRUE(bodies("/uploads/audio/complete").size() == 1u);  // only the first case completed
    }
  }
}

// With no HTTP answer there is no status to report, so the error carries 0, while the code stays
// the same as for a refused PUT.
TEST_F(UploaderTest, ATransferErrorEndsWithStatusZero) {
  // Nothing listens on port 1 of the loopback address.
  routes.setCreate({"single", true, "http://127.0.0.1:1", std::nullopt, std::nullopt});
  testing::CapturedLog log;
  auto const out = upload(file("a.mp3", pattern(1000)));
  ASSERT_FALSE(out.result->ok());
  EXPECT_EQ(out.result->error().code, "upload_failed");
  EXPECT_EQ(out.result->error().status, 0);
  EXPECT_EQ(log.count("upload: PUT attempt 3 failed (0 "), 1) << log.text();
}

// A status of 200 isn't enough for a PUT to count: the answer must also end within 65536 bytes and
// arrive before the timeout. Both cases are retried like any other failure.
TEST_F(UploaderTest, AStorageHostThatNeverFinishesFailsTheUpload) {
  struct Case {
    char const* name;
    StorageServer::Fault fault;
    char const* logged;
  };
  Case const cases[] = {
      {"endless answer", {200, 0ms, true}, "upload: PUT attempt 1 failed (200 answer longer than 65536 bytes)"},
      {"no answer", {200, 8000ms}, "upload: PUT attempt 1 failed (0 "},
  };
  Uploader::Limits limits;
  // Far below the 8 s for which the second fault holds its answer, so three attempts time out in
  // about a second instead of 24.
  limits.putTimeout = 300ms;
  // A second uploader with tighter limits that shares the fixture's executor, client and clock.
  // Each upload's result is awaited before the next starts, so no callback is left pointing at an
  // Outcome that has gone.
  Uploader strict(executor, client, http::defaultClient(), clock, limits);
  for (auto const& c : cases) {
    auto const attemptsBefore = storage.attempts().size();
    // One fault for each of the three attempts; with fewer, a later attempt would succeed.
    for (int i = 0; i < 3; ++i) storage.fault(c.fault);
    testing::CapturedLog log;
    Outcome out;
    strict.uploadFile(
        file("a.mp3", pattern(1000)), std::nullopt, CancelToken(), [](Progress) {},
        [&out](Result<std::string> r) { out.result.emplace(std::move(r)); });
    ASSERT_TRUE(ui.drainUntil([&] { return out.result.has_value(); }, 60s)) << c.name;
    ASSERT_FALSE(out.result->ok()) << c.name;
    EXPECT_EQ(out.result->error().code, "upload_failed") << c.name;
    EXPECT_EQ(storage.attempts().size() - attemptsBefore, 3u) << c.name;
    EXPECT_TRUE(log.contains(c.logged)) << c.name << ": " << log.text();
  }
}

// Parts of one byte would make 5000 of them, over the default limit. The refusal has to come
// before the first signing request and the first PUT, so both records stay empty.
TEST_F(UploaderTest, APartSizeThatWouldNeedTooManyPartsIsRefused) {
  routes.setCreate({"multipart", true, "", 1, "up-1"});
  auto const out = upload(file("a.wav", pattern(5000)));
  ASSERT_FALSE(out.result->ok());
  EXPECT_EQ(out.result->error(), (Error{0, "upload", "The server asked for the upload in too many parts.", ""}));
  EXPECT_TRUE(bodies("/uploads/audio/sign-part").empty());
  EXPECT_TRUE(storage.attempts().empty());
  // The limit itself is still sent.
  Uploader::Limits limits;
  limits.maxParts = 3;
  Uploader strict(executor, client, http::defaultClient(), clock, limits);
  routes.setCreate({"multipart", true, "", 1000, "up-1"});
  // At 1000 bytes a part, 3000 bytes make exactly the 3 parts allowed, while 3001 need a fourth
  // and are refused before signing.
  for (std::size_t size : {3000u, 3001u}) {
    server.clearRequests();
    Outcome parts;
    strict.uploadFile(
        file("b.wav", pattern(size)), std::nullopt, CancelToken(), [](Progress) {},
        [&parts](Result<std::string> r) { parts.result.emplace(std::move(r)); });
    ASSERT_TRUE(ui.drainUntil([&] { return parts.result.has_value(); }, 60s));
    EXPECT_EQ(parts.result->ok(), size == 3000u) << size;
    EXPECT_EQ(bodies("/uploads/audio/sign-part").size(), size == 3000u ? 3u : 0u) << size;
  }
}

TEST_F(UploaderTest, CancellingDuringAPutStopsEverything) {
  // Holds the answer for 8 s, so the PUT is still under way when the cancel comes.
  storage.fault({200, 8000ms});
  CancelToken token;
  Outcome out;
  uploader.uploadFile(
      file("a.mp3", pattern(200'000)), std::nullopt, token, [&out](Progress p) { out.progress.push_back(p); },
      [&out](Result<std::string> r) { out.result.emplace(std::move(r)); });
  // The storage host holds the answer back; nothing reaches the GUI queue meanwhile.
  for (int i = 0; i < 1000 && storage.attempts().empty(); ++i) {
    // Takes in the sending reports while waiting, at most 1000 rounds of 5 ms, for the storage
    // host to see the PUT.
    ui.drain();
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(storage.attempts().size(), 1u);
  // Delivers the reports queued before the cancel, so that the count taken next includes them and
  // a later increase can only come from after it.
  ui.drain();
  auto const before = out.progress.size();
  token.cancel();
  // The transfer notices at its next progress call (within a second), long
  // before the storage host answers at 8 s, and no further attempt,
  // completion or report follows.
  ASSERT_TRUE(testing::flushWorkers(executor, 3, 5s)) << "the transfer went on after the cancel";
  // The workers are idle by now, so whatever they posted is in the queue. Without this drain a
  // late report or result would go unseen by the checks below.
  ui.drain();
  EXPECT_FALSE(out.result.has_value());
  EXPECT_EQ(out.progress.size(), before);
  EXPECT_EQ(storage.attempts().size(), 1u);
  EXPECT_TRUE(bodies("/uploads/audio/complete").empty());
}

// These refusals come before the service is contacted and before the first progress report, so
// both the create requests and the progress must be empty.
TEST_F(UploaderTest, FileChecksComeFirst) {
  struct Case {
    std::string name;
    std::optional<std::string> bytes;  // none: the file does not exist
    std::string code;
  };
  std::vector<Case> const cases{
      {"notes.txt", "some text", "unsupported"},
      {".mp3", "RIFF", "unsupported"},  // the only dot leads: no extension
      {"quiet.wav", "", "empty"},
      {"gone.wav", std::nullopt, "unreadable"},
  };
  for (auto const& c : cases) {
    // A case without bytes gets a path that is never written, which makes the file missing rather
    // than empty.
    auto const path = c.bytes ? file(c.name, *c.bytes) : dir / c.name;
    auto const out = upload(path);
    ASSERT_FALSE(out.result->ok()) << c.name;
    EXPECT_EQ(out.result->error().code, c.code) << c.name;
    EXPECT_TRUE(out.progress.empty()) << c.name;
  }
  EXPECT_TRUE(bodies("/uploads/audio/create").empty());
  auto const unsupported = upload(file("x.doc", "x"));
  EXPECT_EQ(unsupported.result->error().message,
            "That file type isn't supported. Use MP3, M4A, WAV, OGG, Opus, FLAC or AAC.");
}

TEST_F(UploaderTest, TheSizeLimitIsFiveHundredMebibytes) {
  // A create refused by the service shows that the size passed the limit.
  server.script("POST", "/uploads/audio/create", Reply::error(413, "TOO_BIG", "No thanks"));
  // 500 * 1024 * 1024 is 524288000, the largest size let through; one byte more is refused.
  for (std::uintmax_t size : {524'288'000ull, 524'288'001ull}) {
    auto const path = dir / "big.wav";
    testing::writeFile(path, "");
    std::filesystem::resize_file(path, size);  // sparse: no real 500 MB on disk
    auto const out = upload(path);
    ASSERT_FALSE(out.result->ok());
    // A 413 can only come from the scripted reply, so the size check let the file pass. The larger
    // file gets status 0, as the error is raised before a request is made.
    if (size == 524'288'000ull) {
      EXPECT_EQ(out.result->error().status, 413);
    } else {
      EXPECT_EQ(out.result->error(), (Error{0, "too_large", "That file is too large. Choose one under 500 MB.", ""}));
    }
  }
}

TEST_F(UploaderTest, ASingleStrategyWithoutAddressIsRefused) {
  routes.setCreate({"single", false, "", std::nullopt, std::nullopt});
  auto const out = upload(file("a.m4a", pattern(10)));
  ASSERT_FALSE(out.result->ok());
  EXPECT_EQ(out.result->error(), (Error{0, "upload", "The server didn't give an upload address.", ""}));
}

TEST_F(UploaderTest, ProcessingThatNeverEndsTimesOutWithAFreshTokenOnTheWay) {
  // Ten hours of processing outlast the uploader's patience. At a scale of 1000 a 5 s pause lasts
  // 5 ms in real time while the clock moves by the full 5 s, so the 300 s pass in well under a
  // minute.
  routes.setProcessing({std::chrono::hours(10), "completed", std::nullopt, false});
  // Errors of the status poll change nothing.
  server.clearRequests();
  session.token = "tok-2";
  auto const out = import("https://example.org/song");
  ASSERT_FALSE(out.result->ok());
  EXPECT_EQ(out.result->error(),
            (Error{0, "timeout",
                   "Processing is taking longer than usual. Your audio is safe; try publishing again in a minute.", ""}));
  auto const polls = requests("/audiofiles/af-1/status");
  // The four growing pauses add up to 8.125 s, which leaves room for about 58 pauses of 5 s, so
  // some 62 polls are expected and the bounds allow for a few either way.
  ASSERT_GE(polls.size(), 55u);  // 1, 1.5, 2.25, 3.375 s and then every 5 s for 300 s
  EXPECT_LE(polls.size(), 66u);
  EXPECT_EQ(polls.front().header("Authorization"), "Bearer tok-2");
  EXPECT_EQ(session.requests, 2);  // the start, and once after five minutes
}

TEST_F(UploaderTest, AnEmptyRefreshKeepsTheOldToken) {
  routes.setProcessing({std::chrono::hours(10), "completed", std::nullopt, false});
  Outcome out;
  uploader.importUrl(
      "https://example.org/a", CancelToken(), [](Progress) {},
      [&out](Result<std::string> r) { out.result.emplace(std::move(r)); });
  // Set once the import has begun but before the queue is drained. The import must already hold
  // tok-1, or the polls would go out with an empty token.
  session.token = "";  // every refresh from now on answers nothing
  ASSERT_TRUE(ui.drainUntil([&] { return out.result.has_value(); }, 60s));
  EXPECT_EQ(out.result->error().code, "timeout");
  // Shows that a refresh was really asked for; otherwise the old token on the polls would prove
  // nothing.
  EXPECT_GE(session.requests, 2);
  for (auto const& r : requests("/audiofiles/af-1/status")) EXPECT_EQ(r.header("Authorization"), "Bearer tok-1");
}

// Without a fail code the error gets the code failed and the general sentence. The service's own
// timeout shares its code with the uploader giving up, but has a different message.
TEST_F(UploaderTest, ProcessingFailuresSpeakTheirSentence) {
  struct Case {
    std::optional<std::string> failCode;
    std::string code;
    std::string message;
  };
  for (auto const& c : {Case{std::nullopt, "failed", "The audio couldn't be processed."},
                        Case{"url_drm", "url_drm", "That link is copy-protected."},
                        Case{"timeout", "timeout", "The import took too long."}}) {
    routes.setProcessing({10ms, "failed", c.failCode, true});
    auto const out = import("https://example.org/x");
    ASSERT_FALSE(out.result->ok());
    EXPECT_EQ(out.result->error(), (Error{0, c.code, c.message, ""}));
  }
}

TEST_F(UploaderTest, AnImportSendsTheLinkAndWaits) {
  auto const out = import("https://example.org/track?id=1&x=2");
  ASSERT_TRUE(out.result->ok()) << out.result->error().message;
  // An import sends no file, so there is no sending phase, just the one processing report.
  EXPECT_EQ(out.progress, (std::vector<Progress>{{Phase::Processing, 0}}));
  EXPECT_EQ(bodies("/uploads/audio/from-url")[0],
            (json{{"rights_acknowledged", true}, {"url", "https://example.org/track?id=1&x=2"}}));

  // From here on the service refuses the link. Its status and code are passed through, and no
  // processing report is made because the import was never accepted.
  server.script("POST", "/uploads/audio/from-url", Reply::error(422, "BAD_URL", "That link won't do"));
  auto const refused = import("nope");
  ASSERT_FALSE(refused.result->ok());
  EXPECT_EQ(refused.result->error().status, 422);
  EXPECT_EQ(refused.result->error().code, "BAD_URL");
  EXPECT_TRUE(refused.progress.empty());
}

// An empty id is not stored at all. Old signals are dropped when a new one arrives: c comes one
// second after the lifetime of a and b has run out, so it is the only one left.
TEST_F(UploaderTest, SignalsForFilesNobodyWaitsForArePruned) {
  uploader.notifyStatus("", "completed");
  EXPECT_EQ(uploader.pendingSignals(), 0u);
  uploader.notifyStatus("a", "completed");
  uploader.notifyStatus("b", "completed");
  clock.advance(Uploader::kStatusLifetime + 1s);
  uploader.notifyStatus("c", "completed");
  EXPECT_EQ(uploader.pendingSignals(), 1u);
  // The signal for c is already there, and waiting for it also removes it.
  uploader.waitForSignal("c", 1000ms);
  EXPECT_EQ(uploader.pendingSignals(), 0u);
}

// These run the pauses in real time: a signal from the service must cut a
// pause that is really under way.
class UploaderSignalTest : public UploaderTest {
 protected:
  // At a scale of 1, TestClock waits for min(pause, max(pause, 2 ms)), which for the pauses here
  // is the whole pause in real time.
  UploaderSignalTest() : UploaderTest(1) {}
};

// The first poll finds the file unfinished and a pause of 1 s begins. The signal at about 200 ms
// ends it, so the second poll comes before 900 ms, and the signal has been used up.
TEST_F(UploaderSignalTest, TheFilesOwnSignalCutsThePauseShort) {
  routes.setProcessing({200ms, "completed", std::nullopt, true});
  auto const start = std::chrono::steady_clock::now();
  auto const out = import("https://example.org/a");
  ASSERT_TRUE(out.result->ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms);
  EXPECT_EQ(requests("/audiofiles/af-1/status").size(), 2u);
  EXPECT_EQ(uploader.pendingSignals(), 0u);
}

TEST_F(UploaderSignalTest, AnotherFilesSignalDoesNotEndThePause) {
  // The last value turns off the file's own signal, so the one sent by the thread below is the
  // only one that could end the pause.
  routes.setProcessing({200ms, "completed", std::nullopt, false});
  std::thread other([this] {
    // Lands inside the first pause of 1 s. The file is finished by then, so a pause that ended
    // early would show as a total below 1000 ms.
    std::this_thread::sleep_for(300ms);
    routes.signal("af-other", "completed");
  });
  auto const start = std::chrono::steady_clock::now();
  auto const out = import("https://example.org/a");
  // Joined before the ASSERT, which may return early: destroying a thread that is still joinable
  // ends the program.
  other.join();
  ASSERT_TRUE(out.result->ok());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1000ms);
  EXPECT_EQ(requests("/audiofiles/af-1/status").size(), 2u);
}

// The type follows from what comes after the last dot of the file name, in either case. A leading
// dot starts no extension, a trailing dot leaves an empty one, and both give an empty type, as
// does an extension that isn't known.
TEST(UploadTexts, MimeTypes) {
  struct Case {
    char const* path;
    char const* mime;
  };
  for (auto const& c : {Case{"Song.MP3", "audio/mpeg"}, Case{"clip.Opus", "audio/ogg"}, Case{"a.ogg", "audio/ogg"},
                        Case{"a.m4a", "audio/mp4"}, Case{"a.mp4", "audio/mp4"}, Case{"a.ALAC", "audio/mp4"},
                        Case{"a.aac", "audio/aac"}, Case{"a.wav", "audio/wav"}, Case{"a.flac", "audio/flac"},
                        Case{"a.webm", "audio/webm"}, Case{"a.weba", "audio/webm"}, Case{"a.aif", "audio/aiff"},
                        Case{"a.AIFF", "audio/aiff"}, Case{"dir.mp3/a.txt", ""}, Case{".mp3", ""},
                        Case{"noext", ""}, Case{"a.tar.mp3", "audio/mpeg"}, Case{"a.mp3.", ""}, Case{"a.mpeg", ""}})
    EXPECT_EQ(mimeForPath(c.path), c.mime) << c.path;
}

// Codes are matched exactly, unlike file extensions: URL_DRM in capitals gets the general
// sentence, just as an empty code does.
TEST(UploadTexts, FailCodeSentences) {
  struct Case {
    char const* code;
    char const* text;
  };
  for (auto const& c : {Case{"unsupported_format", "That file isn't audio Talvoro can use."},
                        Case{"not_audio", "That file isn't audio Talvoro can use."},
                        Case{"decode_error", "That audio file seems to be damaged."},
                        Case{"url_unavailable", "That link isn't available."},
                        Case{"url_live", "Live or upcoming streams can't be imported."},
                        Case{"url_upcoming", "Live or upcoming streams can't be imported."},
                        Case{"url_playlist", "That's a playlist. Use a link to a single track."},
                        Case{"url_no_audio", "That link has no audio."}, Case{"url_drm", "That link is copy-protected."},
                        Case{"url_too_large", "That's too long to import."},
                        Case{"url_too_long", "That's too long to import."}, Case{"timeout", "The import took too long."},
                        Case{"URL_DRM", "The audio couldn't be processed."}, Case{"", "The audio couldn't be processed."}})
    EXPECT_EQ(failureText(c.code), c.text) << c.code;
}

}  // namespace
}  // namespace talvoro::upload
