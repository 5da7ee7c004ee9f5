#include "hangout/hangout_session.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <spdlog/spdlog.h>

#include "a11y/announcer.h"
#include "auth/auth_manager.h"
#include "realtime/realtime_service.h"

namespace talvoro::hangout {
namespace {

// Roster groups: the owner, the stage, raised hands, the rest.
int groupOf(Person const& p) {
  if (p.owner) return 0;
  if (p.onStage) return 1;
  if (p.handRaised) return 2;
  return 3;
}

constexpr auto kSpeakingWindow = std::chrono::nanoseconds(1'999'999'999);

}  // namespace

std::string joinNames(std::vector<std::string> const& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += (i + 1 == names.size()) ? " and " : ", ";
    text += names[i];
  }
  return text;
}

HangoutSession::HangoutSession(Executor& executor, api::ApiClient& api, auth::AuthManager& auth,
                               realtime::RealtimeService& realtime, a11y::Announcer& announcer,
                               playback::PlaybackController& playback, audio::SoundPack const& pack)
    : executor(executor),
      api(api),
      auth(auth),
      realtime(realtime),
      announcer(announcer),
      playback(playback),
      pack(pack),
      clock([] { return std::chrono::steady_clock::now(); }) {
  realtimeConnection = realtime.events.connect([this](realtime::Event const& event) { onRealtime(event); });
}

HangoutSession::~HangoutSession() {
  cancel.cancel();
  stopMic();
  stage.stop();
  realtimeConnection.disconnect();
}

HangoutSession::TimePoint HangoutSession::now() const { return clock(); }

void HangoutSession::say(std::string const& text) { announcer.announce(text, a11y::Priority::normal); }
void HangoutSession::reply(std::string const& text) { announcer.announce(text, a11y::Priority::interrupt); }

void HangoutSession::replaceVolumes(std::map<std::string, float> saved) { volumes = std::move(saved); }
void HangoutSession::replaceCentred(std::set<std::string> saved) { centred = std::move(saved); }

std::string HangoutSession::selfId() const { return auth.session().userId; }

Person const* HangoutSession::person(std::string const& identity) const {
  auto const found = peopleById.find(identity);
  return found == peopleById.end() ? nullptr : &found->second;
}

Person& HangoutSession::personFor(std::string const& identity) {
  Person& entry = peopleById[identity];
  if (entry.identity.empty()) {
    entry.identity = identity;
    entry.you = identity == selfId();
    entry.owner = !ownerId.empty() && ownerId == identity;
  }
  return entry;
}

std::vector<Person> HangoutSession::people() const {
  std::vector<Person> list;
  for (auto const& [identity, entry] : peopleById) {
    if (!entry.present) continue;
    Person copy = entry;
    copy.volume = personVolume(identity);
    copy.centred = centred.count(identity) != 0;
    if (copy.you) {
      copy.onStage = onStage();
      copy.muted = micLive ? micMuted : true;
    }
    list.push_back(std::move(copy));
  }
  std::stable_sort(list.begin(), list.end(), [](Person const& a, Person const& b) {
    int const ga = groupOf(a);
    int const gb = groupOf(b);
    if (ga != gb) return ga < gb;
    return a.name < b.name;  // byte order: upper case before lower case
  });
  return list;
}

float HangoutSession::personVolume(std::string const& identity) const {
  auto const found = volumes.find(identity);
  return found == volumes.end() ? 1.0f : found->second;
}

bool HangoutSession::onStage() const {
  Person const* self = person(selfId());
  if (self == nullptr) return false;
  return self->onStage || self->owner || self->role == "owner" || self->role == "admin";
}

bool HangoutSession::handRaised() const {
  Person const* self = person(selfId());
  return self != nullptr && self->handRaised;
}

std::string HangoutSession::whoIsSpeaking() const {
  TimePoint const at = now();
  auto const recentlyAudible = [&](TimePoint last) {
    return last != TimePoint{} && at - last <= kSpeakingWindow;
  };
  std::vector<std::string> names;
  for (Person const& p : people()) {
    bool speaking = p.speaking;
    if (!speaking && !p.you) {
      // The user's own sound is measured by the media room, which comes with
      // the connection; until then only the room's speaker list counts.
      if (auto const v = stage.voice(p.identity)) speaking = recentlyAudible(v->lastAudible.load());
    }
    if (speaking) names.push_back(p.you ? "You" : p.name);
  }
  if (names.empty()) return "Nobody is speaking";
  bool const plural = names.size() > 1 || names.front() == "You";
  return joinNames(names) + (plural ? " are speaking" : " is speaking");
}

int HangoutSession::rank(Person const& p) {
  if (p.owner || p.role == "owner") return 3;
  if (p.role == "admin") return 2;
  if (p.role == "mod") return 1;
  return 0;
}

bool HangoutSession::isOwner() const {
  Person const* self = person(selfId());
  return self != nullptr && rank(*self) == 3;
}

bool HangoutSession::isModerator() const {
  Person const* self = person(selfId());
  return self != nullptr && rank(*self) != 0;
}

bool HangoutSession::canEnd() const {
  Person const* self = person(selfId());
  return self != nullptr && rank(*self) >= 2;
}

bool HangoutSession::canModerate(Person const& target) const {
  Person const* self = person(selfId());
  if (self == nullptr || target.you) return false;
  int const mine = rank(*self);
  return mine != 0 && mine > rank(target);
}

bool HangoutSession::canChangeRoles(Person const& target) const {
  Person const* self = person(selfId());
  if (self == nullptr || target.you || target.owner) return false;
  int const mine = rank(*self);
  return mine >= 2 && mine > rank(target);
}

void HangoutSession::join(std::string const& /*id*/, std::string const& /*topic*/) {
  if (auth.state() != auth::AuthState::signedIn) {
    reply("Sign in to join a hangout");
    return;
  }
  // Joining needs the media room and the stage's engine; until they are part
  // of the program no view offers a hangout, so nothing reaches this point.
  spdlog::warn("hangout: joining isn't available in this build");
}

void HangoutSession::leave() {
  if (currentState == State::Idle) return;
  shutdown("You left the hangout.");
}

void HangoutSession::end() {
  // Without a hangout there is nothing to close: sending the close request
  // now would name no hangout at all.
  if (currentState == State::Idle) return;
}

void HangoutSession::tick() {
  // Departures, statistics, extra sources and rejoins all belong to a running
  // hangout; outside one the tick has nothing to do.
  if (currentState == State::Idle) return;
}

void HangoutSession::stopMic() {
  micLive = false;
  micMuted = true;
  trackMutedSent = false;
}

void HangoutSession::shutdown(std::string const& reason) {
  if (currentState != State::Idle) {
    spdlog::info("hangout: left {}{}", hangoutId, reason.empty() ? std::string() : " (" + reason + ")");
  }
  cancel.cancel();
  cancel = CancelToken();
  stopMic();
  stage.stop();
  currentState = State::Idle;
  rejoinPending = false;
  peopleById.clear();
  departing.clear();
  changed.emit();
  if (!reason.empty()) {
    say(reason);
    ended.emit(reason);
  }
}

void HangoutSession::onRealtime(realtime::Event const& /*event*/) {
  // Only events of the joined hangout are applied.
  if (currentState == State::Idle) return;
}

void HangoutSession::setAudioSettings(AudioSettings const& next) {
  AudioSettings const old = std::exchange(settings, next);
  if (next.spatial != old.spatial) spdlog::info("hangout: spatial audio {}", next.spatial ? "on" : "off");
  stage.setSpatial(next.spatial);
  stage.setVolume(next.volume);
  if (next.outputDevice != old.outputDevice) stage.setOutputDevice(next.outputDevice);
  // A new microphone takes effect at the next start of the capture while the
  // microphone is not live; the echo rule keeps the canceller off until then.
  if (next.spatial != old.spatial) changed.emit();
}

void HangoutSession::setMixer(std::vector<ExtraInput> list, float gain) {
  inputs = std::move(list);
  micGain = std::clamp(gain, 0.0f, 2.0f);
}

void HangoutSession::setMicMuted(bool muted) {
  if (!micLive) {
    reply(currentState == State::Idle ? "You're not in a hangout"
                                      : "You're in the audience. Raise your hand to ask to speak.");
    return;
  }
  if (micMuted == muted) return;
  micMuted = muted;
  spdlog::info("hangout: microphone {}", muted ? "muted" : "on");
  reply(muted ? "Microphone muted" : "Microphone on");
  changed.emit();
}

void HangoutSession::setExtrasOn(bool on) {
  if (extrasOn == on) return;
  if (!on) {
    extrasOn = false;
    spdlog::info("hangout: extra sources off");
    reply("Extra sources off");
    changed.emit();
    return;
  }
  std::vector<std::string> names;
  for (auto const& input : inputs) {
    if (input.enabled) names.push_back(input.name);
  }
  if (names.empty()) {
    reply(inputs.empty() ? "No extra sources yet. Add one in the mixer, Control Shift X."
                         : "Every extra source is off. Turn one on in the mixer, Control Shift X.");
    return;
  }
  extrasOn = true;
  spdlog::info("hangout: extra sources on");
  std::string text = "Extra sources on: " + joinNames(names) + ".";
  // Sources send only while the microphone is published on the stage.
  if (!micLive) text += " They send while you're on the stage.";
  reply(text);
  changed.emit();
}

void HangoutSession::setHandRaised(bool /*up*/) {
  // Only a connected hangout has a hand to raise.
  if (currentState != State::Connected) return;
}

void HangoutSession::setPersonVolume(std::string const& identity, float volume) {
  float const value = std::clamp(volume, 0.0f, 2.0f);
  if (std::abs(value - 1.0f) < 0.001f) {
    volumes.erase(identity);
  } else {
    volumes[identity] = value;
  }
  if (auto const v = stage.voice(identity)) v->volume.store(value);
  volumeChanged.emit(identity, value);
  changed.emit();
}

void HangoutSession::setCentred(std::string const& identity, bool on) {
  if (on) {
    centred.insert(identity);
  } else {
    centred.erase(identity);
  }
  stage.setCentred(identity, on);
  centredChanged.emit(identity, on);
  changed.emit();
}

}  // namespace talvoro::hangout
