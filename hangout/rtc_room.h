// One connection to one hangout's media room. Every call is made on the GUI
// thread and returns at once: the work runs in order on the room's own
// sequence, and what the room reports reaches the owner's callbacks on the
// GUI thread, never after the destruction began. Also the live-room
// library's process-wide start and shut-down, and the count of rooms still
// closing that the shut-down waits for.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace talvoro {
class Executor;
class Sequence;
}

namespace talvoro::liveroom {
class RemoteParticipant;
}

namespace talvoro::hangout {

struct Voice;

// A remote participant as the room reports it.
struct RtcPerson {
  std::string identity;
  std::string name;
  std::string metadata;
  bool publishing = false;  // publishes a microphone track
  bool muted = true;        // that track is muted; true when there is none
  bool operator==(RtcPerson const&) const = default;
};

// Why a room ended.
enum class RoomEnd : std::int32_t { Kicked = 0, JoinedElsewhere = 1, HangoutEnded = 2, ConnectionLost = 3 };

// The owner's callbacks; an unset one is skipped.
struct RtcEvents {
  std::function<void(bool ok)> roomConnected;
  std::function<void(RtcPerson const& person, bool alreadyThere)> personJoined;
  std::function<void(std::string const& identity)> personLeft;
  std::function<void(std::string const& identity, std::string const& metadata)> personMetadata;
  std::function<void(std::string const& identity, bool muted)> personMuted;
  std::function<void(std::vector<std::string> const& identities)> activeSpeakers;
  std::function<void(std::string const& identity)> voiceReady;
  std::function<void(std::string const& identity)> voiceGone;
  std::function<void(bool reconnecting)> roomReconnecting;
  std::function<void(RoomEnd why)> roomEnded;
};

// The room end of the live-room library's disconnect reason.
RoomEnd roomEndOf(int reason);
// A remote participant as reported: publishing and muted from its last
// microphone publication.
RtcPerson personOf(liveroom::RemoteParticipant const& participant);

class RtcRoom {
 public:
  struct IceServer {
    std::string url;
    std::string username;
    std::string credential;
  };

  // The shut-down's sense of time; tests put their own in.
  struct Timing {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> sleep;
    std::chrono::milliseconds wait{2000};  // how long it waits for rooms still closing
  };

  struct Options {
    // How long destruction waits for the room to close before it leaves it
    // to finish closing behind, on its sequence.
    std::chrono::milliseconds closeWait{3000};
    // How long a connect waits for the room host.
    std::chrono::milliseconds connectTimeout{10000};
    // The clock sentAudibleAt() stamps with, read on the capture thread:
    // the one its owner compares the stamps against. Empty: the steady clock.
    std::function<std::chrono::steady_clock::time_point()> now;
  };

  // How long the shut-down waits for rooms still closing, and how often it looks.
  static constexpr std::chrono::milliseconds kClosingWait{2000};
  static constexpr std::chrono::milliseconds kClosingLook{50};

  RtcRoom(Executor& executor, RtcEvents events);
  RtcRoom(Executor& executor, RtcEvents events, Options options);
  ~RtcRoom();
  RtcRoom(RtcRoom const&) = delete;
  RtcRoom& operator=(RtcRoom const&) = delete;

  // Queues the connect; the outcome arrives as roomConnected.
  void connect(std::string url, std::string token, std::vector<IceServer> iceServers);
  // Queues the close; no callback follows.
  void disconnect();

  // The voice pulls the person's microphone from now on (the stage's audio
  // callback plays it out), in place of any voice that pulled it before.
  void attachVoice(std::string const& identity, std::shared_ptr<Voice> voice);
  void detachVoice(std::string const& identity);
  // Publishes the microphone as a 48 kHz stereo track named "microphone".
  void publishMic();
  void unpublishMic();
  void setMicMuted(bool muted);
  // One block of interleaved stereo from the microphone worker; dropped
  // while the microphone is not published.
  void captureFrame(std::int16_t const* samples, std::size_t frames);
  static constexpr std::uint32_t publishChannels() { return 2; }
  // The last audible block handed to the room; zero when none.
  std::chrono::steady_clock::time_point sentAudibleAt() const;

  // Starts the library once per process; the first join does this, and
  // every connect again.
  static void startSdk();
  // Does nothing unless the library was started (that flag is cleared
  // atomically). While rooms are still closing it waits for them, up to
  // the timing's wait; if one still is, it logs a warning and leaves the
  // library running, otherwise it shuts the library down.
  static void shutdownSdk();
  static void shutdownSdk(Timing const& timing);
  static bool sdkStarted();
  // Rooms whose destruction began and that have not closed yet.
  static int roomsClosing();
  // A room's closing began, or ended; counted for the whole process.
  static void closingBegan();
  static void closingEnded();
  // For tests: as if the library had never been started in this process.
  static void forgetSdkStart();

  struct State;

 private:
  std::shared_ptr<State> state;
  // Where the room's jobs run, in order; each holds its share of `state`.
  std::unique_ptr<Sequence> sequence;
};

}  // namespace talvoro::hangout
