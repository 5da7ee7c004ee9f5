/*
 * Keeps the uploads in a map and moves them from "uploading" through "processing" to the scripted
 * outcome. The route handlers add files and start their processing; a worker thread sleeps until
 * the nearest due time, ends what is due and calls the owner's callbacks. Handlers, worker and
 * setters share State under one mutex, and the owner's hooks are copied out and called with it
 * released, so that they may call back into UploadRoutes. The worker co-owns State, while the
 * routes hold it weakly because they can outlive the exchange.
 */
#include "tools/localservice/upload_routes.h"

#include <nlohmann/json.hpp>

#include <vector>

#include "tools/localservice/answers.h"

namespace talvoro::localservice {

using nlohmann::json;

struct UploadRoutes::State {
  explicit State(StorageServer& s) : storage(s) {}

  StorageServer& storage;
  std::mutex mutex;
  std::condition_variable wake;
  bool closed = false;
  Create create;
  Processing processing;
  std::function<void(std::string const&, std::string const&)> statusCallback;
  std::function<void(std::string const&, std::string const&)> completedCallback;
  std::function<std::optional<Reply>(RecordedRequest const&)> importGate;
  int next = 1;

  struct File {
    std::string objectKey;
    std::string status;  // "uploading", "processing", "completed", "failed"
    std::optional<std::string> failCode;
    // On the steady clock, so that a change of the system time neither shortens nor stretches the
    // processing.
    std::chrono::steady_clock::time_point due;
    bool signal = true;
    // Set by onComplete(). Link imports leave it empty, so they end without the completed callback
    // and report no size.
    std::optional<std::string> bytes;
  };
  std::map<std::string, File> files;

  // Unix time in seconds, one hour ahead: at 1000 it gives 4600.
  static std::int64_t expiry() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() +
           3600;
  }

  // The new file's id and object key; the caller holds the lock.
  std::string addFile(std::string status) {
    // The counter never goes back, so ids are not reused. The first file is "af-1" with the object
    // key "audio/af-1".
    auto const id = "af-" + std::to_string(next++);
    // The due time stays at its default, which the worker would take as past. A file added as
    // "processing" therefore needs startProcessing() before the lock is released.
    files[id] = File{"audio/" + id, std::move(status), std::nullopt, {}, true, std::nullopt};
    return id;
  }

  // The caller holds the lock. The worker may be asleep towards a later due time, or for an hour
  // when nothing is processing, so it is woken to take the new one into account.
  void startProcessing(File& file) {
    file.status = "processing";
    file.due = std::chrono::steady_clock::now() + processing.time;
    file.signal = processing.signal;
    wake.notify_all();
  }

  Reply onCreate(RecordedRequest const& request) {
    auto const in = jsonBody(request);
    // Only the presence of the fields is checked; their values are not used.
    if (!in || !in->contains("bytes") || !in->contains("mime") || !in->contains("filename"))
      return Reply::error(400, "VALIDATION_ERROR", "bytes, filename and mime are required");
    std::lock_guard lock(mutex);
    auto const id = addFile("uploading");
    auto const& file = files[id];
    json data{{"audioFileId", id}, {"objectKey", file.objectKey}, {"strategy", create.strategy}, {"expiresAt", expiry()}};
    if (create.strategy == "single") {
      // With a putBase the first file's address is that base followed by "/put/audio/af-1".
      if (create.putUrl)
        data["putUrl"] = create.putBase.empty() ? storage.putUrl(file.objectKey) : create.putBase + "/put/" + file.objectKey;
    } else {
      if (create.partSize) data["partSize"] = *create.partSize;
      if (create.uploadId) data["uploadId"] = *create.uploadId;
    }
    return okReply(data);
  }

  Reply onSign(RecordedRequest const& request) {
    auto const in = jsonBody(request);
    if (!in || !(*in)["objectKey"].is_string() || !(*in)["partNumber"].is_number_integer() ||
        !(*in)["uploadId"].is_string())
      return Reply::error(400, "VALIDATION_ERROR", "objectKey, partNumber and uploadId are required");
    auto const key = (*in)["objectKey"].get<std::string>();
    auto const number = (*in)["partNumber"].get<std::int64_t>();
    // Part 2 of "audio/af-1" gets the key "audio/af-1/part/2". onComplete() builds the same key to
    // read the part back, so the two must change together.
    return okReply({{"url", storage.putUrl(key + "/part/" + std::to_string(number))}, {"expiresAt", expiry()}});
  }

