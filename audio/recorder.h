// Records the microphone into an Ogg Opus file, or only measures the input
// level. The capture callback measures, scales and queues samples; a writer
// thread of the recorder's own encodes them, and completes the file by itself
// when the microphone goes away. Callers poll snapshot() from a GUI timer;
// the recorder never calls back. Public operations: GUI thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/sequence_checker.h"

namespace talvoro::audio {

class Hub;

struct RecordingOptions {
  std::string microphone;  // device display name; empty or unknown: the default input
  bool mono = true;        // mono 64 kb/s tuned for speech, or stereo 128 kb/s
  float gain = 1;          // linear, limited to 0..2 when a capture begins
};

class Recorder {
 public:
  enum class State : std::int32_t { Idle = 0, Recording = 1, Paused = 2, Stopped = 3, Failed = 4 };

  struct Snapshot {
    State state = State::Idle;
    double seconds = 0;  // frames the encoder accepted / 48000
    float level = 0;     // input peak meter; may exceed 1 above gain 1
    std::string error;   // only when Failed
    // The microphone went away: recording stopped (Stopped) and what was
    // recorded is a complete file; while listening, the meter is still.
    bool deviceLost = false;
  };

  // Starts the writer thread; may throw std::system_error like std::thread.
  using ThreadStarter = std::function<std::thread(std::function<void()>)>;

  Recorder();
  explicit Recorder(Hub& hub, ThreadStarter startThread = {});
  ~Recorder();
  Recorder(Recorder const&) = delete;
  Recorder& operator=(Recorder const&) = delete;

  // Records into `file` (created with mode 0600, or truncated; a symbolic
  // link there is refused). False when it failed; snapshot() tells why.
  bool start(std::filesystem::path const& file, RecordingOptions const& options);
  // Opens the microphone only to move the level meter.
  bool listen(RecordingOptions const& options);
  void pause();
  void resume();
  // Ends capture, encodes what was queued and completes the file.
  void stop();
  Snapshot snapshot() const;

  struct Impl;

 private:
  Hub& hub;
  ThreadStarter startThread;
  std::unique_ptr<Impl> impl;
  TALVORO_SEQUENCE_CHECKER(sequence);  // public operations: GUI thread only
};

}  // namespace talvoro::audio
