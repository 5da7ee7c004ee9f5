// The loopback hub: one space per address, its members (rooms and made-up
// participants) and what each room published and captured.
#include "platform/liveroom/loopback.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>

#include "platform/liveroom/room_core.h"

namespace talvoro::liveroom {
namespace {

// A withdrawn made-up microphone stays in its member's list with `live` off, and `info()` and
// `mic()` pass over it. A room's own unpublish erases the entry instead.
struct HostTrack {
  TrackPublication::Info info;
  bool live = true;
};

struct Member {
  std::string identity;
  std::string name;
  std::string metadata;
  detail::LinkEvents* events = nullptr;  // null for a made-up participant
  std::vector<HostTrack> tracks;

  // Lists live tracks only, so a room that joins later is not told of a microphone already
  // withdrawn.
  detail::ParticipantInfo info() const {
    detail::ParticipantInfo who{identity, name, metadata, {}};
    for (auto const& track : tracks)
      if (track.live) who.tracks.push_back(track.info);
    return who;
  }
  // The first live microphone: after a withdrawal and a new `publishMic` the list holds the dead
  // entry and then the new one, and this gives the new one. The pointer lasts until `tracks` or
  // the member list changes.
  HostTrack* mic() {
    for (auto& track : tracks)
      if (track.live && track.info.source == TrackSource::microphone) return &track;
    return nullptr;
  }
};

struct Space {
  Loopback::Policy policy = Loopback::Policy::accept;
  std::vector<Member> members;
  std::map<std::string, std::vector<Loopback::Published>> published;
  std::map<std::string, std::vector<AudioFrame>> captured;

  // The pointer goes into `members`, so adding or erasing a member invalidates it.
  Member* find(std::string const& identity) {
    auto it = std::find_if(members.begin(), members.end(), [&](Member const& m) { return m.identity == identity; });
    return it == members.end() ? nullptr : &*it;
  }
  // Calls `f` for each connected room except the named one; made-up participants have no sink and
  // are skipped. `f` must not add or remove members, as this walks the vector itself.
  template <typename F>
  void eachRoomBut(std::string const& identity, F f) {
    for (auto& m : members)
      if (m.events && m.identity != identity) f(*m.events);
  }
};

// Guards `spaces` and `nextSid`, and is held while sinks are called. It is not recursive, so a
// sink must not call back into the hub on the same thread.
std::mutex hubLock;
std::condition_variable policyChanged;
std::map<std::string, Space> spaces;
std::atomic<int> startCount{0};
std::atomic<int> shutdownCount{0};
// Indexed by the numeric value of `Op`, which must therefore stay below 4.
std::atomic<bool> failing[4]{};
std::uint64_t nextSid = 1;

// The refusal a test asked for with failNext, once.
std::optional<Error> maybeFail(Loopback::Op op) {
  // The exchange reads and clears the flag in one step, so one `failNext` refuses a single call
  // even when two threads race for it. Two `failNext` of the same kind before a call also refuse
  // just one.
  if (failing[static_cast<int>(op)].exchange(false)) return detail::refusal("the room host refused the call");
  return std::nullopt;
}

Loopback::Published* publishedTrack(Space& space, std::string const& identity, std::string const& sid) {
  for (auto& p : space.published[identity])
    if (p.info.sid == sid) return &p;
  return nullptr;
}

// One room's connection to its space.
class LoopbackLink final : public detail::Link {
 public:
  ~LoopbackLink() override { disconnect(); }

