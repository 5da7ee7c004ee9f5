// The recorder and the uploader as the compose view and voice clips use them,
// behind narrow seams so their steps can be driven without a microphone, a
// clock or a service.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "audio/recorder.h"
#include "audio/uploader.h"
#include "base/cancel.h"

namespace talvoro::ui {

class RecordingDevice {
 public:
  virtual ~RecordingDevice() = default;
  virtual bool start(std::filesystem::path const& file, audio::RecordingOptions const& options) = 0;
  virtual void pause() = 0;
  virtual void resume() = 0;
  virtual void stop() = 0;
  virtual audio::Recorder::Snapshot snapshot() const = 0;
};

// The microphone through the program's recorder.
std::unique_ptr<RecordingDevice> microphone();

// Uploads and link imports, with the uploader's contract: progress and the
// one result on the GUI thread, nothing once the token is cancelled.
struct AudioTransfers {
  std::function<void(std::filesystem::path, std::optional<double>, CancelToken, upload::Uploader::ProgressCallback,
                     upload::Uploader::DoneCallback)>
      uploadFile;
  std::function<void(std::string, CancelToken, upload::Uploader::ProgressCallback, upload::Uploader::DoneCallback)>
      importUrl;
};

// The program's uploader, borrowed.
AudioTransfers transfersOf(upload::Uploader& uploader);

}  // namespace talvoro::ui
