// Inside a room: the participants it knows, the delegate's event thread, and
// the link it runs on. Shared by the room, its local participant, its
// published sources and the link's events.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/liveroom/liveroom.h"
#include "platform/liveroom/room_bounds.h"
#include "platform/liveroom/transport.h"

namespace talvoro::liveroom::detail {

// A remote track's audio on its way to the streams reading it. A stream
// that reads the track alone may pull it through its play-out, when the
// link offers one.
class RemoteTrackFeed {
 public:
  // Before any stream attaches.
  void setPlayout(std::shared_ptr<Playout> value);
  void attach(std::shared_ptr<AudioStream::Shared> const& stream);
  void deliver(AudioFrame frame);
  void end();

 private:
  std::mutex lock;
  std::vector<std::weak_ptr<AudioStream::Shared>> streams;
  std::shared_ptr<Playout> playout;
  bool ended = false;
};

class RoomCore final : public LinkEvents, public std::enable_shared_from_this<RoomCore> {
 public:
  // Use make: a room is one of the process's rooms (live, drainAll) once
  // it is whole.
  RoomCore();
  ~RoomCore() override;
  static std::shared_ptr<RoomCore> make();

  void setDelegate(RoomDelegate* value);
  bool connect(std::string const& url, std::string const& token, RoomOptions const& options);
  void disconnect(int reason);
  // Ends the event thread; queued events are dropped. No delegate call
  // follows. Called by a delegate from inside an event, it does not wait:
  // the step that called it ends, and the thread is joined once it has.
  void stop();
  // Waits until every event queued so far has reached the delegate.
  void drain();

  std::vector<std::weak_ptr<RemoteParticipant>> remotes() const;
  std::weak_ptr<LocalParticipant> local() const;

  // The local participant's calls.
  Result<std::shared_ptr<TrackPublication>> publish(std::shared_ptr<LocalAudioTrack> const& track,
                                                    TrackPublishOptions const& options);
  Result<Unit> unpublish(std::string const& sid);
  Result<Unit> setMuted(LocalAudioTrack& track, bool muted);
  Result<bool> send(std::string const& sid, AudioFrame const& frame, std::chrono::milliseconds wait);
  LinkStats linkStats() const;

  // LinkEvents, from the link's threads.
  void participantJoined(ParticipantInfo const& who) override;
  void participantLeft(std::string const& identity) override;
  void trackPublished(std::string const& identity, TrackPublication::Info const& track) override;
  void trackUnpublished(std::string const& identity, std::string const& sid) override;
  void trackMuted(std::string const& identity, std::string const& sid, bool muted) override;
  void metadataChanged(std::string const& identity, std::string const& metadata) override;
  void activeSpeakers(std::vector<std::string> const& identities) override;
  void audio(std::string const& identity, std::string const& sid, AudioFrame frame) override;
  void trackEnded(std::string const& identity, std::string const& sid) override;
  void disconnected(int reason) override;
  void reconnecting() override;
  void reconnected() override;
  void log(int level, std::string const& message) override;

  // Every room of the process that has not been destroyed.
  static int live();
  static void drainAll();

 private:
  using Event = std::function<void(RoomDelegate&)>;
  // One step of the event thread and the bytes it holds.
  struct Step {
    std::function<void()> run;
    std::size_t bytes = 0;
  };
  // Queues a step; a step that is not `essential` is dropped once the queue
  // is full (limits::kQueuedEvents, kQueuedBytes). Nothing is queued once the
  // room stops or leaves.
  void post(std::function<void()> step, std::size_t bytes = 0, bool essential = false);
  // post's own work, with queueLock held: whether the step was queued.
  bool enqueue(Step step, bool essential);
  // The event thread; `self` is the room's own weak handle.
  void run(std::weak_ptr<RoomCore> const& self);
  void tell(Event event);  // event thread: calls the delegate if set
  // Drops every step not yet run; no later step but the leave's own is
  // queued. Returns how many went.
  std::size_t dropBacklog();
  // Logs what was refused, once in the room's life for each kind.
  void refuseOnce(Refusal kind);

  // Event thread (and connect, before the link's events start).
  std::shared_ptr<RemoteParticipant> addRemote(ParticipantInfo const& who, bool announce);
  void addRemoteTrack(std::shared_ptr<RemoteParticipant> const& who, TrackPublication::Info const& info, bool announce);
  std::shared_ptr<RemoteParticipant> remote(std::string const& identity) const;
  // A remote participant or the local one.
  std::shared_ptr<Participant> anyone(std::string const& identity) const;
  std::shared_ptr<TrackPublication> publicationOf(Participant const& who, std::string const& sid) const;
  // What the host tells, held within `limits`: none for a participant that
  // cannot be held at all.
  std::optional<ParticipantInfo> bounded(ParticipantInfo who);
  bool boundedTrack(TrackPublication::Info& track);

  std::unique_ptr<Link> link;
  mutable std::mutex stateLock;  // guards the three below
  std::shared_ptr<LocalParticipant> self;
  std::vector<std::shared_ptr<RemoteParticipant>> others;  // in the order they came
  std::unordered_map<std::string, std::shared_ptr<RemoteParticipant>> byIdentity;

  std::mutex queueLock;
  std::condition_variable queueChanged;
  std::deque<Step> queue;
  std::size_t queuedBytes = 0;
  std::uint64_t posted = 0;  // steps queued in the room's life
  std::uint64_t ran = 0;     // steps the event thread took
  // The speakers list of the last queued step while it waits, and that step's
  // number: a newer list takes its place when nothing was queued since.
  std::shared_ptr<std::vector<std::string>> waitingSpeakers;
  std::uint64_t waitingSpeakersStep = 0;
  bool busy = false;
  bool stopping = false;
  bool leaving = false;
  std::uint64_t dropped = 0;  // steps dropped because the queue was full
  RoomDelegate* delegate = nullptr;  // guarded by queueLock
  std::thread thread;        // until stop()
  std::thread::id runner;    // the event thread's, set by make

  std::mutex refusedLock;
  std::set<int> refused;  // the kinds of refusal logged so far
};

}  // namespace talvoro::liveroom::detail
