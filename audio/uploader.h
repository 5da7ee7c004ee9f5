// Sends a local audio file (or asks the service to fetch a link) and waits
// until the service has processed it. Each upload or import is one task on a
// worker; progress and the one result arrive on the GUI thread, never after
// the caller's token was cancelled. Errors carry a sentence ready to speak.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "audio/upload_clock.h"
#include "base/cancel.h"
#include "base/executor.h"
#include "base/sequence_checker.h"

namespace talvoro::api {
class ApiClient;
}
namespace talvoro::http {
class Client;
}

namespace talvoro::upload {

enum class Phase : std::int32_t { Sending = 0, Processing = 1 };

struct Progress {
  Phase phase = Phase::Sending;
  double fraction = 0;  // 0..1 while sending; always 0 while processing

  friend bool operator==(Progress const&, Progress const&) = default;
};

// The realtime status signals the processing waits listen for.
struct StatusBoard {
  std::mutex mutex;
  std::condition_variable changed;
  struct Entry {
    std::string status;
    Clock::TimePoint arrived;
  };
  std::map<std::string, Entry> entries;
};

class Uploader {
 public:
  using ProgressCallback = std::function<void(Progress)>;
  using DoneCallback = std::function<void(Result<std::string>)>;

  // Signals for files nobody waits for are dropped once this old.
  static constexpr std::chrono::minutes kStatusLifetime{10};

  // What the storage host and the service's answers may cost an upload.
  struct Limits {
    // One PUT attempt, from the first byte sent to the answer's end.
    std::chrono::milliseconds putTimeout{600000};
    // A PUT answer's body, which nobody reads: past this the attempt failed.
    std::size_t putAnswerBytes = 65536;
    // Parts of one upload; a part size that would need more is refused.
    std::int64_t maxParts = 1000;
  };

  Uploader(Executor& executor, api::ApiClient& api);
  // Tests put their own storage transport, clock and limits in.
  Uploader(Executor& executor, api::ApiClient& api, http::Client& storage, Clock& clock);
  Uploader(Executor& executor, api::ApiClient& api, http::Client& storage, Clock& clock, Limits limits);
  Uploader(Uploader const&) = delete;
  Uploader& operator=(Uploader const&) = delete;

  // GUI thread. done gets the new audio file id or an Error, at most once.
  void uploadFile(std::filesystem::path path, std::optional<double> durationSec, CancelToken token,
                  ProgressCallback onProgress, DoneCallback done);
  void importUrl(std::string url, CancelToken token, ProgressCallback onProgress, DoneCallback done);

  // GUI thread: an "audio.status" event arrived; an empty id is ignored.
  void notifyStatus(std::string audioFileId, std::string status);
  // Worker: returns once a signal for the id is there or `pause` has passed,
  // and removes the id's signal either way.
  void waitForSignal(std::string const& audioFileId, std::chrono::milliseconds pause);

  // Signals held now (for tests).
  std::size_t pendingSignals();

 private:
  Executor& executor;
  api::ApiClient& api;
  http::Client& storage;
  Clock& clock;
  Limits limits;
  std::shared_ptr<StatusBoard> statuses;
  TALVORO_SEQUENCE_CHECKER(sequence);  // uploads and status events: GUI thread only
};

// The MIME type for the file's extension; empty when the type isn't accepted.
std::string mimeForPath(std::filesystem::path const& path);
// The sentence for a processing fail code.
std::string failureText(std::string const& code);

}  // namespace talvoro::upload
