// Our media-room layer: rooms on a room host that carry each participant's
// microphone as 10 ms frames of 48 kHz 16-bit audio, with who is there, who
// publishes, mutes and speaks, and why a room ended.
//
// What every room guarantees:
// - `Room::connect` blocks until the host answered and returns whether the
//   room joined; it never throws, and gives up after the options' time-out.
// - The delegate is called from the room's own event thread, one call at a
//   time, in the order things happened; never after the room is destroyed.
// - Remote microphones are subscribed as soon as they are published.
// - What the host tells is held within `limits`; a speakers list not yet told
//   is replaced by a newer one; leaving drops every event not yet told.
// - Publishing, unpublishing, muting and capturing answer with a Result: a
//   refusal is an error ("room") whose message says why.
// - An address "loopback://<name>" joins the in-process hub (loopback.h);
//   "ws://" and "wss://" a room host over the network.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace talvoro::liveroom {

// Process-wide start and stop. `initialize` comes before the first room.
void initialize(int logLevel);
// Messages of the layer: a level (0 trace .. 5 critical), where they come
// from, and the text. Never carries a token or credential.
using LogCallback = std::function<void(int level, std::string const& origin, std::string const& message)>;
void setLogCallback(LogCallback callback);
void shutdown();

// What a room keeps of what its host tells, far above any real room; a host
// that says more is cut short instead of filling the memory or the delegate.
namespace limits {
// Remote participants held; later arrivals are refused until someone leaves.
inline constexpr std::size_t kParticipants = 3000;
// Tracks held per participant; later publications are refused.
inline constexpr std::size_t kTracks = 16;
// Identities and track sids; a longer one is refused with what it names.
inline constexpr std::size_t kIdentityBytes = 256;
// Participant and track names; a longer one is cut at a character boundary.
inline constexpr std::size_t kNameBytes = 256;
// A participant's metadata; longer metadata is refused and the earlier kept.
inline constexpr std::size_t kMetadataBytes = 4096;
// Events waiting for the delegate, by count and by the bytes they hold; past
// either, later changes of people and tracks are dropped (an ending or a
// reconnection never is).
inline constexpr std::size_t kQueuedEvents = 10000;
inline constexpr std::size_t kQueuedBytes = 16 * 1024 * 1024;
}  // namespace limits

enum class TrackKind : int { unknown = 0, audio = 1, video = 2 };
enum class TrackSource : int { unknown = 0, camera = 1, microphone = 2 };

// Why a room was disconnected, in the room protocol's numbering.
namespace reason {
inline constexpr int unknown = 0;
inline constexpr int clientInitiated = 1;
inline constexpr int duplicateIdentity = 2;
inline constexpr int serverShutdown = 3;
inline constexpr int participantRemoved = 4;
inline constexpr int roomDeleted = 5;
inline constexpr int stateMismatch = 6;
inline constexpr int joinFailure = 7;
inline constexpr int migration = 8;
inline constexpr int signalClose = 9;
inline constexpr int roomClosed = 10;
}  // namespace reason

struct IceServer {
  std::string url;
  std::string username;
  std::string credential;
};

struct RtcConfiguration {
  int iceTransportType = 0;
  int continualGatheringPolicy = 0;
  std::vector<IceServer> iceServers;
};

struct RoomOptions {
  bool autoSubscribe = true;
  std::optional<RtcConfiguration> rtcConfig;
  // How long connect waits for the host before it gives up.
  std::chrono::milliseconds connectTimeout{10000};
  // How long a dropped connection is retried with the same token.
  std::chrono::milliseconds reconnectFor{5000};
};

// Interleaved 16-bit samples.
struct AudioFrame {
  AudioFrame() = default;
  AudioFrame(std::vector<std::int16_t> samples, int sampleRate, int numChannels, int samplesPerChannel)
      : data(std::move(samples)), sampleRate(sampleRate), numChannels(numChannels), samplesPerChannel(samplesPerChannel) {}
  std::vector<std::int16_t> data;
  int sampleRate = 48000;
  int numChannels = 2;
  int samplesPerChannel = 0;
};

struct AudioFrameEvent {
  AudioFrame frame;
};

namespace detail {
class RoomCore;
class RemoteTrackFeed;
}  // namespace detail

class Track {
 public:
  virtual ~Track() = default;
  std::string sid() const;
  std::string name() const;
  TrackKind kind() const { return TrackKind::audio; }
  bool muted() const;

 protected:
  friend class detail::RoomCore;
  friend class LocalParticipant;
  mutable std::mutex lock;
  std::string trackSid;
  std::string trackName;
  bool isMuted = false;
};

class RemoteAudioTrack : public Track {
 public:
  std::shared_ptr<detail::RemoteTrackFeed> const feed;
  RemoteAudioTrack();
};