  detail::Joined connect(std::string const& url, std::string const& token, RoomOptions const&,
                         detail::LinkEvents& sink) override {
    std::unique_lock lock(hubLock);
    // The space is looked up anew at each wake because `reset` may clear the map during the wait;
    // a reference taken before it would dangle.
    policyChanged.wait(lock, [&] { return spaces[url].policy != Loopback::Policy::hold; });
    auto& space = spaces[url];
    if (space.policy == Loopback::Policy::refuse || token.empty()) return {};
    // The same identity again takes the place of the earlier connection.
    if (auto* older = space.find(token); older && older->events) {
      // The older room hears why it ended before `leaveLocked` erases its member, which also
      // invalidates `older`.
      older->events->disconnected(reason::duplicateIdentity);
      leaveLocked(space, token);
    } else if (older) {
      // A made-up participant with this identity has no sink to tell; it just leaves, and the
      // other rooms hear that before they hear the new one join.
      leaveLocked(space, token);
    }
    // The token serves as both identity and name. The others are listed before the new member is
    // added, so a room does not find itself among them.
    detail::Joined joined{true, {token, token, {}, {}}, {}};
    for (auto const& m : space.members) joined.others.push_back(m.info());
    space.eachRoomBut(token, [&](detail::LinkEvents& e) { e.participantJoined(joined.self); });
    space.members.push_back(Member{token, token, {}, &sink, {}});
    // Set only once joined: an empty address is how `me()` knows the link is not connected.
    address = url;
    identity = token;
    return joined;
  }

  Result<Unit> publish(TrackPublication::Info const& track, TrackPublishOptions const& options) override {
    // Checked before the connection is, so a requested refusal is used up even by a link that is
    // not connected.
    if (auto refused = maybeFail(Loopback::Op::publish)) return *refused;
    std::lock_guard lock(hubLock);
    auto* self = me();
    if (!self) return detail::refusal("not connected");
    self->tracks.push_back(HostTrack{track, true});
    auto& space = spaces[address];
    // Kept by identity apart from the member, so the record of what was published outlasts its
    // leaving, until `reset`.
    space.published[identity].push_back(Loopback::Published{track, options, {}, true});
    space.eachRoomBut(identity, [&](detail::LinkEvents& e) { e.trackPublished(identity, track); });
    return Unit{};
  }

  Result<Unit> unpublish(std::string const& sid) override {
    if (auto refused = maybeFail(Loopback::Op::unpublish)) return *refused;
    std::lock_guard lock(hubLock);
    auto* self = me();
    if (!self) return detail::refusal("not connected");
    std::erase_if(self->tracks, [&](HostTrack const& t) { return t.info.sid == sid; });
    auto& space = spaces[address];
    // The record stays, marked as no longer live, while the member's own entry is gone.
    if (auto* p = publishedTrack(space, identity, sid)) p->live = false;
    space.eachRoomBut(identity, [&](detail::LinkEvents& e) { e.trackUnpublished(identity, sid); });
    return Unit{};
  }

  Result<Unit> setMuted(std::string const& sid, bool muted) override {
    if (auto refused = maybeFail(Loopback::Op::mute)) return *refused;
    std::lock_guard lock(hubLock);
    auto* self = me();
    if (!self) return detail::refusal("not connected");
    for (auto& t : self->tracks)
      if (t.info.sid == sid) t.info.muted = muted;
    auto& space = spaces[address];
    // Each call is noted, changed or not: mute, mute, unmute leaves true, true, false.
    if (auto* p = publishedTrack(space, identity, sid)) p->mutes.push_back(muted);
    space.eachRoomBut(identity, [&](detail::LinkEvents& e) { e.trackMuted(identity, sid, muted); });
    return Unit{};
  }

  Result<bool> sendAudio(std::string const& sid, AudioFrame const& frame, std::chrono::milliseconds) override {
    if (auto refused = maybeFail(Loopback::Op::captureFrame)) return *refused;
    std::lock_guard lock(hubLock);
    auto* self = me();
    // Unlike the calls above, a frame sent while not connected is no refusal; it is neither kept
    // nor passed on.
    if (!self) return true;
    auto& space = spaces[address];
    // Kept before the mute check, so `captured` also holds frames sent while muted, which the
    // other rooms do not hear.
    space.captured[identity].push_back(frame);
    for (auto const& t : self->tracks)
      if (t.info.sid == sid && !t.info.muted)
        space.eachRoomBut(identity, [&](detail::LinkEvents& e) { e.audio(identity, sid, frame); });
    return true;
  }

  void disconnect() override {
    std::lock_guard lock(hubLock);
    if (me()) leaveLocked(spaces[address], identity);
    // Makes a second disconnect, such as the destructor's, do nothing.
    address.clear();
  }

