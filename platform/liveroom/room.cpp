// Rooms, participants, tracks and streams over whichever link the address
// names.
#include <algorithm>
#include <atomic>
#include <set>
#include <utility>
#include <stdexcept>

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

// ---- streams ----

struct AudioStream::Shared final : detail::PlayoutWaiter {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<AudioFrame> frames;
  std::size_t capacity = 10;
  int channels = 2;
  int sampleRate = 48000;
  bool closed = false;
  bool ended = false;
  std::uint64_t dropped = 0;
  std::weak_ptr<detail::RemoteTrackFeed> feed;
  // The track's play-out while this stream reads it alone; kicks counts the
  // frames heard sooner than the reader waited for.
  std::shared_ptr<detail::Playout> playout;
  std::uint64_t kicks = 0;

  void kick() override {
    {
      std::lock_guard guard(lock);
      ++kicks;
    }
    changed.notify_all();
  }

  void push(AudioFrame frame) {
    AudioFrame shaped;
    if (frame.sampleRate != sampleRate || frame.samplesPerChannel <= 0) return;
    if (frame.numChannels == channels) {
      shaped = std::move(frame);
    } else if (frame.numChannels == 1 && channels == 2) {
      shaped = AudioFrame({}, sampleRate, 2, frame.samplesPerChannel);
      shaped.data.reserve(frame.data.size() * 2);
      for (auto sample : frame.data) shaped.data.insert(shaped.data.end(), {sample, sample});
    } else {
      return;
    }
    {
      std::lock_guard guard(lock);
      if (closed || ended) return;
      while (frames.size() >= capacity) {
        frames.pop_front();
        ++dropped;
      }
      frames.push_back(std::move(shaped));
    }
    changed.notify_all();
  }

  void end() {
    {
      std::lock_guard guard(lock);
      ended = true;
    }
    changed.notify_all();
  }
};

std::shared_ptr<AudioStream> AudioStream::fromTrack(std::shared_ptr<Track> const& track, AudioStreamOptions options) {
  auto remote = std::dynamic_pointer_cast<RemoteAudioTrack>(track);
  if (!remote || options.capacity <= 0) return nullptr;
  auto shared = std::make_shared<Shared>();
  shared->capacity = static_cast<std::size_t>(options.capacity);
  shared->channels = options.numChannels;
  shared->sampleRate = options.sampleRate;
  shared->feed = remote->feed;
  remote->feed->attach(shared);
  return std::make_shared<AudioStream>(std::move(shared));
}

AudioStream::~AudioStream() { close(); }

bool AudioStream::read(AudioFrameEvent& out) {
  std::unique_lock guard(shared->lock);
  auto const ready = [&] { return shared->closed || shared->ended || !shared->frames.empty(); };
  while (!ready()) {
    auto const playout = shared->playout;
    if (!playout) {
      shared->changed.wait(guard, ready);
      break;
    }
    // Reading the track alone: this thread plays it out when a frame is
    // due, so that the frame wakes it alone.
    std::uint64_t const kicks = shared->kicks;
    guard.unlock();
    auto const due = playout->park(shared);
    guard.lock();
    auto const woken = [&] { return ready() || shared->kicks != kicks || shared->playout != playout; };
    if (due) playout->waitUntil(guard, shared->changed, *due, woken);
    else shared->changed.wait(guard, woken);
    if (shared->playout != playout) {
      // Closed, or another stream came while this one looked (its own look
      // may have come after the hand-back): the link plays the track out.
      guard.unlock();
      playout->release();
      guard.lock();
      continue;
    }
    if (woken()) continue;
    auto const feed = shared->feed.lock();
    guard.unlock();
    auto played = playout->play();
    if (feed)
      for (auto& frame : played) feed->deliver(std::move(frame));
    guard.lock();
  }
  if (shared->closed || shared->frames.empty()) return false;
  out.frame = std::move(shared->frames.front());
  shared->frames.pop_front();
  return true;
}

void AudioStream::close() {
  std::shared_ptr<detail::Playout> playout;
  {
    std::lock_guard guard(shared->lock);
    shared->closed = true;
    shared->frames.clear();
    playout = std::exchange(shared->playout, nullptr);
  }
  shared->changed.notify_all();
  if (playout) playout->release();
}

std::uint64_t AudioStream::dropped() const {
  std::lock_guard guard(shared->lock);
  return shared->dropped;
}