  // All checks come before the first change, so a refused request leaves the file as it was and
  // can be repeated.
  Reply onComplete(RecordedRequest const& request) {
    auto const in = jsonBody(request);
    if (!in || !(*in)["audioFileId"].is_string()) return Reply::error(400, "VALIDATION_ERROR", "audioFileId is required");
    std::lock_guard lock(mutex);
    auto const it = files.find((*in)["audioFileId"].get<std::string>());
    if (it == files.end()) return Reply::error(404, "NOT_FOUND", "No such upload");
    auto& file = it->second;
    std::string assembled;
    if (in->contains("parts")) {
      // Parts in order, each with the entity tag its PUT was answered with.
      auto const& parts = (*in)["parts"];
      // Numbers must run 1, 2, 3 without a gap: at i = 1 only part number 2 passes, and a missing
      // number reads as 0, which fits no position. The tag is worked out from the bytes stored
      // now, so a part replaced by other bytes needs its newer tag.
      for (std::size_t i = 0; i < parts.size(); ++i) {
        auto const number = parts[i].value("partNumber", std::int64_t{0});
        auto const piece = storage.object(file.objectKey + "/part/" + std::to_string(number));
        if (number != static_cast<std::int64_t>(i + 1) || !piece ||
            parts[i].value("etag", std::string()) != StorageServer::etagOf(*piece))
          return Reply::error(400, "INVALID_PARTS", "A part is missing or its ETag doesn't match");
        assembled += *piece;
      }
    } else {
      auto const whole = storage.object(file.objectKey);
      if (!whole) return Reply::error(400, "NOT_UPLOADED", "Nothing was uploaded");
      assembled = *whole;
    }
    // A missing "bytes" reads as -1, which no size equals, so the field is required even for an
    // empty upload.
    if (static_cast<std::int64_t>(assembled.size()) != in->value("bytes", std::int64_t{-1}))
      return Reply::error(400, "SIZE_MISMATCH", "The upload's size doesn't match");
    file.bytes = assembled;
    // Puts the joined parts under the file's own key, where a single PUT has already left its
    // bytes.
    storage.store(file.objectKey, assembled);
    startProcessing(file);
    return okReply({{"audioFileId", it->first}, {"status", "processing"}});
  }

  Reply onImport(RecordedRequest const& request) {
    auto const in = jsonBody(request);
    if (!in || !(*in)["url"].is_string() || (*in)["rights_acknowledged"] != true)
      return Reply::error(400, "VALIDATION_ERROR", "url and rights_acknowledged are required");
    std::function<std::optional<Reply>(RecordedRequest const&)> gate;
    {
      std::lock_guard lock(mutex);
      // Copied so that the gate runs without the lock.
      gate = importGate;
    }
    if (gate) {
      // An empty result lets the import go on. No file exists yet, so a refusal leaves nothing
      // behind.
      if (auto refused = gate(request)) return std::move(*refused);
    }
    std::lock_guard lock(mutex);
    // Adding and starting happen under one lock, so the worker can't see the file before its due
    // time is set.
    auto const id = addFile("processing");
    startProcessing(files[id]);
    return okReply({{"audioFileId", id}, {"import", {{"platform", "link"}, {"status", "queued"}}}});
  }

  Reply onStatus(std::string const& id) {
    std::lock_guard lock(mutex);
    auto const it = files.find(id);
    if (it == files.end()) return Reply::error(404, "NOT_FOUND", "No such audio file");
    json data{{"id", id}, {"status", it->second.status}, {"has_universal_variant", it->second.status == "completed"}};
    if (it->second.failCode) data["fail_code"] = *it->second.failCode;
    // As a double the number goes out in floating form: 2048 bytes become 2048.0.
    if (it->second.bytes) data["size_bytes"] = static_cast<double>(it->second.bytes->size());
    return okReply(data);
  }

  // Ends processing when it is due and sends the signals, until closed.
  void run() {
    std::unique_lock lock(mutex);
    while (!closed) {
      auto const now = std::chrono::steady_clock::now();
      // The longest sleep, used when nothing is processing.
      auto wakeAt = now + std::chrono::hours(1);
      std::vector<std::pair<std::string, std::string>> signals;
      std::vector<std::pair<std::string, std::string>> completed;
      for (auto& [id, file] : files) {
        if (file.status != "processing") continue;
        if (file.due <= now) {
          // Outcome and fail code are read at the end, but the time and the signal choice were
          // fixed at the start. A setProcessing() in between changes how a running file ends, not
          // when.
          file.status = processing.outcome;
          file.failCode = processing.failCode;
          if (file.status == "completed" && file.bytes) completed.emplace_back(id, *file.bytes);
          if (file.signal) signals.emplace_back(id, file.status);
        } else {
          wakeAt = std::min(wakeAt, file.due);
        }
      }
      if (!signals.empty() || !completed.empty()) {
        auto callback = statusCallback;
        auto stored = completedCallback;
        lock.unlock();
        // The file is in place on the media host before its signal goes out.
        for (auto const& [id, bytes] : completed)
          if (stored) stored(id, bytes);
        for (auto const& [id, status] : signals)
          if (callback) callback(id, status);
        lock.lock();
        // The files may have changed and time has passed while the lock was released, so wakeAt is
        // out of date. Scanning again also checks `closed` before any sleep.
        continue;
      }
      wake.wait_until(lock, wakeAt);
    }
  }
};

