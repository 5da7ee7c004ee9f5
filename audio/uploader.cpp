/*
 * Uploads a local audio file, or asks the service to import a URL, and then waits until the
 * service has processed the audio. Both entry points obtain an access token first and then give
 * the executor a task whose Flow carries what it needs. A file passes through create, PUT (whole
 * or in signed parts), complete and status polling; an import goes from its one request straight
 * to polling. Tasks and Uploader share a mutex-guarded StatusBoard, through which notifyStatus
 * cuts a polling pause short. Errors travel up as Result values through TRY, while progress is
 * posted to the UI.
 */
#include "audio/uploader.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <fstream>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "api/api_client.h"
#include "platform/http/http.h"
#include "sdk/endpoint_table.h"
#include "sdk/models/AudioImportRequest.h"
#include "sdk/models/AudioImportSuccessResponse.h"
#include "sdk/models/AudiofileStatusSuccessResponse.h"
#include "sdk/models/CompleteAudioUploadRequest.h"
#include "sdk/models/CompleteUploadSuccessResponse.h"
#include "sdk/models/CreateAudioUploadRequest.h"
#include "sdk/models/CreateUploadSuccessResponse.h"
#include "sdk/models/SignPartSuccessResponse.h"
#include "sdk/models/SignUploadPartRequest.h"

namespace talvoro::upload {

namespace {

using namespace std::chrono_literals;
using namespace sdk::models;

// 500 × 1024 × 1024 bytes; a file of exactly this size is still accepted.
constexpr std::int64_t kMaxBytes = 524'288'000;
constexpr std::int64_t kDefaultPartSize = 8'388'608;
constexpr auto kTokenReuse = 300s;
constexpr auto kTokenWait = 30s;
// Nothing signals the token wait when a task is cancelled, so it wakes at this interval to look.
constexpr auto kTokenStep = 250ms;
// Checked only after a status request, so the wait can overrun it by a pause and a request.
constexpr auto kProcessingLimit = 300s;
constexpr int kMinimumTokenSeconds = 600;

// The status stays 0 for errors that no HTTP status led to.
Error made(std::string code, std::string message, std::int32_t status = 0) {
  return Error{status, std::move(code), std::move(message), ""};
}

Error unsupported() {
  return made("unsupported", "That file type isn't supported. Use MP3, M4A, WAV, OGG, Opus, FLAC or AAC.");
}
Error unreadable() { return made("unreadable", "Couldn't read that file."); }
Error cancelled() { return made("cancelled", "Cancelled"); }

// wait_for tests the predicate before it sleeps and after each wakeup, so a signal that came early
// isn't missed and a spurious wakeup doesn't end the wait.
class SteadyClock final : public Clock {
 public:
  TimePoint now() override { return std::chrono::steady_clock::now(); }
  void sleepFor(std::chrono::milliseconds pause) override { std::this_thread::sleep_for(pause); }
  bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, std::chrono::milliseconds pause,
               std::function<bool()> const& ready) override {
    return changed.wait_for(lock, pause, ready);
  }
};

// Everything one task needs, held by the task itself: it never reaches back
// into the Uploader, which may be gone before the task ends.
struct Flow {
  // These four are references, so the objects behind them must outlive every task; the rest is
  // copied or shared.
  Executor& executor;
  api::ApiClient& api;
  http::Client& storage;
  Clock& clock;
  Uploader::Limits limits;
  std::shared_ptr<StatusBoard> statuses;
  CancelToken token;
  Uploader::ProgressCallback onProgress;
  std::string accessToken;
  // Set when the task starts. Left at its default, it would make bearer() renew the token before
  // the first request.
  Clock::TimePoint fetchedAt{};
  // No real percentage is -1, so the first report is posted even at 0.
  int lastPercent = -1;

  bool stopped() const { return token.cancelled() || api.stopping(); }

  // The lambda copies the token and the callback because it may run after the Flow is gone.
  // Checking the token again on the UI side drops reports that were queued before a cancel.
  void post(Progress progress) {
    executor.postUi([token = token, onProgress = onProgress, progress] {
      if (!token.cancelled()) onProgress(progress);
    });
  }

  // Files a sending report once per whole percent; false once the task
  // should stop.
  bool reportSending(double fraction) {
    if (stopped()) return false;
    // The cast truncates: 0.126 and 0.129 both give 12, so the second isn't posted, and 100
    // appears only at 1.0. A retried PUT starts lower again, and that drop is posted too.
    int const percent = static_cast<int>(100 * fraction);
    if (percent != lastPercent) post({Phase::Sending, fraction});
    lastPercent = percent;
    return true;
  }