namespace detail {

void RemoteTrackFeed::setPlayout(std::shared_ptr<Playout> value) {
  std::lock_guard guard(lock);
  playout = std::move(value);
}

void RemoteTrackFeed::attach(std::shared_ptr<AudioStream::Shared> const& stream) {
  // Read by more than one open stream, the track is played out by the link,
  // which hands each stream its frames.
  std::vector<std::shared_ptr<AudioStream::Shared>> revoked;
  std::shared_ptr<Playout> released;
  {
    std::lock_guard guard(lock);
    if (ended) return stream->end();
    std::erase_if(streams, [](auto const& weak) { return weak.expired(); });
    bool alone = true;
    for (auto const& weak : streams)
      if (auto other = weak.lock()) {
        std::lock_guard inner(other->lock);
        if (other->closed) continue;
        alone = false;
        if (other->playout) {
          other->playout.reset();
          revoked.push_back(std::move(other));
        }
      }
    streams.push_back(stream);
    if (alone && playout) {
      std::lock_guard inner(stream->lock);
      stream->playout = playout;
    }
    if (!revoked.empty()) released = playout;
  }
  for (auto const& other : revoked) other->changed.notify_all();
  if (released) released->release();
}

void RemoteTrackFeed::deliver(AudioFrame frame) {
  std::vector<std::shared_ptr<AudioStream::Shared>> readers;
  {
    std::lock_guard guard(lock);
    std::erase_if(streams, [](auto const& weak) { return weak.expired(); });
    readers.reserve(streams.size());
    for (auto const& weak : streams)
      if (auto stream = weak.lock()) readers.push_back(std::move(stream));
  }
  // Each reader but the last gets a copy; the last the frame itself.
  for (std::size_t i = 0; i < readers.size(); ++i)
    readers[i]->push(i + 1 == readers.size() ? std::move(frame) : frame);
}

void RemoteTrackFeed::end() {
  std::vector<std::weak_ptr<AudioStream::Shared>> readers;
  {
    std::lock_guard guard(lock);
    ended = true;
    readers.swap(streams);
  }
  for (auto const& weak : readers)
    if (auto stream = weak.lock()) stream->end();
}

}  // namespace detail

// ---- tracks, publications, participants ----

std::string Track::sid() const {
  std::lock_guard guard(lock);
  return trackSid;
}
std::string Track::name() const {
  std::lock_guard guard(lock);
  return trackName;
}
bool Track::muted() const {
  std::lock_guard guard(lock);
  return isMuted;
}

RemoteAudioTrack::RemoteAudioTrack() : feed(std::make_shared<detail::RemoteTrackFeed>()) {}

bool TrackPublication::muted() const {
  std::lock_guard guard(lock);
  return isMuted;
}
std::shared_ptr<Track> TrackPublication::track() const {
  std::lock_guard guard(lock);
  return heldTrack;
}

std::string Participant::name() const {
  std::lock_guard guard(lock);
  return displayName;
}
std::string Participant::metadata() const {
  std::lock_guard guard(lock);
  return meta;
}
std::vector<std::shared_ptr<TrackPublication>> Participant::trackPublications() const {
  std::lock_guard guard(lock);
  return publications;
}

AudioSource::AudioSource(int sampleRate, int numChannels, int /*queueSizeMs*/) : rate(sampleRate), channels(numChannels) {}

Result<Unit> AudioSource::captureFrame(AudioFrame const& frame, int timeoutMs) {
  if (frame.sampleRate != rate || frame.numChannels != channels || frame.samplesPerChannel <= 0 ||
      frame.data.size() != static_cast<std::size_t>(frame.samplesPerChannel) * static_cast<std::size_t>(channels))
    return detail::refusal("the frame does not match the audio source");
  std::shared_ptr<detail::RoomCore> room;
  std::string track;
  {
    std::lock_guard guard(lock);
    room = core.lock();
    track = sid;
  }
  if (!room) return Unit{};  // not published: the frame goes nowhere
  auto sent = room->send(track, frame, std::chrono::milliseconds(std::max(timeoutMs, 0)));
  if (!sent) return std::move(sent).error();
  if (!sent.value()) dropped.fetch_add(1);
  return Unit{};
}

std::uint64_t AudioSource::droppedFrames() const { return dropped.load(); }

std::shared_ptr<LocalAudioTrack> LocalAudioTrack::createLocalAudioTrack(std::string name,
                                                                        std::shared_ptr<AudioSource> source) {
  auto track = std::make_shared<LocalAudioTrack>();
  track->trackName = std::move(name);
  track->audioSource = std::move(source);
  return track;
}

