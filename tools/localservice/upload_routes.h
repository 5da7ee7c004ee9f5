// The audio upload exchange of the local service: creating an upload (one
// PUT or parts), signing parts, completing, importing from a link and the
// processing status. A completed upload processes for a scripted time, ends
// "completed" or "failed", and its status signal goes out through the
// callback the owner sets (the run command publishes it on the realtime
// channel). Every answer can be scripted.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "tools/localservice/api_server.h"
#include "tools/localservice/storage_server.h"

namespace talvoro::localservice {

class UploadRoutes {
 public:
  // How the next creates are answered.
  struct Create {
    std::string strategy = "single";          // anything else sends parts
    bool putUrl = true;                       // single: whether "putUrl" is given
    std::string putBase;                      // single: another host for the PUT, when set
    std::optional<std::int64_t> partSize;     // parts: left out when empty
    std::optional<std::string> uploadId = "up-1";  // parts: left out when empty
  };

  // How files end after their processing time.
  struct Processing {
    std::chrono::milliseconds time{50};
    std::string outcome = "completed";  // or "failed"
    std::optional<std::string> failCode;
    bool signal = true;  // send the status signal when processing ends
  };

  // Adds the routes to `api`; PUT and media addresses point at `storage`.
  UploadRoutes(ApiServer& api, StorageServer& storage);
  ~UploadRoutes();
  UploadRoutes(UploadRoutes const&) = delete;
  UploadRoutes& operator=(UploadRoutes const&) = delete;

  void setCreate(Create create);
  void setProcessing(Processing processing);
  // Called (on a thread of the service) when a file's processing ends.
  void onStatus(std::function<void(std::string const& audioFileId, std::string const& status)> callback);
  // Called (on a thread of the service) with a file's bytes once its
  // processing completed, so the media host can serve it.
  void onCompleted(std::function<void(std::string const& audioFileId, std::string const& bytes)> callback);
  // Asked before a link import starts; an answer refuses the import with it.
  void gateImports(std::function<std::optional<Reply>(RecordedRequest const&)> gate);
  // Sends a status signal for any id now.
  void signal(std::string const& audioFileId, std::string const& status);

  // The status of a file, empty when unknown.
  std::string status(std::string const& audioFileId);
  // The bytes a completed upload assembled.
  std::optional<std::string> bytes(std::string const& audioFileId);

  struct State;

 private:
  std::shared_ptr<State> state;
  std::thread worker;
};

}  // namespace talvoro::localservice