  // The bearer token for the next request, renewed on the GUI thread once it
  // is five minutes old. A refresh that fails or takes too long keeps the old one.
  std::string const& bearer() {
    // Called for each API request, so a long upload moves to a fresh token between parts.
    if (clock.now() - fetchedAt < kTokenReuse) return accessToken;
    struct Answer {
      std::mutex mutex;
      std::condition_variable arrived;
      std::optional<std::string> token;
    };
    // Shared with the callback, which may still answer after this method has given up waiting and
    // returned.
    auto answer = std::make_shared<Answer>();
    executor.postUi([&api = api, answer] {
      api.withAccessToken(
          [answer](std::string fresh) {
            {
              std::lock_guard lock(answer->mutex);
              answer->token = std::move(fresh);
            }
            answer->arrived.notify_all();
          },
          kMinimumTokenSeconds);
    });
    auto const start = clock.now();
    std::unique_lock lock(answer->mutex);
    // Each round lasts at most kTokenStep; a stop or kTokenWait ends the loop with whatever has
    // arrived by then.
    while (!clock.waitFor(lock, answer->arrived, kTokenStep, [&] { return answer->token.has_value(); })) {
      if (stopped() || clock.now() - start >= kTokenWait) break;
    }
    // fetchedAt moves only when a non-empty token came. After a failed renewal the next request
    // therefore tries again, and may wait again.
    if (answer->token && !answer->token->empty()) {
      accessToken = *answer->token;
      fetchedAt = clock.now();
    }
    return accessToken;
  }

  template <typename Answer>
  Result<Answer> send(sdk::Call<Answer> const& request) {
    return api.perform(request, bearer());
  }
};

// Opens the file anew for each range and holds the whole range in memory.
Result<std::string> readRange(std::filesystem::path const& path, std::int64_t offset, std::int64_t length) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return unreadable();
  in.seekg(offset);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  if (length > 0) in.read(bytes.data(), static_cast<std::streamsize>(length));
  // A file that has shrunk since it was measured ends here as unreadable instead of sending a
  // short body. A length of 0 passes, since gcount is then 0.
  if (!in || in.gcount() != length) return unreadable();
  return bytes;
}

// PUTs the body to storage with three attempts; the answer's entity tag
// without its quotes.
Result<std::string> put(Flow& flow, std::string const& url, std::string const& body, std::string const& contentType,
                        std::function<bool(double)> const& onFraction) {
  // The request is built afresh for each attempt, and so are the flags and the byte count its
  // callbacks write to.
  for (int attempt = 1;; ++attempt) {
    http::Request request;
    request.method = "PUT";
    request.url = url;
    request.headers = {{"Content-Type", contentType}};
    request.body = body;
    request.timeout = flow.limits.putTimeout;
    bool aborted = false;
    // The answer's body says nothing we use: it is dropped, and one that
    // goes on and on ends the attempt.
    std::size_t answered = 0;
    bool tooLong = false;
    // Returning false ends the transfer. tooLong records that the limit did it, so the attempt
    // isn't reported as an ordinary network error.
    request.onBody = [&](std::string_view chunk) {
      answered += chunk.size();
      tooLong = answered > flow.limits.putAnswerBytes;
      return !tooLong;
    };
    request.progress = [&](http::Progress const& p) {
      // The total can be 0 while the client doesn't know it yet; that counts as nothing sent and
      // avoids a division by zero.
      double const fraction = p.uploadTotal > 0 ? static_cast<double>(p.uploaded) / static_cast<double>(p.uploadTotal) : 0;
      if (onFraction(std::clamp(fraction, 0.0, 1.0))) return true;
      aborted = true;
      return false;
    };
    auto const response = flow.storage.perform(request);
    // Only a 2xx answer counts as stored; any other status is retried like a failed transfer.
    if (response.ok() && response.status >= 200 && response.status <= 299) {
      // A missing ETag gives an empty tag, not a failure. Every quote is removed, so "abc" in
      // quotes becomes plain abc.
      auto tag = response.headers.get("ETag").value_or("");
      std::erase(tag, '"');
      return tag;
    }
    // A stop asked for by onFraction is final: it must leave before the retry below.
    if (aborted) return cancelled();
    // When the answer was cut off for its length, the response isn't ok but its status is still
    // worth reporting; other failed transfers count as 0.
    int const status = response.ok() || tooLong ? response.status : 0;
    std::string const why = tooLong ? "answer longer than " + std::to_string(flow.limits.putAnswerBytes) + " bytes"
                                    : response.ok() ? "" : response.error;
    spdlog::warn("upload: PUT attempt {} failed ({} {})", attempt, status, why);
    if (attempt == 3)
      return made("upload_failed", "The upload didn't go through. Check your connection and try again.", status);
    // Pauses 2 seconds after the first attempt and 4 after the second; the third returns above.
    flow.clock.sleepFor(std::chrono::seconds(attempt * 2));
  }
}