Result<Unit> LocalAudioTrack::mute() { return setMuted(true); }
Result<Unit> LocalAudioTrack::unmute() { return setMuted(false); }

Result<Unit> LocalAudioTrack::setMuted(bool value) {
  std::shared_ptr<detail::RoomCore> room;
  if (audioSource) {
    std::lock_guard guard(audioSource->lock);
    room = audioSource->core.lock();
  }
  if (room) return room->setMuted(*this, value);
  std::lock_guard guard(lock);
  isMuted = value;
  return Unit{};
}

Result<std::shared_ptr<TrackPublication>> LocalParticipant::publishTrack(std::shared_ptr<LocalAudioTrack> const& track,
                                                                         TrackPublishOptions const& options) {
  auto room = core.lock();
  if (!room) return detail::refusal("the room is gone");
  if (!track) return detail::refusal("no track to publish");
  return room->publish(track, options);
}

Result<Unit> LocalParticipant::unpublishTrack(std::string const& sid) {
  auto room = core.lock();
  if (!room) return detail::refusal("the room is gone");
  return room->unpublish(sid);
}

// ---- the room ----

Room::Room() : core(std::make_shared<detail::RoomCore>()) {}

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
namespace {

// The kinds of refusal, each logged once in a room's life.
enum Refusal : int { longIdentity, longName, longMetadata, manyParticipants, manyTracks, queueFull };

// What one queued step holds besides itself, roughly.
constexpr std::size_t kStepBytes = 128;

bool named(std::string const& identity) { return identity.size() <= limits::kIdentityBytes; }

// What the log says of a refusal.
std::string refusalText(Refusal kind) {
  switch (kind) {
    case longIdentity:
      return "the room host named something by more than " + std::to_string(limits::kIdentityBytes) +
             " bytes; it is left out";
    case longName:
      return "the room host sent names longer than " + std::to_string(limits::kNameBytes) + " bytes; they are cut";
    case longMetadata:
      return "the room host sent metadata longer than " + std::to_string(limits::kMetadataBytes) +
             " bytes; it is left out";
    case manyTracks:
      return "a participant publishes more than " + std::to_string(limits::kTracks) +
             " tracks; the later ones are left out";
    case manyParticipants:
      return "the room holds " + std::to_string(limits::kParticipants) + " participants; later arrivals are left out";
    case queueFull:
      return "the room host tells more than the room can follow; changes are dropped";
  }
  return {};
}

std::size_t bytesOf(ParticipantInfo const& who) {
  std::size_t bytes = kStepBytes + who.identity.size() + who.name.size() + who.metadata.size();
  for (auto const& track : who.tracks) bytes += kStepBytes + track.sid.size() + track.name.size();
  return bytes;
}

std::size_t bytesOf(std::vector<std::string> const& identities) {
  std::size_t bytes = kStepBytes;
  for (auto const& identity : identities) bytes += sizeof(std::string) + identity.size();
  return bytes;
}

}  // namespace

