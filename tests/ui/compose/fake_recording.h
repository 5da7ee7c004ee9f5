// A recorder that records nothing but writes its file and reports the
// lengths a test sets, and an uploader whose transfers the test finishes.
#pragma once

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>

#include "ui/compose/recording_parts.h"

namespace talvoro::ui::testing {

// The test owns this state, since the clip gets its recorders from a factory and the test never
// holds one. It outlasts a single recorder: starts goes on counting over all of them, while
// seconds falls back to 0 at each start.
struct FakeRecorderState {
  audio::Recorder::State state = audio::Recorder::State::Idle;
  double seconds = 0;
  std::string error;
  bool refuseStart = false;
  std::filesystem::path file;
  int starts = 0;
  bool deviceLost = false;  // reported with the state the test sets
};

class FakeRecorder : public RecordingDevice {
 public:
  explicit FakeRecorder(FakeRecorderState& state) : s(state) {}
  bool start(std::filesystem::path const& file, audio::RecordingOptions const&) override {
    ++s.starts;
    // The path is noted before the refusal, so that a test can still look for the file of a start
    // that failed.
    s.file = file;
    // Only the length is reset. An error or a lost device set earlier stays, so a test that starts
    // again clears it first.
    s.seconds = 0;
    if (s.refuseStart) {
      s.state = audio::Recorder::State::Failed;
      s.error = "Couldn't open the microphone";
      return false;
    }
    // The temporary stream closes at the end of this statement, so the four bytes are on disk
    // before the state says Recording.
    std::ofstream(file) << "OggS";
    s.state = audio::Recorder::State::Recording;
    return true;
  }
  void pause() override {
    if (s.state == audio::Recorder::State::Recording) s.state = audio::Recorder::State::Paused;
  }
  void resume() override {
    if (s.state == audio::Recorder::State::Paused) s.state = audio::Recorder::State::Recording;
  }
  void stop() override {
    // A stop after a failure leaves Failed in place, with its text still to be read.
    if (s.state == audio::Recorder::State::Recording || s.state == audio::Recorder::State::Paused) {
      s.state = audio::Recorder::State::Stopped;
    }
  }
  audio::Recorder::Snapshot snapshot() const override { return {s.state, s.seconds, 0, s.error, s.deviceLost}; }

 private:
  FakeRecorderState& s;
};

// Transfers held until the test answers them, honouring the token as the
// uploader does.
struct FakeTransfers {
  struct Transfer {
    std::filesystem::path path;
    std::string url;
    std::optional<double> seconds;
    CancelToken token;
    upload::Uploader::ProgressCallback progress;
    upload::Uploader::DoneCallback done;
  };
  std::deque<Transfer> held;

  AudioTransfers parts() {
    AudioTransfers t;
    // Both functions keep a pointer to this object, so it has to stay where it is for as long as a
    // clip can call them.
    t.uploadFile = [this](std::filesystem::path path, std::optional<double> seconds, CancelToken token,
                          upload::Uploader::ProgressCallback progress, upload::Uploader::DoneCallback done) {
      held.push_back({std::move(path), "", seconds, std::move(token), std::move(progress), std::move(done)});
    };
    t.importUrl = [this](std::string url, CancelToken token, upload::Uploader::ProgressCallback progress,
                         upload::Uploader::DoneCallback done) {
      held.push_back({"", std::move(url), std::nullopt, std::move(token), std::move(progress), std::move(done)});
    };
    return t;
  }
  void progress(std::size_t i, upload::Progress p) {
    if (!held.at(i).token.cancelled()) held.at(i).progress(p);
  }
  // An answered transfer stays in the queue, so numbers never shift: the first upload is 0 and its
  // retry is 1. A number not reached yet makes at() throw.
  void finish(std::size_t i, Result<std::string> answer) {
    if (!held.at(i).token.cancelled()) held.at(i).done(std::move(answer));
  }
};

}  // namespace talvoro::ui::testing
