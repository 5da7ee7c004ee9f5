// A room over whichever link the address names: joining and leaving, and
// the local participant's calls. Its people and tracks are room_people.cpp,
// its event thread room_events.cpp, its streams audio_stream.cpp.
#include <algorithm>
#include <atomic>
#include <set>
#include <stdexcept>
#include <utility>

#include "base/sequence.h"
#include "base/utf8.h"
#include "platform/liveroom/loopback.h"
#include "platform/liveroom/room_core.h"

namespace talvoro::liveroom {
namespace {

std::mutex logLock;
LogCallback logCallback;

std::mutex roomsLock;
std::set<detail::RoomCore*> rooms;

std::atomic<std::uint64_t> nextTrack{1};

bool startsWith(std::string const& text, char const* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

void initialize(int /*logLevel*/) { detail::countStart(); }

void setLogCallback(LogCallback callback) {
  std::lock_guard guard(logLock);
  logCallback = std::move(callback);
}

void shutdown() {
  detail::countShutdown();
  std::lock_guard guard(logLock);
  logCallback = nullptr;
}

namespace detail {

void logMessage(int level, std::string const& origin, std::string const& message) {
  LogCallback callback;
  {
    std::lock_guard guard(logLock);
    callback = logCallback;
  }
  if (callback) callback(level, origin, message);
}

}  // namespace detail

Room::Room() : core(detail::RoomCore::make()) {}

Room::~Room() {
  core->disconnect(-1);
  core->stop();
}

void Room::setDelegate(RoomDelegate* delegate) { core->setDelegate(delegate); }

bool Room::connect(std::string const& url, std::string const& token, RoomOptions const& options) {
  return core->connect(url, token, options);
}

std::vector<std::weak_ptr<RemoteParticipant>> Room::remoteParticipants() const { return core->remotes(); }

std::weak_ptr<LocalParticipant> Room::localParticipant() const { return core->local(); }

void Room::disconnect(int reason) { core->disconnect(reason); }

LinkStats Room::linkStats() const { return core->linkStats(); }

namespace detail {

RoomCore::RoomCore() = default;

std::shared_ptr<RoomCore> RoomCore::make() {
  // Listed only once whole: drainAll on another thread takes a listed
  // room's weak handle, which make_shared sets after the constructor. The
  // event thread starts then too: it holds the room by that handle.
  auto room = std::make_shared<RoomCore>();
  room->thread = std::thread([core = room.get(), self = std::weak_ptr(room)] { core->run(self); });
  room->runner = room->thread.get_id();
  std::lock_guard guard(roomsLock);
  rooms.insert(room.get());
  return room;
}

RoomCore::~RoomCore() { stop(); }

int RoomCore::live() {
  std::lock_guard guard(roomsLock);
  return static_cast<int>(rooms.size());
}

void RoomCore::drainAll() {
  // A room may go while another is drained: take them one at a time.
  std::vector<std::weak_ptr<RoomCore>> all;
  {
    std::lock_guard guard(roomsLock);
    for (auto* room : rooms) all.push_back(room->weak_from_this());
  }
  for (auto const& weak : all)
    if (auto room = weak.lock()) room->drain();
}

void RoomCore::stop() {
  {
    std::lock_guard guard(roomsLock);
    rooms.erase(this);
  }
  std::thread ending;
  {
    std::lock_guard guard(queueLock);
    if (stopping) return;
    stopping = true;
    queue.clear();
    queuedBytes = 0;
    waitingSpeakers.reset();
    delegate = nullptr;
    ending = std::move(thread);
  }
  queueChanged.notify_all();
  if (!ending.joinable()) return;
  if (ending.get_id() != std::this_thread::get_id()) ending.join();
  // Stopped by one of its own steps (a delegate that let the room go): the
  // thread leaves run() once the step is over, touching the room no more.
  else joinOnceEnded(std::move(ending));
}

bool RoomCore::connect(std::string const& url, std::string const& token, RoomOptions const& options) {
  if (link) return false;  // one connection per room
  if (startsWith(url, "loopback://")) link = makeLoopbackLink();
  else if (startsWith(url, "ws://") || startsWith(url, "wss://")) link = makeNetworkLink();
  else return false;
  Joined joined;
  try {
    joined = link->connect(url, token, options, *this);
  } catch (std::exception const& e) {
    logMessage(4, "room", std::string("connect failed: ") + e.what());
    joined.ok = false;
  }
  if (!joined.ok) return false;
  {
    std::lock_guard guard(stateLock);
    self = std::make_shared<LocalParticipant>(joined.self.identity, weak_from_this());
    self->displayName = std::string(utf8Prefix(joined.self.name, limits::kNameBytes));
    if (joined.self.metadata.size() <= limits::kMetadataBytes) self->meta = joined.self.metadata;
  }
  for (auto& who : joined.others)
    if (auto held = bounded(std::move(who))) addRemote(*held, false);
  return true;
}

void RoomCore::disconnect(int reason) {
  if (!link) return;
  // What the host said before the leave is not told any more: a backlog of
  // thousands of events would hold the leave up for as long as they take.
  std::size_t const untold = dropBacklog();
  link->disconnect();
  if (untold > 0) logMessage(2, "room", "left with " + std::to_string(untold) + " events not told");
  std::vector<std::shared_ptr<RemoteParticipant>> gone;
  {
    std::lock_guard guard(stateLock);
    gone.swap(others);
    byIdentity.clear();
  }
  for (auto const& who : gone)
    for (auto const& publication : who->trackPublications())
      if (auto track = std::dynamic_pointer_cast<RemoteAudioTrack>(publication->track())) track->feed->end();
  if (reason < 0) return;
  {
    std::lock_guard guard(queueLock);
    if (!stopping)
      queue.push_back(Step{[this, reason] { tell([&](RoomDelegate& d) { d.onDisconnected(DisconnectedEvent{reason}); }); }});
  }
  queueChanged.notify_all();
  drain();
}

std::vector<std::weak_ptr<RemoteParticipant>> RoomCore::remotes() const {
  std::lock_guard guard(stateLock);
  return {others.begin(), others.end()};
}

std::weak_ptr<LocalParticipant> RoomCore::local() const {
  std::lock_guard guard(stateLock);
  return self;
}

// The local participant's calls, on the caller's thread.

Result<std::shared_ptr<TrackPublication>> RoomCore::publish(std::shared_ptr<LocalAudioTrack> const& track,
                                                            TrackPublishOptions const& options) {
  std::shared_ptr<LocalParticipant> me = std::static_pointer_cast<LocalParticipant>(local().lock());
  if (!me || !link) return refusal("the room is not connected");
  TrackPublication::Info info{"TR_" + std::to_string(nextTrack.fetch_add(1)), track->name(), TrackKind::audio,
                              options.source, track->muted()};
  TRY(link->publish(info, options));
  {
    std::lock_guard guard(track->lock);
    track->trackSid = info.sid;
  }
  if (auto source = track->source()) {
    std::lock_guard guard(source->lock);
    source->core = weak_from_this();
    source->sid = info.sid;
  }
  auto publication = std::make_shared<TrackPublication>(info, track);
  std::lock_guard guard(me->lock);
  me->publications.push_back(publication);
  return publication;
}

Result<Unit> RoomCore::unpublish(std::string const& sid) {
  std::shared_ptr<LocalParticipant> me = std::static_pointer_cast<LocalParticipant>(local().lock());
  if (!me || !link) return refusal("the room is not connected");
  auto publication = publicationOf(*me, sid);
  if (!publication) return refusal("no such track");
  if (auto unpublished = link->unpublish(sid); !unpublished) return unpublished;
  {
    std::lock_guard guard(me->lock);
    std::erase(me->publications, publication);
  }
  if (auto track = std::dynamic_pointer_cast<LocalAudioTrack>(publication->track()))
    if (auto source = track->source()) {
      std::lock_guard guard(source->lock);
      source->core.reset();
      source->sid.clear();
    }
  return Unit{};
}

Result<Unit> RoomCore::setMuted(LocalAudioTrack& track, bool muted) {
  std::string const sid = track.sid();
  if (!link) return refusal("the room is not connected");
  if (auto set = link->setMuted(sid, muted); !set) return set;
  {
    std::lock_guard guard(track.lock);
    track.isMuted = muted;
  }
  // The own mute is told as the host would tell it.
  std::string identity;
  {
    std::lock_guard guard(stateLock);
    if (self) identity = self->identity();
  }
  trackMuted(identity, sid, muted);
  return Unit{};
}

Result<bool> RoomCore::send(std::string const& sid, AudioFrame const& frame, std::chrono::milliseconds wait) {
  if (!link) return true;
  return link->sendAudio(sid, frame, wait);
}

LinkStats RoomCore::linkStats() const { return link ? link->stats() : LinkStats{}; }

}  // namespace detail
}  // namespace talvoro::liveroom