class AudioSource {
 public:
  // `queueSizeMs` 0: frames go out as they come.
  AudioSource(int sampleRate, int numChannels, int queueSizeMs = 0);
  int sampleRate() const { return rate; }
  int numChannels() const { return channels; }
  // Hands one frame to the room; waits at most `timeoutMs` for room in the
  // send queue, then drops the frame. An error for a frame that does not
  // match the source or when the room refuses it.
  Result<Unit> captureFrame(AudioFrame const& frame, int timeoutMs = 20);
  // Frames dropped because the send queue stayed full.
  std::uint64_t droppedFrames() const;

 private:
  friend class LocalParticipant;
  friend class LocalAudioTrack;
  friend class detail::RoomCore;
  int rate;
  int channels;
  std::mutex lock;
  std::weak_ptr<detail::RoomCore> core;  // set while published
  std::string sid;
  std::atomic<std::uint64_t> dropped{0};
};

class LocalAudioTrack : public Track {
 public:
  static std::shared_ptr<LocalAudioTrack> createLocalAudioTrack(std::string name, std::shared_ptr<AudioSource> source);
  Result<Unit> mute();
  Result<Unit> unmute();
  std::shared_ptr<AudioSource> source() const { return audioSource; }

 private:
  Result<Unit> setMuted(bool muted);
  std::shared_ptr<AudioSource> audioSource;
};

class TrackPublication {
 public:
  std::string sid() const { return info.sid; }
  std::string name() const { return info.name; }
  TrackKind kind() const { return info.kind; }
  TrackSource source() const { return info.source; }
  bool muted() const;
  std::shared_ptr<Track> track() const;

  struct Info {
    std::string sid;
    std::string name;
    TrackKind kind = TrackKind::audio;
    TrackSource source = TrackSource::microphone;
    bool muted = false;
  };
  TrackPublication(Info info, std::shared_ptr<Track> track) : info(std::move(info)), heldTrack(std::move(track)) {}

 private:
  friend class detail::RoomCore;
  Info const info;
  mutable std::mutex lock;
  bool isMuted = info.muted;
  std::shared_ptr<Track> heldTrack;
};

struct TrackPublishOptions {
  int audioMaxBitrate = 0;  // bit/s; 0 for the room's default
  bool dtx = true;
  bool red = true;
  TrackSource source = TrackSource::microphone;
};

class Participant {
 public:
  virtual ~Participant() = default;
  std::string identity() const { return who; }
  std::string name() const;
  std::string metadata() const;
  // Every publication, in the order published.
  std::vector<std::shared_ptr<TrackPublication>> trackPublications() const;

 protected:
  friend class detail::RoomCore;
  explicit Participant(std::string identity) : who(std::move(identity)) {}
  std::string const who;
  mutable std::mutex lock;
  std::string displayName;
  std::string meta;
  std::vector<std::shared_ptr<TrackPublication>> publications;
};

class RemoteParticipant : public Participant {
 public:
  explicit RemoteParticipant(std::string identity) : Participant(std::move(identity)) {}
};

class LocalParticipant : public Participant {
 public:
  explicit LocalParticipant(std::string identity, std::weak_ptr<detail::RoomCore> core)
      : Participant(std::move(identity)), core(std::move(core)) {}
  Result<std::shared_ptr<TrackPublication>> publishTrack(std::shared_ptr<LocalAudioTrack> const& track,
                                                         TrackPublishOptions const& options);
  Result<Unit> unpublishTrack(std::string const& sid);

 private:
  std::weak_ptr<detail::RoomCore> core;
};

// Delegate events. A participant or publication may be empty when the room
// no longer knows it.
struct ParticipantConnectedEvent {
  std::shared_ptr<RemoteParticipant> participant;
};
struct ParticipantDisconnectedEvent {
  std::shared_ptr<RemoteParticipant> participant;
};
struct TrackPublishedEvent {
  std::shared_ptr<RemoteParticipant> participant;
  std::shared_ptr<TrackPublication> publication;
};
struct TrackSubscribedEvent {
  std::shared_ptr<RemoteParticipant> participant;
  std::shared_ptr<Track> track;
  std::shared_ptr<TrackPublication> publication;
};
struct TrackUnsubscribedEvent {
  std::shared_ptr<RemoteParticipant> participant;
  std::shared_ptr<Track> track;
  std::shared_ptr<TrackPublication> publication;
};
struct TrackMutedEvent {
  std::shared_ptr<Participant> participant;  // the local participant for the own track
  std::shared_ptr<TrackPublication> publication;
};
using TrackUnmutedEvent = TrackMutedEvent;
struct ActiveSpeakersChangedEvent {
  std::vector<std::shared_ptr<Participant>> speakers;
};
struct ParticipantMetadataChangedEvent {
  std::shared_ptr<Participant> participant;
  std::string oldMetadata;
  std::string newMetadata;
};
struct DisconnectedEvent {
  int reason = reason::unknown;
};
struct ReconnectingEvent {};
struct ReconnectedEvent {};