// Polling decides the outcome: a signal on the board only shortens the pause, and its status text
// isn't read. A failed status request doesn't end the wait either; the loop asks again until the
// deadline.
Result<std::string> waitForProcessing(Flow& flow, std::string const& id) {
  if (flow.token.cancelled()) return cancelled();
  auto const deadline = flow.clock.now() + kProcessingLimit;
  std::chrono::milliseconds pause = 1000ms;
  for (;;) {
    if (flow.api.stopping()) return cancelled();
    auto const answer = flow.send(sdk::endpoints::audioStatus(sdk::AudioFileId{id}));
    if (answer.ok()) {
      auto const& data = answer.value().data;
      if (data.status == "completed") return id;
      if (data.status == "failed") {
        // A fail_code from the service becomes the error's code. Without one the code is "failed",
        // and failureText("") gives the general sentence.
        auto const code = data.fail_code.value_or("");
        return made(data.fail_code ? code : "failed", failureText(code));
      }
    }
    // Placed after the request, so audio that finishes close to the deadline gets a last look.
    if (flow.clock.now() >= deadline)
      return made("timeout",
                  "Processing is taking longer than usual. Your audio is safe; try publishing again in a minute.");
    {
      std::unique_lock lock(flow.statuses->mutex);
      // A signal that arrived during the request above is already on the board and ends this wait
      // at once.
      flow.clock.waitFor(lock, flow.statuses->changed, pause, [&] { return flow.statuses->entries.contains(id); });
      // Consumes the signal; left in place, it would cut every later pause to nothing and turn the
      // loop into constant requests.
      flow.statuses->entries.erase(id);
    }
    // Grows by half each round up to the cap: 1000, 1500, 2250, 3375, then 5000 ms.
    pause = std::min(pause * 3 / 2, std::chrono::milliseconds(5000));
    if (flow.token.cancelled()) return cancelled();
  }
}

// Signs, reads and PUTs one part after another, so a single part is in memory at a time. The
// result is written to `complete`; the empty string returned only means success.
Result<std::string> sendParts(Flow& flow, std::filesystem::path const& path, std::int64_t size,
                              std::string const& mime, CreateUploadSuccessResponseData const& created,
                              CompleteAudioUploadRequest& complete) {
  // A part size of 0 or less means the service gave none.
  std::int64_t const partSize = created.partSize && *created.partSize > 0 ? *created.partSize : kDefaultPartSize;
  // Rounds up: 20,000,000 bytes in parts of 8,388,608 make two full parts and a third of
  // 3,222,784.
  std::int64_t const count = size / partSize + (size % partSize ? 1 : 0);
  // Refused before the first part is signed, so a tiny part size can't cause a flood of requests.
  if (count > flow.limits.maxParts) {
    spdlog::warn("upload: {} parts of {} bytes refused", count, partSize);
    return made("upload", "The server asked for the upload in too many parts.");
  }
  std::vector<CompleteAudioUploadRequestPartsItem> parts;
  for (std::int64_t i = 0; i < count; ++i) {
    if (flow.token.cancelled()) return cancelled();
    // Part numbers start at 1 while i starts at 0; the same i + 1 goes with the tag below, so each
    // tag stays tied to its part.
    SignUploadPartRequest sign{created.objectKey, i + 1, created.uploadId.value_or("")};
    auto const signedPart = TRY(flow.send(sdk::endpoints::signAudioPart(sign)));
    auto const offset = i * partSize;
    // The last part takes what is left, which may be less than partSize.
    auto bytes = TRY(readRange(path, offset, std::min(size - offset, partSize)));
    // Maps the part's progress onto the whole file: with the second of four parts half sent, (1 +
    // 0.5) / 4 = 0.375.
    auto tag = TRY(put(flow, signedPart.data.url, bytes, mime, [&flow, i, count](double x) {
      return flow.reportSending((static_cast<double>(i) + x) / static_cast<double>(count));
    }));
    parts.push_back({std::move(tag), i + 1});
  }
  complete.uploadId = created.uploadId;
  complete.parts = std::move(parts);
  return std::string();
}