RoomCore::RoomCore() {
  thread = std::thread([this] { run(); });
  std::lock_guard guard(roomsLock);
  rooms.insert(this);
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

void RoomCore::setDelegate(RoomDelegate* value) {
  std::lock_guard guard(queueLock);
  delegate = value;
}

void RoomCore::stop() {
  {
    std::lock_guard guard(roomsLock);
    rooms.erase(this);
  }
  {
    std::lock_guard guard(queueLock);
    if (stopping) return;
    stopping = true;
    queue.clear();
    queuedBytes = 0;
    waitingSpeakers.reset();
    delegate = nullptr;
  }
  queueChanged.notify_all();
  if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
  else if (thread.joinable()) thread.detach();
}

bool RoomCore::enqueue(Step step, bool essential) {
  if (stopping || leaving) return false;
  if (!essential && (queue.size() >= limits::kQueuedEvents || queuedBytes + step.bytes > limits::kQueuedBytes)) {
    ++dropped;
    return false;
  }
  queuedBytes += step.bytes;
  queue.push_back(std::move(step));
  ++posted;
  return true;
}

void RoomCore::post(std::function<void()> step, std::size_t bytes, bool essential) {
  bool queued = false;
  bool full = false;
  {
    std::lock_guard guard(queueLock);
    queued = enqueue(Step{std::move(step), bytes}, essential);
    full = !queued && !stopping && !leaving;
  }
  if (queued) queueChanged.notify_all();
  if (full) refuseOnce(queueFull);
}

void RoomCore::run() {
  for (;;) {
    std::function<void()> step;
    {
      std::unique_lock guard(queueLock);
      busy = false;
      queueChanged.notify_all();
      queueChanged.wait(guard, [&] { return stopping || !queue.empty(); });
      if (stopping) return;
      step = std::move(queue.front().run);
      queuedBytes -= queue.front().bytes;
      queue.pop_front();
      ++ran;
      busy = true;
    }
    try {
      step();
    } catch (std::exception const& e) {
      logMessage(4, "room", std::string("an event failed: ") + e.what());
    } catch (...) {
      logMessage(4, "room", "an event failed");
    }
  }
}

void RoomCore::drain() {
  std::unique_lock guard(queueLock);
  if (thread.get_id() == std::this_thread::get_id()) return;
  queueChanged.wait(guard, [&] { return stopping || (queue.empty() && !busy); });
}

std::size_t RoomCore::dropBacklog() {
  std::lock_guard guard(queueLock);
  leaving = true;
  std::size_t const count = queue.size();
  queue.clear();
  queuedBytes = 0;
  waitingSpeakers.reset();
  return count;
}

void RoomCore::refuseOnce(int kind) {
  {
    std::lock_guard guard(refusedLock);
    if (!refused.insert(kind).second) return;
  }
  logMessage(3, "room", refusalText(static_cast<Refusal>(kind)));
}

void RoomCore::tell(Event event) {
  // Only the event thread calls the delegate, and stop() clears it under the
  // same lock before it joins this thread, so the delegate is alive here.
  RoomDelegate* target;
  {
    std::lock_guard guard(queueLock);
    target = delegate;
  }
  if (target) event(*target);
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

std::shared_ptr<RemoteParticipant> RoomCore::remote(std::string const& identity) const {
  std::lock_guard guard(stateLock);
  auto const found = byIdentity.find(identity);
  return found == byIdentity.end() ? nullptr : found->second;
}

std::shared_ptr<Participant> RoomCore::anyone(std::string const& identity) const {
  if (auto who = remote(identity)) return who;
  std::lock_guard guard(stateLock);
  if (self && self->identity() == identity) return self;
  return nullptr;
}

std::shared_ptr<TrackPublication> RoomCore::publicationOf(Participant const& who, std::string const& sid) const {
  std::lock_guard guard(who.lock);
  for (auto const& publication : who.publications)
    if (publication->info.sid == sid) return publication;
  return nullptr;
}

std::optional<ParticipantInfo> RoomCore::bounded(ParticipantInfo who) {
  if (!named(who.identity)) {
    refuseOnce(longIdentity);
    return std::nullopt;
  }
  if (who.name.size() > limits::kNameBytes) {
    who.name = std::string(utf8Prefix(who.name, limits::kNameBytes));
    refuseOnce(longName);
  }
  if (who.metadata.size() > limits::kMetadataBytes) {
    who.metadata.clear();
    refuseOnce(longMetadata);
  }
  std::vector<TrackPublication::Info> tracks;
  for (auto& track : who.tracks)
    if (boundedTrack(track)) tracks.push_back(std::move(track));
  if (tracks.size() > limits::kTracks) {
    tracks.resize(limits::kTracks);
    refuseOnce(manyTracks);
  }
  who.tracks = std::move(tracks);
  return who;
}

bool RoomCore::boundedTrack(TrackPublication::Info& track) {
  if (!named(track.sid)) {
    refuseOnce(longIdentity);
    return false;
  }
  if (track.name.size() > limits::kNameBytes) {
    track.name = std::string(utf8Prefix(track.name, limits::kNameBytes));
    refuseOnce(longName);
  }
  return true;
}

std::shared_ptr<RemoteParticipant> RoomCore::addRemote(ParticipantInfo const& info, bool announce) {
  auto who = remote(info.identity);
  bool const fresh = !who;
  if (fresh) {
    std::unique_lock guard(stateLock);
    if (others.size() >= limits::kParticipants) {
      guard.unlock();
      refuseOnce(manyParticipants);
      return nullptr;
    }
    who = std::make_shared<RemoteParticipant>(info.identity);
    others.push_back(who);
    byIdentity.emplace(info.identity, who);
  }
  {
    std::lock_guard guard(who->lock);
    who->displayName = info.name;
    who->meta = info.metadata;
  }
  if (announce && fresh) tell([&](RoomDelegate& d) { d.onParticipantConnected(ParticipantConnectedEvent{who}); });
  for (auto const& track : info.tracks) addRemoteTrack(who, track, announce);
  return who;
}

void RoomCore::addRemoteTrack(std::shared_ptr<RemoteParticipant> const& who, TrackPublication::Info const& info,
                              bool announce) {
  if (publicationOf(*who, info.sid)) return;
  auto track = std::make_shared<RemoteAudioTrack>();
  {
    std::lock_guard guard(track->lock);
    track->trackSid = info.sid;
    track->trackName = info.name;
    track->isMuted = info.muted;
  }
  if (link) track->feed->setPlayout(link->playout(who->identity(), info.sid));
  auto publication = std::make_shared<TrackPublication>(info, track);
  {
    std::unique_lock guard(who->lock);
    if (who->publications.size() >= limits::kTracks) {
      guard.unlock();
      refuseOnce(manyTracks);
      return;
    }
    who->publications.push_back(publication);
  }
  auto subscribed = [this, who, track, publication] {
    tell([&](RoomDelegate& d) { d.onTrackSubscribed(TrackSubscribedEvent{who, track, publication}); });
  };
  if (announce) {
    tell([&](RoomDelegate& d) { d.onTrackPublished(TrackPublishedEvent{who, publication}); });
    subscribed();
  } else {
    // Tracks found present at connect are subscribed once the room is up.
    post(subscribed, kStepBytes);
  }
}

// Events from the link: each becomes one step of the event thread, held
// within the limits before it is queued.

void RoomCore::participantJoined(ParticipantInfo const& info) {
  auto who = bounded(info);
  if (!who) return;
  std::size_t const bytes = bytesOf(*who);
  post([this, who = std::move(*who)] { addRemote(who, true); }, bytes);
}

void RoomCore::participantLeft(std::string const& identity) {
  if (!named(identity)) return;
  post(
      [this, identity] {
        auto who = remote(identity);
        if (!who) return;
        for (auto const& publication : who->trackPublications())
          if (auto track = std::dynamic_pointer_cast<RemoteAudioTrack>(publication->track())) {
            track->feed->end();
            tell([&](RoomDelegate& d) { d.onTrackUnsubscribed(TrackUnsubscribedEvent{who, track, publication}); });
          }
        {
          std::lock_guard guard(stateLock);
          std::erase(others, who);
          byIdentity.erase(identity);
        }
        tell([&](RoomDelegate& d) { d.onParticipantDisconnected(ParticipantDisconnectedEvent{who}); });
      },
      kStepBytes + identity.size());
}

void RoomCore::trackPublished(std::string const& identity, TrackPublication::Info const& info) {
  auto track = info;
  if (!named(identity) || !boundedTrack(track)) return;
  std::size_t const bytes = kStepBytes + identity.size() + track.sid.size() + track.name.size();
  post(
      [this, identity, track] {
        if (auto who = remote(identity)) addRemoteTrack(who, track, true);
      },
      bytes);
}

void RoomCore::trackUnpublished(std::string const& identity, std::string const& sid) {
  if (!named(identity) || !named(sid)) return;
  post(
      [this, identity, sid] {
        auto who = remote(identity);
        if (!who) return;
        auto publication = publicationOf(*who, sid);
        if (!publication) return;
        {
          std::lock_guard guard(who->lock);
          std::erase(who->publications, publication);
        }
        auto track = publication->track();
        if (auto remoteTrack = std::dynamic_pointer_cast<RemoteAudioTrack>(track)) remoteTrack->feed->end();
        tell([&](RoomDelegate& d) { d.onTrackUnsubscribed(TrackUnsubscribedEvent{who, track, publication}); });
      },
      kStepBytes + identity.size() + sid.size());
}

void RoomCore::trackMuted(std::string const& identity, std::string const& sid, bool muted) {
  if (!named(identity) || !named(sid)) return;
  post(
      [this, identity, sid, muted] {
        auto who = anyone(identity);
        if (!who) return;
        auto publication = publicationOf(*who, sid);
        if (!publication) return;
        {
          std::lock_guard guard(publication->lock);
          if (publication->isMuted == muted) return;
          publication->isMuted = muted;
        }
        if (auto track = publication->track()) {
          std::lock_guard guard(track->lock);
          track->isMuted = muted;
        }
        TrackMutedEvent event{who, publication};
        tell([&](RoomDelegate& d) { muted ? d.onTrackMuted(event) : d.onTrackUnmuted(event); });
      },
      kStepBytes + identity.size() + sid.size());
}

void RoomCore::metadataChanged(std::string const& identity, std::string const& metadata) {
  if (!named(identity)) return;
  if (metadata.size() > limits::kMetadataBytes) {
    refuseOnce(longMetadata);
    return;
  }
  post(
      [this, identity, metadata] {
        auto who = anyone(identity);
        if (!who) return;
        std::string old;
        {
          std::lock_guard guard(who->lock);
          old = std::exchange(who->meta, metadata);
        }
        tell([&](RoomDelegate& d) {
          d.onParticipantMetadataChanged(ParticipantMetadataChangedEvent{who, old, metadata});
        });
      },
      kStepBytes + identity.size() + metadata.size());
}

void RoomCore::activeSpeakers(std::vector<std::string> const& identities) {
  // Nobody speaks who is not held: everyone held and the local participant.
  auto list = std::make_shared<std::vector<std::string>>();
  for (auto const& identity : identities) {
    if (list->size() > limits::kParticipants) break;
    if (named(identity)) list->push_back(identity);
  }
  std::size_t const bytes = bytesOf(*list);
  {
    std::lock_guard guard(queueLock);
    // The last queued step is a speakers list nobody heard yet: it is out of
    // date, so the newer list takes its place instead of queueing behind it.
    if (waitingSpeakers && waitingSpeakersStep == posted && ran < posted) {
      queuedBytes = queuedBytes - queue.back().bytes + bytes;
      queue.back().bytes = bytes;
      *waitingSpeakers = std::move(*list);
      return;
    }
  }
  auto step = [this, list] {
    std::vector<std::string> now;
    {
      std::lock_guard guard(queueLock);
      now = std::move(*list);
      if (waitingSpeakers == list) waitingSpeakers.reset();
    }
    ActiveSpeakersChangedEvent event;
    for (auto const& identity : now)
      if (auto who = anyone(identity)) event.speakers.push_back(std::move(who));
    tell([&](RoomDelegate& d) { d.onActiveSpeakersChanged(event); });
  };
  bool queued = false;
  {
    std::lock_guard guard(queueLock);
    queued = enqueue(Step{std::move(step), bytes}, false);
    if (queued) {
      waitingSpeakers = std::move(list);
      waitingSpeakersStep = posted;
    }
  }
  if (queued) queueChanged.notify_all();
}

void RoomCore::audio(std::string const& identity, std::string const& sid, AudioFrame frame) {
  // Audio skips the event queue: a slow delegate must not hold voices back.
  auto who = remote(identity);
  if (!who) return;
  auto publication = publicationOf(*who, sid);
  if (!publication) return;
  if (auto track = std::dynamic_pointer_cast<RemoteAudioTrack>(publication->track())) track->feed->deliver(std::move(frame));
}

void RoomCore::trackEnded(std::string const& identity, std::string const& sid) {
  auto who = remote(identity);
  if (!who) return;
  if (auto publication = publicationOf(*who, sid))
    if (auto track = std::dynamic_pointer_cast<RemoteAudioTrack>(publication->track())) track->feed->end();
}

void RoomCore::disconnected(int why) {
  post([this, why] { tell([&](RoomDelegate& d) { d.onDisconnected(DisconnectedEvent{why}); }); }, kStepBytes, true);
}

void RoomCore::reconnecting() {
  post([this] { tell([](RoomDelegate& d) { d.onReconnecting(ReconnectingEvent{}); }); }, kStepBytes, true);
}

void RoomCore::reconnected() {
  post([this] { tell([](RoomDelegate& d) { d.onReconnected(ReconnectedEvent{}); }); }, kStepBytes, true);
}

void RoomCore::log(int level, std::string const& message) { logMessage(level, "room", message); }

// The local participant's calls, on the caller's thread.

Result<std::shared_ptr<TrackPublication>> RoomCore::publish(std::shared_ptr<LocalAudioTrack> const& track,
                                                            TrackPublishOptions const& options) {
  std::shared_ptr<LocalParticipant> me = std::static_pointer_cast<LocalParticipant>(local().lock());
  if (!me || !link) return refusal("the room is not connected");
  TrackPublication::Info info{"TR_" + std::to_string(nextTrack.fetch_add(1)), track->name(), TrackKind::audio,
                              options.source, track->muted()};
  if (auto published = link->publish(info, options); !published) return std::move(published).error();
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
