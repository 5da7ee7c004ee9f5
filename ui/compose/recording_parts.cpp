/*
 * Connects the recorder and uploader seams to the program's own audio classes by plain forwarding:
 * one function makes a device that owns its recorder, the other wraps a borrowed uploader in
 * closures. VoiceClip falls back on both when its parts are left empty.
 */
#include "ui/compose/recording_parts.h"

namespace talvoro::ui {
namespace {

class Microphone : public RecordingDevice {
 public:
  bool start(std::filesystem::path const& file, audio::RecordingOptions const& options) override {
    return recorder.start(file, options);
  }
  void pause() override { recorder.pause(); }
  void resume() override { recorder.resume(); }
  void stop() override { recorder.stop(); }
  audio::Recorder::Snapshot snapshot() const override { return recorder.snapshot(); }

 private:
  audio::Recorder recorder;
};

}  // namespace

std::unique_ptr<RecordingDevice> microphone() { return std::make_unique<Microphone>(); }

// The closures capture the uploader by reference, so it must outlive the returned struct and its
// copies; VoiceClip keeps them in its parts for its whole life.
AudioTransfers transfersOf(upload::Uploader& uploader) {
  AudioTransfers transfers;
  transfers.uploadFile = [&uploader](std::filesystem::path path, std::optional<double> seconds, CancelToken token,
                                     upload::Uploader::ProgressCallback progress, upload::Uploader::DoneCallback done) {
    uploader.uploadFile(std::move(path), seconds, std::move(token), std::move(progress), std::move(done));
  };
  transfers.importUrl = [&uploader](std::string url, CancelToken token, upload::Uploader::ProgressCallback progress,
                                    upload::Uploader::DoneCallback done) {
    uploader.importUrl(std::move(url), std::move(token), std::move(progress), std::move(done));
  };
  return transfers;
}

}  // namespace talvoro::ui