// All local checks come before the first request, so an unusable file creates nothing on the
// service.
Result<std::string> uploadBody(Flow& flow, std::filesystem::path const& path, std::optional<double> durationSec) {
  auto const mime = mimeForPath(path);
  if (mime.empty()) return unsupported();
  std::error_code error;
  // The error_code overload reports a missing or inaccessible file through `error` instead of
  // throwing.
  auto const rawSize = std::filesystem::file_size(path, error);
  if (error) return unreadable();
  auto const size = static_cast<std::int64_t>(rawSize);
  if (size == 0) return made("empty", "That file is empty.");
  if (size > kMaxBytes) return made("too_large", "That file is too large. Choose one under 500 MB.");
  // A file's size can be known without the right to read it, so opening is tried here too.
  if (!std::ifstream(path, std::ios::binary)) return unreadable();

  // u8string gives UTF-8 whatever the platform's narrow encoding; the bytes are then copied into a
  // std::string for the request.
  auto const name = path.filename().u8string();
  CreateAudioUploadRequest create{size, durationSec, std::string(name.begin(), name.end()), mime, std::nullopt};
  auto const answer = TRY(flow.send(sdk::endpoints::createAudioUpload(create)));
  auto const& created = answer.data;
  (void)flow.reportSending(0);

  CompleteAudioUploadRequest complete;
  complete.audioFileId = created.audioFileId;
  complete.objectKey = created.objectKey;
  complete.bytes = size;
  complete.duration_sec = durationSec;
  complete.mime = mime;
  // Every strategy other than "single" is sent in parts. The single PUT holds the whole file in
  // memory, and its tag is dropped because the completion then lists no parts.
  if (created.strategy == "single") {
    if (!created.putUrl) return made("upload", "The server didn't give an upload address.");
    auto bytes = TRY(readRange(path, 0, size));
    TRY(put(flow, *created.putUrl, bytes, mime, [&flow](double x) { return flow.reportSending(x); }));
  } else {
    TRY(sendParts(flow, path, size, mime, created, complete));
  }
  (void)flow.reportSending(1);

  // Must follow the last successful PUT: it tells the service that the bytes are there, and
  // processing is awaited only after it succeeds.
  TRY(flow.send(sdk::endpoints::completeAudioUpload(complete)));
  flow.post({Phase::Processing, 0});
  return waitForProcessing(flow, created.audioFileId);
}

// Nothing is sent from here, so the first progress the caller sees is Processing.
Result<std::string> importBody(Flow& flow, std::string const& url) {
  AudioImportRequest request{true, url};
  auto const answer = TRY(flow.send(sdk::endpoints::importAudio(request)));
  flow.post({Phase::Processing, 0});
  return waitForProcessing(flow, answer.data.audioFileId);
}

}  // namespace

// Built at the first call and kept until the program ends, so tasks can hold a reference to it.
Clock& steadyClock() {
  static SteadyClock clock;
  return clock;
}

Uploader::Uploader(Executor& executor, api::ApiClient& api)
    : Uploader(executor, api, http::defaultClient(), steadyClock()) {}

Uploader::Uploader(Executor& executorIn, api::ApiClient& apiIn, http::Client& storageIn, Clock& clockIn)
    : Uploader(executorIn, apiIn, storageIn, clockIn, Limits{}) {}

Uploader::Uploader(Executor& executorIn, api::ApiClient& apiIn, http::Client& storageIn, Clock& clockIn, Limits limitsIn)
    : executor(executorIn),
      api(apiIn),
      storage(storageIn),
      clock(clockIn),
      limits(limitsIn),
      statuses(std::make_shared<StatusBoard>()) {}

// The lambda captures the members themselves, never `this`, because the token may arrive after the
// Uploader is gone.
void Uploader::uploadFile(std::filesystem::path path, std::optional<double> durationSec, CancelToken token,
                          ProgressCallback onProgress, DoneCallback done) {
  TALVORO_CHECK_SEQUENCE(sequence);
  api.withAccessToken(
      [&executor = executor, &api = api, &storage = storage, &clock = clock, limits = limits, statuses = statuses,
       path = std::move(path), durationSec, token, onProgress = std::move(onProgress),
       done = std::move(done)](std::string accessToken) {
        // Behind a shared_ptr, so the non-mutable task lambda can still change the token and the
        // last percent.
        auto flow = std::make_shared<Flow>(Flow{executor, api, storage, clock, limits, statuses, token, onProgress,
                                                std::move(accessToken)});
        executor.run(
            token,
            [flow, path, durationSec] {
              flow->fetchedAt = flow->clock.now();
              return uploadBody(*flow, path, durationSec);
            },
            done);
      },
      kMinimumTokenSeconds);
}

