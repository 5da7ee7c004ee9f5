// Plays one audio source at a time (an http(s) address or a local file) with
// pause, resume, seek, volume and a pitch-keeping speed from 0.5 to 2. Each
// play runs a session on a thread of its own: decoder, speed stretcher, a
// 3-second ring, and an output stream of the device hub. Every operation
// returns at once; callers learn what happens by polling snapshot(). When the
// output device goes away, playback pauses where the sound stopped.
// All operations are called on one thread (the GUI thread).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "audio/stream_decoder.h"
#include "base/sequence_checker.h"
#include "platform/audio/hub.h"
#include "platform/http/http.h"

namespace talvoro::audio {

class ContentPlayer {
 public:
  enum class State : std::int32_t { Idle = 0, Loading = 1, Playing = 2, Paused = 3, Finished = 4, Failed = 5 };

  struct Snapshot {
    State state = State::Idle;
    double position = 0;  // seconds into the source
    double duration = 0;  // 0 when the source does not tell
    std::string error;    // only when Failed
    // Finished because reading broke off, not because the source ended.
    bool endedEarly = false;
    // Paused because the output device went away; resume() opens the
    // output again and stays paused while there is none.
    bool outputLost = false;
  };

  using DecoderFactory = std::function<std::unique_ptr<StreamDecoder>(std::string const& source,
                                                                      NetworkOptions const& network)>;

  // Everything a test may put in place of the real thing.
  struct Options {
    Hub* hub = nullptr;           // the process-wide hub when null
    DecoderFactory makeDecoder;   // makeStreamDecoder when empty
    http::Client* http = nullptr; // each decoder's own kept-alive session when null
    std::chrono::milliseconds connectTimeout{10000};
    std::chrono::seconds lowSpeedTime{20};
    // The longest one network request of a session may take.
    std::chrono::milliseconds transferTimeout{300000};
    // How long the destructor waits for session threads still finishing.
    std::chrono::milliseconds joinLimit{2000};
  };

  ContentPlayer();
  explicit ContentPlayer(Options options);
  // Stops, aborts any transfer of the session, and waits (bounded by
  // joinLimit) until every session thread this player started has ended.
  ~ContentPlayer();
  ContentPlayer(ContentPlayer const&) = delete;
  ContentPlayer& operator=(ContentPlayer const&) = delete;

  void play(std::string const& source, double startSeconds);
  void stop();
  void pause();
  void resume();
  void seek(double seconds);
  void setVolume(float volume);
  void setSpeed(float speed);
  // Moves a session with an open output to the output chosen now.
  void reopenOutput();

  float volume() const { return volume_; }
  float speed() const { return speed_; }
  Snapshot snapshot() const;

  struct Session;
  struct Threads;

 private:
  // Asks the session playing, if any, to end; stop() without the check, for
  // the destructor, which may run where the owner is released.
  void endSession();

  Options options;
  std::shared_ptr<Session> session;
  std::shared_ptr<Threads> threads;
  float volume_ = 1.0f;
  float speed_ = 1.0f;
  TALVORO_SEQUENCE_CHECKER(sequence);  // every operation: the owner's thread
};

}  // namespace talvoro::audio