class RoomDelegate {
 public:
  virtual ~RoomDelegate() = default;
  virtual void onParticipantConnected(ParticipantConnectedEvent const&) {}
  virtual void onParticipantDisconnected(ParticipantDisconnectedEvent const&) {}
  virtual void onTrackPublished(TrackPublishedEvent const&) {}
  virtual void onTrackSubscribed(TrackSubscribedEvent const&) {}
  virtual void onTrackUnsubscribed(TrackUnsubscribedEvent const&) {}
  virtual void onTrackMuted(TrackMutedEvent const&) {}
  virtual void onTrackUnmuted(TrackUnmutedEvent const&) {}
  virtual void onActiveSpeakersChanged(ActiveSpeakersChangedEvent const&) {}
  virtual void onParticipantMetadataChanged(ParticipantMetadataChangedEvent const&) {}
  virtual void onDisconnected(DisconnectedEvent const&) {}
  virtual void onReconnecting(ReconnectingEvent const&) {}
  virtual void onReconnected(ReconnectedEvent const&) {}
};

// What a room did with the audio it heard and sent so far, for measuring a
// link; the loopback hub counts nothing.
struct LinkStats {
  std::uint64_t played = 0;     // frames that came in time
  std::uint64_t recovered = 0;  // missing, rebuilt from the next frame's redundancy
  std::uint64_t concealed = 0;  // missing, made up
  std::uint64_t stretched = 0;  // made up to lengthen the jitter buffer
  std::uint64_t skipped = 0;    // left out to shorten it
  std::uint64_t late = 0;       // came after their play time
  std::uint64_t sendDropped = 0;  // own frames dropped because they waited too long to go
  std::uint64_t reportsRefused = 0;  // path reports about another participant, ignored
  int sendBitrate = 0;          // the microphone's bitrate now, bit/s; 0 when none is sent
  // The host's datagrams, by their counter: taken in order, taken out of
  // order, skipped over and not come, dropped as seen before (a replay),
  // and dropped as sealed for another session.
  std::uint64_t datagramsGood = 0;
  std::uint64_t datagramsLate = 0;
  std::uint64_t datagramsLost = 0;
  std::uint64_t datagramsReplayed = 0;
  std::uint64_t datagramsForeign = 0;
};

class Room {
 public:
  Room();
  ~Room();
  Room(Room const&) = delete;
  Room& operator=(Room const&) = delete;

  // The delegate must outlive the room; set it before connect.
  void setDelegate(RoomDelegate* delegate);
  bool connect(std::string const& url, std::string const& token, RoomOptions const& options);
  std::vector<std::weak_ptr<RemoteParticipant>> remoteParticipants() const;
  std::weak_ptr<LocalParticipant> localParticipant() const;
  // Leaves the room: events not yet told are dropped, and the delegate hears
  // onDisconnected with the reason.
  void disconnect(int reason = reason::clientInitiated);
  LinkStats linkStats() const;

 private:
  std::shared_ptr<detail::RoomCore> core;
};

struct AudioStreamOptions {
  int capacity = 10;  // frames kept; the oldest goes first
  int sampleRate = 48000;
  int numChannels = 2;
};

class AudioStream {
 public:
  // None when the track is not a remote audio track.
  static std::shared_ptr<AudioStream> fromTrack(std::shared_ptr<Track> const& track, AudioStreamOptions options);
  ~AudioStream();
  // Blocks until a frame comes; false once the stream is closed or its
  // track ended.
  bool read(AudioFrameEvent& out);
  // Never waits: the audio due by now as interleaved floats of the
  // stream's rate and channels, at most `capacity` frames, in whole frames
  // (what does not fit is left for the next pull); the frames written, none
  // when nothing is due. A stream that reads its track alone plays it out
  // itself (decoding, recovering and concealing what the link's jitter
  // buffer gives) while it keeps pulling; otherwise, and on links without
  // a jitter buffer, it gives the frames the link handed it. Made for the
  // stage's audio callback: one thread pulls, and nothing is allocated but
  // what the frames taken held.
  std::size_t pull(float* out, std::size_t capacity);
  // Any thread; a blocked read returns false at once, a pull nothing.
  void close();
  // Frames dropped because the reader fell behind.
  std::uint64_t dropped() const;

  struct Shared;
  explicit AudioStream(std::shared_ptr<Shared> shared) : shared(std::move(shared)) {}

 private:
  std::shared_ptr<Shared> shared;
};

}  // namespace talvoro::liveroom