  // The member leaves and the others hear it.
  static void leaveLocked(Space& space, std::string const& who) {
    // Needs `hubLock` held. `who` is still used after the erase, so it must not refer to the
    // identity inside the erased member.
    std::erase_if(space.members, [&](Member const& m) { return m.identity == who; });
    space.eachRoomBut(who, [&](detail::LinkEvents& e) { e.participantLeft(who); });
  }

 private:
  // This link's member, while it is connected.
  Member* me() {
    // Needs `hubLock` held. After a `reset` the address is still set but its space is new and
    // empty, so this gives null and publishing is refused as not connected.
    if (address.empty()) return nullptr;
    auto* m = spaces[address].find(identity);
    return m && m->events ? m : nullptr;
  }

  std::string address;
  std::string identity;
};

// The member with that identity; none when the space has no such member.
Member* madeUp(std::string const& address, std::string const& identity) { return spaces[address].find(identity); }

// A made-up participant's microphone; none without the participant or its
// microphone.
HostTrack* micOf(std::string const& address, std::string const& identity) {
  // The lookup does not ask whether the member is made up, so a connected room's identity finds
  // that room's microphone too.
  auto* m = madeUp(address, identity);
  return m ? m->mic() : nullptr;
}

}  // namespace

namespace detail {
std::unique_ptr<Link> makeLoopbackLink() { return std::make_unique<LoopbackLink>(); }
void countStart() { startCount.fetch_add(1); }
void countShutdown() { shutdownCount.fetch_add(1); }
}  // namespace detail

void Loopback::setPolicy(std::string const& address, Policy policy) {
  {
    std::lock_guard lock(hubLock);
    spaces[address].policy = policy;
  }
  // One condition serves the waiting connects of all addresses, so all are woken and each checks
  // its own space.
  policyChanged.notify_all();
}

void Loopback::addParticipant(std::string const& address, std::string const& identity, std::string const& name,
                              std::string const& metadata) {
  std::lock_guard lock(hubLock);
  auto& space = spaces[address];
  // An identity already there, room or made up, keeps its name and metadata, and nobody is told.
  if (space.find(identity)) return;
  Member m{identity, name, metadata, nullptr, {}};
  space.eachRoomBut(identity, [&](detail::LinkEvents& e) { e.participantJoined(m.info()); });
  space.members.push_back(std::move(m));
}

std::string Loopback::publishMic(std::string const& address, std::string const& identity, bool muted) {
  std::lock_guard lock(hubLock);
  auto* m = madeUp(address, identity);
  if (!m) return {};
  // The number runs on across addresses and is not restarted by `reset`: after `TR_remote_1` and a
  // reset, the next is `TR_remote_2`.
  TrackPublication::Info info{"TR_remote_" + std::to_string(nextSid++), "microphone", TrackKind::audio,
                              TrackSource::microphone, muted};
  m->tracks.push_back(HostTrack{info, true});
  spaces[address].eachRoomBut(identity, [&](detail::LinkEvents& e) { e.trackPublished(identity, info); });
  return info.sid;
}

void Loopback::mute(std::string const& address, std::string const& identity, bool muted) {
  std::lock_guard lock(hubLock);
  auto* mic = micOf(address, identity);
  if (!mic) return;
  mic->info.muted = muted;
  spaces[address].eachRoomBut(identity, [&](detail::LinkEvents& e) { e.trackMuted(identity, mic->info.sid, muted); });
}

void Loopback::setMetadata(std::string const& address, std::string const& identity, std::string const& metadata) {
  std::lock_guard lock(hubLock);
  auto* m = madeUp(address, identity);
  if (!m) return;
  m->metadata = metadata;
  // Goes to every room, including the one whose metadata changed if the identity is a room's;
  // `eachRoomBut` would leave that one out.
  for (auto& member : spaces[address].members)
    if (member.events) member.events->metadataChanged(identity, metadata);
}

void Loopback::unpublish(std::string const& address, std::string const& identity) {
  std::lock_guard lock(hubLock);
  auto* mic = micOf(address, identity);
  if (!mic) return;
  // Switched off rather than erased, so `mic` still points at the sid announced next. Later mutes
  // and audio find no microphone until another is published.
  mic->live = false;
  spaces[address].eachRoomBut(identity, [&](detail::LinkEvents& e) { e.trackUnpublished(identity, mic->info.sid); });
}

void Loopback::remove(std::string const& address, std::string const& identity) {
  std::lock_guard lock(hubLock);
  auto& space = spaces[address];
  auto* m = space.find(identity);
  if (!m) return;
  // Told first, since `leaveLocked` erases the member and announces the leaving to the other rooms
  // only.
  if (m->events) m->events->disconnected(reason::participantRemoved);
  LoopbackLink::leaveLocked(space, identity);
}

void Loopback::pushAudio(std::string const& address, std::string const& identity, AudioFrame const& frame) {
  std::lock_guard lock(hubLock);
  auto* mic = micOf(address, identity);
  if (!mic || mic->info.muted) return;
  spaces[address].eachRoomBut(identity, [&](detail::LinkEvents& e) { e.audio(identity, mic->info.sid, frame); });
}

void Loopback::endTrack(std::string const& address, std::string const& identity) {
  std::lock_guard lock(hubLock);
  auto* mic = micOf(address, identity);
  if (!mic) return;
  // Only the event goes out: the track stays live, so a room joining later is still told of it.
  spaces[address].eachRoomBut(identity, [&](detail::LinkEvents& e) { e.trackEnded(identity, mic->info.sid); });
}

void Loopback::setActiveSpeakers(std::string const& address, std::vector<std::string> const& identities) {
  std::lock_guard lock(hubLock);
  for (auto& m : spaces[address].members)
    if (m.events) m.events->activeSpeakers(identities);
}

void Loopback::serverDisconnect(std::string const& address, int why, std::string const& identity) {
  std::lock_guard lock(hubLock);
  auto& space = spaces[address];
  // Names are copied and the leaving is done after the loop, because it erases from the list being
  // walked. With rooms A and B both ended, each hears the disconnect first; then A leaves, which B
  // still hears, and then B. Made-up participants stay.
  std::vector<std::string> ended;
  for (auto& m : space.members)
    if (m.events && (identity.empty() || m.identity == identity)) {
      m.events->disconnected(why);
      ended.push_back(m.identity);
    }
  for (auto const& who : ended) LoopbackLink::leaveLocked(space, who);
}

void Loopback::reconnecting(std::string const& address) {
  std::lock_guard lock(hubLock);
  for (auto& m : spaces[address].members)
    if (m.events) m.events->reconnecting();
}

void Loopback::reconnected(std::string const& address) {
  std::lock_guard lock(hubLock);
  for (auto& m : spaces[address].members)
    if (m.events) m.events->reconnected();
}

void Loopback::log(int level, std::string const& message) { detail::logMessage(level, "loopback", message); }

// The flag belongs to no address: the next call of that kind from any link takes it.
void Loopback::failNext(Op op) { failing[static_cast<int>(op)].store(true); }

std::vector<Loopback::Published> Loopback::published(std::string const& address, std::string const& identity) {
  std::lock_guard lock(hubLock);
  // Copied while the lock is held, so the caller's list does not change with later calls. An
  // unknown address or identity gives an empty list.
  return spaces[address].published[identity];
}

std::vector<AudioFrame> Loopback::captured(std::string const& address, std::string const& identity) {
  std::lock_guard lock(hubLock);
  return spaces[address].captured[identity];
}

int Loopback::starts() { return startCount.load(); }
int Loopback::shutdowns() { return shutdownCount.load(); }
int Loopback::liveRooms() { return detail::RoomCore::live(); }
void Loopback::drain() { detail::RoomCore::drainAll(); }

void Loopback::reset() {
  {
    std::lock_guard lock(hubLock);
    // Members vanish without any event to their rooms. The start and shutdown counts are kept.
    spaces.clear();
    for (auto& f : failing) f.store(false);
  }
  // A connect held by its policy wakes to a fresh space, whose policy is accept, and goes on to
  // join.
  policyChanged.notify_all();
}

}  // namespace talvoro::liveroom