// `api` is used only while the routes are added, but `storage` is kept by reference and must
// outlive State.
UploadRoutes::UploadRoutes(ApiServer& api, StorageServer& storage) : state(std::make_shared<State>(storage)) {
  // The routes pass once the exchange is gone.
  auto on = [&api, weak = std::weak_ptr<State>(state)](char const* method, char const* pattern,
                                                       std::function<Reply(State&, RecordedRequest const&, PathParams const&)> answer) {
    api.on(method, pattern, [weak, answer](RecordedRequest const& request, PathParams const& path) -> std::optional<Reply> {
      auto s = weak.lock();
      if (!s) return std::nullopt;
      {
        // Another request may still keep State alive after the destructor ran, so `closed` is
        // checked too. The lock ends before answer(), because the handlers take the same mutex and
        // it is not recursive.
        std::lock_guard lock(s->mutex);
        if (s->closed) return std::nullopt;
      }
      return answer(*s, request, path);
    });
  };
  on("POST", "/uploads/audio/create", [](State& s, RecordedRequest const& r, PathParams const&) { return s.onCreate(r); });
  on("POST", "/uploads/audio/sign-part", [](State& s, RecordedRequest const& r, PathParams const&) { return s.onSign(r); });
  on("POST", "/uploads/audio/complete", [](State& s, RecordedRequest const& r, PathParams const&) { return s.onComplete(r); });
  on("POST", "/uploads/audio/from-url", [](State& s, RecordedRequest const& r, PathParams const&) { return s.onImport(r); });
  on("GET", "/audiofiles/{id}/status", [](State& s, RecordedRequest const&, PathParams const& path) { return s.onStatus(path["id"]); });
  worker = std::thread([s = state] { s->run(); });
}

// Waits for a worker callback in progress, after which the worker makes no more calls. It must not
// be reached from such a callback, since a thread can't join itself.
UploadRoutes::~UploadRoutes() {
  {
    std::lock_guard lock(state->mutex);
    // Set under the lock so that the change can't fall between the worker's check and its wait,
    // where the wake-up would be lost.
    state->closed = true;
  }
  state->wake.notify_all();
  worker.join();
}

void UploadRoutes::setCreate(Create create) {
  std::lock_guard lock(state->mutex);
  state->create = std::move(create);
}

void UploadRoutes::setProcessing(Processing processing) {
  std::lock_guard lock(state->mutex);
  state->processing = std::move(processing);
}

void UploadRoutes::onStatus(std::function<void(std::string const&, std::string const&)> callback) {
  std::lock_guard lock(state->mutex);
  state->statusCallback = std::move(callback);
}

// An empty function removes the gate.
void UploadRoutes::gateImports(std::function<std::optional<Reply>(RecordedRequest const&)> gate) {
  std::lock_guard lock(state->mutex);
  state->importGate = std::move(gate);
}

void UploadRoutes::onCompleted(std::function<void(std::string const&, std::string const&)> callback) {
  std::lock_guard lock(state->mutex);
  state->completedCallback = std::move(callback);
}

// Runs the callback on the calling thread. The id is not looked up, and a file's stored status
// stays as it is.
void UploadRoutes::signal(std::string const& audioFileId, std::string const& status) {
  std::function<void(std::string const&, std::string const&)> callback;
  {
    std::lock_guard lock(state->mutex);
    callback = state->statusCallback;
  }
  if (callback) callback(audioFileId, status);
}

std::string UploadRoutes::status(std::string const& audioFileId) {
  std::lock_guard lock(state->mutex);
  auto const it = state->files.find(audioFileId);
  return it == state->files.end() ? std::string() : it->second.status;
}

// Filled as soon as a complete request is accepted, while the file is still processing. Unknown
// ids, unfinished uploads and link imports all give an empty result.
std::optional<std::string> UploadRoutes::bytes(std::string const& audioFileId) {
  std::lock_guard lock(state->mutex);
  auto const it = state->files.find(audioFileId);
  if (it == state->files.end()) return std::nullopt;
  return it->second.bytes;
}

}  // namespace talvoro::localservice