void Uploader::importUrl(std::string url, CancelToken token, ProgressCallback onProgress, DoneCallback done) {
  TALVORO_CHECK_SEQUENCE(sequence);
  api.withAccessToken(
      [&executor = executor, &api = api, &storage = storage, &clock = clock, limits = limits, statuses = statuses,
       url = std::move(url), token, onProgress = std::move(onProgress),
       done = std::move(done)](std::string accessToken) {
        auto flow = std::make_shared<Flow>(Flow{executor, api, storage, clock, limits, statuses, token, onProgress,
                                                std::move(accessToken)});
        executor.run(
            token,
            [flow, url] {
              flow->fetchedAt = flow->clock.now();
              return importBody(*flow, url);
            },
            done);
      },
      kMinimumTokenSeconds);
}

// Wakes tasks in waitForProcessing early. A signal for an id nobody waits for yet stays on the
// board until it is consumed or expires.
void Uploader::notifyStatus(std::string audioFileId, std::string status) {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (audioFileId.empty()) return;
  {
    std::lock_guard lock(statuses->mutex);
    auto const now = clock.now();
    // Signals for files no task waits for would otherwise pile up all day.
    std::erase_if(statuses->entries, [&](auto const& entry) { return now - entry.second.arrived >= kStatusLifetime; });
    // A repeated signal replaces the earlier one and restarts its age.
    statuses->entries.insert_or_assign(std::move(audioFileId), StatusBoard::Entry{std::move(status), now});
  }
  // Tasks waiting for different ids share this condition; notify_one could wake one whose id isn't
  // there and leave the right one asleep.
  statuses->changed.notify_all();
}

// Blocks the calling thread for up to `pause` and consumes the signal if there is one; the caller
// isn't told which ended the wait.
void Uploader::waitForSignal(std::string const& audioFileId, std::chrono::milliseconds pause) {
  std::unique_lock lock(statuses->mutex);
  clock.waitFor(lock, statuses->changed, pause, [&] { return statuses->entries.contains(audioFileId); });
  statuses->entries.erase(audioFileId);
}

// Expired signals still count until the next notifyStatus sweeps them out.
std::size_t Uploader::pendingSignals() {
  std::lock_guard lock(statuses->mutex);
  return statuses->entries.size();
}

std::string mimeForPath(std::filesystem::path const& path) {
  auto const name = path.filename().string();
  auto const dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension: a file named just ".mp3" has no type.
  if (dot == std::string::npos || dot == 0) return {};
  std::string extension = name.substr(dot);
  for (auto& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  static std::map<std::string, std::string, std::less<>> const types{
      {".mp3", "audio/mpeg"}, {".m4a", "audio/mp4"},   {".mp4", "audio/mp4"},   {".alac", "audio/mp4"},
      {".aac", "audio/aac"},  {".wav", "audio/wav"},   {".ogg", "audio/ogg"},   {".opus", "audio/ogg"},
      {".flac", "audio/flac"}, {".webm", "audio/webm"}, {".weba", "audio/webm"}, {".aif", "audio/aiff"},
      {".aiff", "audio/aiff"}};
  auto const it = types.find(extension);
  // Empty means unsupported, which uploadBody turns into an error. "Song.MP3" is looked up as
  // ".mp3" and gives audio/mpeg.
  return it == types.end() ? std::string() : it->second;
}

std::string failureText(std::string const& code) {
  static std::map<std::string, std::string, std::less<>> const texts{
      {"unsupported_format", "That file isn't audio Talvoro can use."},
      {"not_audio", "That file isn't audio Talvoro can use."},
      {"decode_error", "That audio file seems to be damaged."},
      {"url_unavailable", "That link isn't available."},
      {"url_live", "Live or upcoming streams can't be imported."},
      {"url_upcoming", "Live or upcoming streams can't be imported."},
      {"url_playlist", "That's a playlist. Use a link to a single track."},
      {"url_no_audio", "That link has no audio."},
      {"url_drm", "That link is copy-protected."},
      {"url_too_large", "That's too long to import."},
      {"url_too_long", "That's too long to import."},
      {"timeout", "The import took too long."}};
  // Unknown codes, the empty one included, get the general sentence, so a code new to this table
  // still yields readable text.
  auto const it = texts.find(code);
  return it == texts.end() ? std::string("The audio couldn't be processed.") : it->second;
}

}  // namespace talvoro::upload
