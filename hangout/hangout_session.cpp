#include "hangout/hangout_session.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "audio/content_player.h"
#include "audio/playback_controller.h"
#include "audio/sound_pack.h"
#include "auth/auth_manager.h"
#include "format/hangout.h"
#include "format/text.h"
#include "platform/audio/hub.h"
#include "realtime/realtime_service.h"
#include "sdk/endpoints.h"
#include "sdk/models/GetHangoutResponse.h"
#include "sdk/models/IssueHangoutTokenRequest.h"
#include "sdk/models/IssueTokenResponse.h"
#include "sdk/models/HangoutBanRequest.h"
#include "sdk/models/HangoutParticipant.h"
#include "sdk/models/HangoutSuccessResponse.h"
#include "sdk/models/HangoutTargetProfileRequest.h"
#include "sdk/models/ListHangoutStateResponse.h"
#include "sdk/models/ListMembershipsResponse.h"
#include "sdk/models/RaiseHandRequest.h"
#include "sdk/models/SendHangoutChatRequest.h"
#include "sdk/models/SendHangoutChatResponse.h"
#include "sdk/models/SetHangoutRoleRequest.h"
#include "sdk/models/UpdateHangoutRequest.h"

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
// Other people's presence stays silent this long after connecting.
constexpr auto kQuietPeriod = std::chrono::seconds(5);
constexpr auto kPresenceSpacing = std::chrono::milliseconds(1200);
constexpr auto kDepartureDelay = std::chrono::seconds(2);
// Audio statistics go to the log at most this often while connected.
constexpr auto kStatsPeriod = std::chrono::seconds(30);
// Extra sources that failed are tried again at most this often.
constexpr auto kSourceRetry = std::chrono::seconds(5);

std::string stringAt(nlohmann::json const& object, char const* key) {
  auto const found = object.find(key);
  if (found == object.end() || found->is_null()) return {};
  return found->get<std::string>();  // another type throws; the caller drops the event
}

// A request without a body on one hangout's path.
char const* stateName(HangoutSession::State state) {
  switch (state) {
    case HangoutSession::State::Idle: return "idle";
    case HangoutSession::State::Joining: return "joining";
    case HangoutSession::State::Connected: return "connected";
    case HangoutSession::State::Reconnecting: return "reconnecting";
  }
  return "idle";
}

char const* echoModeName(std::uint32_t mode) {
  if (mode == 0) return "automatic";
  if (mode == 1) return "on";
  return "off";
}

ModerationCall targetCall(sdk::Call<sdk::Empty> (*build)(std::string const&, sdk::models::HangoutTargetProfileRequest const&),
                          std::string failText, std::string const& hangoutId, std::string const& identity) {
  sdk::models::HangoutTargetProfileRequest body;
  body.target_profile_id = identity;
  return {std::move(failText), build(hangoutId, body)};
}

}  // namespace

std::string joinNames(std::vector<std::string> const& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += (i + 1 == names.size()) ? " and " : ", ";
    text += names[i];
  }
  return text;
}

std::string micRefusal(HangoutSession::State state, bool onStage) {
  if (state == HangoutSession::State::Idle) return "You're not in a hangout";
  if (onStage) return "Your microphone is still starting. Try again in a moment.";
  return "You're in the audience. Raise your hand to ask to speak.";
}

bool handFromMetadata(std::string const& metadata) {
  if (metadata.empty()) return false;
  auto const parsed = nlohmann::json::parse(metadata, nullptr, false);
  if (!parsed.is_object()) return false;
  auto const found = parsed.find("handRaised");
  // Only a true boolean raises the hand; a number or text in its place is
  // taken as lowered rather than converted.
  return found != parsed.end() && found->is_boolean() && found->get<bool>();
}

std::string profileName(sdk::models::Profile const& profile) {
  std::string name = format::authorName(profile);
  return name.empty() ? "Someone" : name;
}

ModerationCall bringToStageCall(std::string const& hangoutId, std::string const& identity) {
  return targetCall(&sdk::endpoints::Hangouts::approveSpeaker<sdk::models::HangoutTargetProfileRequest>,
                    "Couldn't bring them to the stage", hangoutId, identity);
}

ModerationCall lowerHandCall(std::string const& hangoutId, std::string const& identity) {
  sdk::models::RaiseHandRequest body;
  body.state = "none";
  body.target_profile_id = identity;
  return {"Couldn't lower their hand", sdk::endpoints::Hangouts::toggleHand(hangoutId, body)};
}

ModerationCall moveToAudienceCall(std::string const& hangoutId, std::string const& identity) {
  return targetCall(&sdk::endpoints::Hangouts::demoteSpeaker<sdk::models::HangoutTargetProfileRequest>,
                    "Couldn't move them to the audience", hangoutId, identity);
}

ModerationCall setRoleCall(std::string const& hangoutId, std::string const& identity, std::string const& role) {
  sdk::models::SetHangoutRoleRequest body;
  body.role = role;
  body.target_profile_id = identity;
  return {"Couldn't change their role", sdk::endpoints::Hangouts::setHangoutRole(hangoutId, body)};
}

ModerationCall kickCall(std::string const& hangoutId, std::string const& identity) {
  return targetCall(&sdk::endpoints::Hangouts::kickUser<sdk::models::HangoutTargetProfileRequest>,
                    "Couldn't remove them", hangoutId, identity);
}

ModerationCall banCall(std::string const& hangoutId, std::string const& identity,
                       std::optional<std::int64_t> minutes) {
  sdk::models::HangoutBanRequest body;
  body.minutes = minutes;
  body.target_profile_id = identity;
  return {"Couldn't ban them", sdk::endpoints::Hangouts::banUser(hangoutId, body)};
}

std::vector<RtcRoom::IceServer> iceServersFrom(std::vector<sdk::models::TokenResponseIceServersItem> const& items) {
  std::vector<RtcRoom::IceServer> servers;
  for (auto const& item : items) {
    auto const take = [&](nlohmann::json const& url) {
      if (!url.is_string()) return;
      servers.push_back({url.get<std::string>(), item.username.value_or(""), item.credential.value_or("")});
    };
    if (item.urls.is_array()) {
      for (auto const& url : item.urls) take(url);
    } else {
      take(item.urls);
    }
  }
  return servers;
}

HangoutSession::HangoutSession(Executor& executor, api::ApiClient& api, auth::AuthManager& auth,
                               realtime::RealtimeService& realtime, a11y::Announcer& announcer,
                               playback::PlaybackController& playback, audio::SoundPack const& pack)
    : HangoutSession(executor, api, auth, realtime, announcer, playback, pack, audio::defaultHub()) {}

HangoutSession::HangoutSession(Executor& executor, api::ApiClient& api, auth::AuthManager& auth,
                               realtime::RealtimeService& realtime, a11y::Announcer& announcer,
                               playback::PlaybackController& playback, audio::SoundPack const& pack, audio::Hub& hub)
    : executor(executor),
      api(api),
      auth(auth),
      realtime(realtime),
      announcer(announcer),
      playback(playback),
      pack(pack),
      mix(hub, RtcRoom::publishChannels()),
      mic(hub),
      clock([] { return std::chrono::steady_clock::now(); }),
      playEarcon([this](std::string const& name) { stage.playEarcon(name, 1.0f); }) {
  realtimeConnection = realtime.events.connect([this](realtime::Event const& event) { onRealtime(event); });
}

HangoutSession::~HangoutSession() {
  cancel.cancel();
  stopMic();
  dropRoom();
  stage.stop();
  realtimeConnection.disconnect();
}

HangoutSession::TimePoint HangoutSession::now() const { return clock(); }

void HangoutSession::say(std::string const& text) { announcer.announce(text, a11y::Priority::normal); }
void HangoutSession::reply(std::string const& text) { announcer.announce(text, a11y::Priority::interrupt); }

void HangoutSession::tell(format::SpokenNotice notice) {
  auto const kind = notice.kind;
  if (auto const text = notices.add(std::move(notice), now())) tellNow(kind, *text);
}

void HangoutSession::tellNow(format::NoticeKind kind, std::string const& text) {
  if (kind == format::NoticeKind::chat) sound("chat");
  say(text);
}

void HangoutSession::sound(std::string const& name) {
  playEarcon(name);
}

void HangoutSession::presenceSound(std::string const& name) {
  TimePoint const at = now();
  if (lastPresenceSound != TimePoint{} && at - lastPresenceSound < kPresenceSpacing) return;
  lastPresenceSound = at;
  sound(name);
}

bool HangoutSession::othersAnnounced() const {
  return currentState == State::Connected && now() - connectedAt >= kQuietPeriod;
}

void HangoutSession::replaceVolumes(std::map<std::string, float> saved) {
  // Saved settings are outside input: hold them to what setPersonVolume keeps.
  volumes.clear();
  for (auto const& [identity, volume] : saved) {
    float const value = std::clamp(volume, 0.0f, 2.0f);
    if (std::abs(value - 1.0f) >= 0.001f) volumes.emplace(identity, value);
  }
}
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
    if (!speaking) {
      if (p.you) {
        // The user's own sound is measured by the media room.
        if (room) speaking = recentlyAudible(room->sentAudibleAt());
      } else if (auto const v = stage.voice(p.identity)) {
        speaking = recentlyAudible(v->lastAudible.load());
      }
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

void HangoutSession::join(std::string const& id, std::string const& topic) {
  if (auth.state() != auth::AuthState::signedIn) {
    reply("Sign in to join a hangout");
    return;
  }
  // A hangout joined or being joined ends without a word.
  if (currentState != State::Idle) shutdown("");
  hangoutId = id;
  title = format::hangoutTitle(topic);
  description.clear();
  spdlog::info("hangout: joining {}", id);
  ownerId.clear();
  ownerSettled = false;
  peopleById.clear();
  departing.clear();
  profileNamed.clear();
  heldArrivals.clear();
  membersReloading = false;
  chat.clear();
  notices = format::NoticeMerger();
  extrasOn = false;
  rejoinAttempts = 0;
  rejoinPending = false;
  lastClipped = 0;
  cancel = CancelToken();
  currentState = State::Joining;
  changed.emit();

  if (playback.player().snapshot().state == audio::ContentPlayer::State::Playing) playback.togglePause();
  RtcRoom::startSdk();
  echo.prepare();
  if (auto const error = stage.start(settings.outputDevice, StageOutputTap{&EchoCanceller::tap, &echo})) {
    spdlog::warn("hangout: {}", *error);
    shutdown(*error);
    return;
  }
  stage.setSpatial(settings.spatial);
  stage.setVolume(settings.volume);
  stage.loadEarcons(pack);

  // The four answers come in any order; each copes without the others.
  api.call(sdk::endpoints::getHangout({hangoutId}), cancel,
           [this](Result<sdk::models::GetHangoutResponse> result) {
             ownerSettled = true;
             if (!result) {
               // The join goes on with the caller's title and no owner.
               micRule();
               return;
             }
             auto const& hangout = result.value().data;
             if (hangout.closed_at) {
               shutdown("This hangout has ended for everyone.");
               return;
             }
             ownerId = hangout.owner.id;
             title = format::hangoutTitle(hangout.title);
             description = hangout.description.value_or("");
             for (auto& [identity, entry] : peopleById) entry.owner = identity == ownerId;
             micRule();
             changed.emit();
           });
  loadMemberships();
  loadState();
  connectRoom(false);
}

void HangoutSession::connectRoom(bool rejoin) {
  sdk::models::IssueHangoutTokenRequest body;  // no lifetime asked for
  api.call(sdk::endpoints::Hangouts::issueHangoutToken(hangoutId, body), cancel,
           [this, rejoin](Result<sdk::models::IssueTokenResponse> result) {
             if (!result) {
               auto const& error = result.error();
               spdlog::warn("hangout: no token ({} {})", error.status, error.message);
               if (rejoin && error.status == 0) {
                 scheduleRejoin();
               } else {
                 shutdown("Couldn't join: " + error.message);
               }
               return;
             }
             auto const& answer = result.value().data;
             spdlog::info("hangout: token issued, {} ICE servers, connecting to {}", answer.ice_servers.size(),
                          answer.ws_url);
             // The new room is in place before the old one goes.
             auto previous = std::exchange(room, std::make_shared<RtcRoom>(executor, roomEvents()));
             previous.reset();
             room->connect(answer.ws_url, answer.token, iceServersFrom(answer.ice_servers));
           });
}

RtcEvents HangoutSession::roomEvents() {
  // The room posts these to the GUI thread only while it is alive, and the
  // session destroys its room before it goes.
  RtcEvents events;
  events.roomConnected = [this](bool ok) { onConnected(ok); };
  events.personJoined = [this](RtcPerson const& who, bool alreadyThere) { onJoined(who, alreadyThere); };
  events.personLeft = [this](std::string const& identity) { onLeft(identity); };
  events.personMetadata = [this](std::string const& identity, std::string const& metadata) {
    onMetadata(identity, metadata);
  };
  events.personMuted = [this](std::string const& identity, bool muted) {
    spdlog::info("hangout: {} mic {}", identity, muted ? "muted" : "on");
    personFor(identity).muted = muted;
    changed.emit();
  };
  events.activeSpeakers = [this](std::vector<std::string> const& identities) {
    std::set<std::string_view> const speaking(identities.begin(), identities.end());
    for (auto& [identity, entry] : peopleById) entry.speaking = speaking.count(identity) != 0;
    changed.emit();
  };
  events.voiceReady = [this](std::string const& identity) { onVoiceReady(identity); };
  events.voiceGone = [this](std::string const& identity) { onVoiceGone(identity); };
  events.roomReconnecting = [this](bool reconnecting) { onReconnecting(reconnecting); };
  events.roomEnded = [this](RoomEnd why) { onEnded(why); };
  return events;
}

void HangoutSession::onMetadata(std::string const& identity, std::string const& metadata) {
  Person& entry = personFor(identity);
  bool const raised = handFromMetadata(metadata);
  if (raised && !entry.handRaised && !entry.onStage && !entry.you && othersAnnounced()) {
    tell({format::NoticeKind::hand, entry.name + " raised their hand.", identity, entry.name});
  }
  entry.handRaised = raised;
  changed.emit();
}

void HangoutSession::onVoiceReady(std::string const& identity) {
  spdlog::info("hangout: playing {}", identity);
  auto const voice = stage.addVoice(identity, centred.count(identity) != 0);
  if (!voice) return;
  if (auto const found = volumes.find(identity); found != volumes.end()) voice->volume.store(found->second);
  if (room) room->attachVoice(identity, voice);
}

void HangoutSession::onVoiceGone(std::string const& identity) {
  spdlog::info("hangout: stopped playing {}", identity);
  if (room) room->detachVoice(identity);
  stage.removeVoice(identity);
}

void HangoutSession::onReconnecting(bool reconnecting) {
  spdlog::info("hangout: live room {}", reconnecting ? "reconnecting" : "reconnected");
  currentState = reconnecting ? State::Reconnecting : State::Connected;
  say(reconnecting ? "Reconnecting to the hangout" : "Reconnected");
  changed.emit();
}

void HangoutSession::onConnected(bool ok) {
  spdlog::info("hangout: live room {}", ok ? "connected" : "connect failed");
  std::uint32_t const attempts = rejoinAttempts;
  if (!ok) {
    // Only a rejoin tries again; a first connection that fails ends the join.
    if (attempts > 0) {
      scheduleRejoin();
    } else {
      shutdown("Couldn't connect to the hangout. Try again in a moment.");
    }
    return;
  }
  rejoinAttempts = 0;
  currentState = State::Connected;
  connectedAt = now();
  Person& self = personFor(selfId());
  self.present = true;
  if (self.name.empty()) self.name = "You";
  say(attempts > 0 ? "Reconnected" : "You are connected to this hangout.");
  micRule();
  changed.emit();
}

void HangoutSession::onEnded(RoomEnd reason) {
  switch (reason) {
    case RoomEnd::Kicked:
      spdlog::info("hangout: room ended ({})", "kicked");
      shutdown("Removed from this hangout.");
      return;
    case RoomEnd::JoinedElsewhere:
      spdlog::info("hangout: room ended ({})", "joined on another device");
      shutdown("You joined this hangout on another device.");
      return;
    case RoomEnd::HangoutEnded:
      spdlog::info("hangout: room ended ({})", "hangout ended");
      shutdown("This hangout has ended for everyone.");
      return;
    case RoomEnd::ConnectionLost:
      break;
  }
  spdlog::info("hangout: room ended ({})", "connection lost");
  say("Lost the connection to the hangout. Rejoining\u2026");
  scheduleRejoin();
}

void HangoutSession::dropRoom() {
  // The microphone is stopped first, so its callback lets go of the room here.
  room.reset();
}

void HangoutSession::scheduleRejoin() {
  stopMic();
  dropRoom();
  departing.clear();
  for (auto& [identity, entry] : peopleById) {
    entry.present = false;
    entry.speaking = false;
  }
  currentState = State::Reconnecting;
  std::uint32_t const n = rejoinAttempts;
  auto const delay = kRejoinDelays[std::min<std::uint32_t>(n, 2)];
  rejoinAttempts = n + 1;
  rejoinAt = now() + delay;
  rejoinPending = true;
  spdlog::info("hangout: rejoining in {} s (attempt {})", delay.count(), rejoinAttempts);
  changed.emit();
}

void HangoutSession::rejoin() {
  api.call(sdk::endpoints::getHangout({hangoutId}), cancel,
           [this](Result<sdk::models::GetHangoutResponse> result) {
             if (!result) {
               if (result.error().status == 0) {
                 scheduleRejoin();
               } else {
                 shutdown("Couldn't rejoin: " + result.error().message);
               }
               return;
             }
             if (result.value().data.closed_at) {
               shutdown("This hangout has ended for everyone.");
               return;
             }
             loadState();
             connectRoom(true);
           });
}

void HangoutSession::micRule() {
  if (currentState != State::Connected || !onStage() || micLive) return;
  if (!ownerSettled && !isOwner()) return;  // the hangout record runs the rule again
  // The owner talks at once; anyone else on the stage starts muted.
  startMic(!isOwner());
}

void HangoutSession::startMic(bool muted) {
  if (micLive || !room) return;
  micMuted = muted;
  mix.micMuted.store(muted);
  if (auto const error = startCapture()) {
    spdlog::warn("hangout: {}", *error);
    say(*error);
    return;
  }
  spdlog::info("hangout: publishing the microphone ({})", muted ? "muted" : "on");
  room->publishMic();
  trackMutedSent = false;
  micLive = true;
  updateEcho();
  if (auto const text = updateExtras(); !text.empty()) say(text);
  changed.emit();
}

void HangoutSession::leave() {
  if (currentState == State::Idle) return;
  shutdown("You left the hangout.");
}

void HangoutSession::end() {
  // Without a hangout there is nothing to close: sending the close request
  // now would name no hangout at all.
  if (currentState == State::Idle) return;
  api.call(sdk::endpoints::closeHangout({hangoutId}), cancel, [this](Result<sdk::Empty> result) {
    if (result) {
      shutdown("This hangout has ended for everyone.");
    } else {
      say("Couldn't end the hangout: " + result.error().message);
    }
  });
}

void HangoutSession::tick() {
  // Departures, statistics, extra sources and rejoins all belong to a running
  // hangout; outside one the tick has nothing to do.
  if (currentState == State::Idle) return;
  TimePoint const at = now();
  for (auto const& told : notices.due(at)) tellNow(told.kind, told.text);
  for (auto it = departing.begin(); it != departing.end();) {
    if (it->second > at) {
      ++it;
      continue;
    }
    std::string const identity = it->first;
    it = departing.erase(it);
    settleLeave(identity);
  }
  if (currentState == State::Connected && (lastStatsAt == TimePoint{} || at - lastStatsAt >= kStatsPeriod)) {
    lastStatsAt = at;
    logStatistics();
  }
  if (extrasOn && micLive) {
    auto const polled = mix.poll();
    for (auto const& [name, reason] : polled.failed) say(name + " " + reason);
    for (auto const& name : polled.stopped) say(name + " stopped sending");
    for (auto const& name : polled.resumed) say(name + " is sending");
    if (!polled.opened.empty() || !polled.failed.empty() || !polled.stopped.empty() || !polled.resumed.empty()) {
      applyMute();
      changed.emit();
    }
    if (mix.isSending() && (lastRetryAt == TimePoint{} || at - lastRetryAt >= kSourceRetry)) {
      lastRetryAt = at;
      auto const retried = mix.retry();
      for (auto const& name : retried.reopened) say(name + " is sending");
      for (auto const& name : retried.restartFailed) say(name + " stopped sending");
      if (!retried.reopened.empty() || !retried.restartFailed.empty()) {
        applyMute();
        changed.emit();
      }
    }
  }
  if (rejoinPending && at >= rejoinAt) {
    rejoinPending = false;
    rejoin();
  }
}

void HangoutSession::logStatistics() {
  for (auto const& [identity, s] : stage.voiceStats()) {
    spdlog::info(
        "hangout: voice {} pushed {} frames, dropped {}, underrun {} in {} gaps, flushes {}, lead {} ms, rate {:+} ppm, "
        "peak {:.2f}",
        identity, s.pushed, s.dropped, s.underrun, s.gaps, s.flushes, s.leadMs, s.ratePpm, s.peak);
  }
  if (auto const device = stage.deviceStats()) {
    spdlog::info("stage: device clock {:+.0f} ppm over {:.0f} s, largest request {} frames", device->clockPpm,
                 device->seconds, device->largestRequest);
  }
  std::uint64_t const clipped = stage.clippedSamples();
  if (clipped != lastClipped) {
    spdlog::info("hangout: output clipped {} samples since the last report", clipped - lastClipped);
    lastClipped = clipped;
  }
}

std::vector<std::pair<std::string, std::string>> HangoutSession::reportFacts() const {
  std::vector<std::pair<std::string, std::string>> facts;
  if (currentState != State::Idle) {
    facts.emplace_back("hangout", title + " (" + hangoutId + "), " + stateName(currentState));
    std::string lines;
    for (Person const& p : people()) {
      lines += p.identity.substr(0, 12) + " " + p.name + (p.you ? " (you)" : "") + ": ";
      lines += (p.onStage || p.owner) ? "stage" : p.handRaised ? "hand raised" : "audience";
      lines += p.muted ? ", muted" : ", unmuted";
      if (p.speaking) lines += ", speaking";
      if (p.volume != 1.0f) lines += ", volume " + format::percentText(p.volume);
      if (p.centred) lines += ", centred";
      lines += "\n";
    }
    facts.emplace_back("people", lines);
  }
  std::string audio = "input " + format::deviceText(settings.micDevice) + ", output " +
                      format::deviceText(settings.outputDevice) + (settings.speakers ? ", speakers" : ", headphones") +
                      ", echo cancellation " + echoModeName(settings.echo) +
                      (!echo.enabled.load() ? ""
                       : echo.available()   ? " (running)"
                                            : " (unavailable)") +
                      ", spatial " +
                      (settings.spatial ? "on" : "off") + ", hangout volume " + format::percentText(settings.volume);
  facts.emplace_back("audio", std::move(audio));
  if (auto const device = stage.deviceStats()) {
    facts.emplace_back("output device", fmt::format("{}, {} Hz, period {} x {}, clock {:+.0f} ppm over {:.0f} s",
                                                    device->backend, device->sampleRate, device->periodFrames,
                                                    device->periods, device->clockPpm, device->seconds));
  }
  std::string voiceLines;
  for (auto const& identity : stage.voiceIdentities()) {
    auto const v = stage.voice(identity);
    if (!v) continue;
    auto const st = v->stats(false);
    voiceLines += fmt::format("{} underrun {} in {}, flushes {}, lead {} ms, rate {:+} ppm\n", identity.substr(0, 12),
                              st.underrun, st.gaps, st.flushes, st.leadMs, st.ratePpm);
  }
  if (!voiceLines.empty()) facts.emplace_back("voices", std::move(voiceLines));
  return facts;
}

void HangoutSession::stopMic() {
  if (!micLive) return;
  spdlog::info("hangout: microphone off the stage");
  mic.stop();
  if (room) room->unpublishMic();
  micMuted = true;
  micLive = false;
  updateEcho();
  updateExtras();
}

void HangoutSession::shutdown(std::string const& reason) {
  if (currentState != State::Idle) {
    spdlog::info("hangout: left {}{}", hangoutId, reason.empty() ? std::string() : " (" + reason + ")");
  }
  cancel.cancel();
  cancel = CancelToken();
  stopMic();
  dropRoom();
  stage.stop();
  currentState = State::Idle;
  rejoinPending = false;
  peopleById.clear();
  departing.clear();
  profileNamed.clear();
  heldArrivals.clear();
  membersReloading = false;
  notices = format::NoticeMerger();  // nothing held is told once the hangout is left
  changed.emit();
  if (!reason.empty()) {
    say(reason);
    ended.emit(reason);
  }
}

void HangoutSession::onRealtime(realtime::Event const& event) {
  // Only events of the joined hangout are applied.
  if (currentState == State::Idle) return;
  // The payload comes from outside: a value of another type than the one
  // read must drop the event, never escape the signal and end the program.
  try {
    applyRealtime(event);
  } catch (std::exception const& e) {
    spdlog::warn("hangout: realtime {} ignored: {}", event.type, e.what());
  }
}

void HangoutSession::applyRealtime(realtime::Event const& event) {
  if (!event.data.is_object() || stringAt(event.data, "hangout_id") != hangoutId) return;
  spdlog::info("hangout: realtime {}", event.type);
  if (event.type == "hangout.state") {
    auto const row = event.data.find("participant");
    if (row != event.data.end()) applyState(*row);
  } else if (event.type == "hangout.role") {
    auto const membership = event.data.find("membership");
    if (membership == event.data.end() || !membership->is_object()) {
      loadMemberships();
      return;
    }
    std::string const identity = stringAt(*membership, "profile_id");
    std::string role = stringAt(*membership, "role");
    personFor(identity).role = std::move(role);
    changed.emit();
  } else if (event.type == "hangout.chat") {
    auto const message = event.data.find("message");
    if (message != event.data.end() && message->is_object()) addChat(*message);
  }
}

void HangoutSession::addChat(nlohmann::json const& message) {
  std::string id = stringAt(message, "id");
  // Lines without an id share the empty one, so only the first is listed.
  if (std::any_of(chat.begin(), chat.end(), [&](ChatLine const& line) { return line.id == id; })) return;
  nlohmann::json sender = nlohmann::json::object();
  if (auto const found = message.find("sender"); found != message.end() && !found->is_null()) sender = *found;
  if (!sender.is_object()) throw std::invalid_argument("the sender is not an object");
  ChatLine line;
  line.id = std::move(id);
  line.senderId = stringAt(sender, "id");
  line.text = format::cleanDisplayText(stringAt(message, "content"));
  auto const text = [&](char const* key) {
    auto const found = sender.find(key);
    return found != sender.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  line.senderName = format::cleanDisplayText(text("full_name"));
  if (line.senderName.empty()) line.senderName = text("username");
  if (line.senderName.empty()) line.senderName = "Someone";
  line.mine = line.senderId == selfId();
  std::optional<format::SpokenNotice> notice;
  if (!line.mine) notice = {format::NoticeKind::chat, line.senderName + ": " + line.text, line.senderId, line.senderName};
  chat.push_back(std::move(line));
  chatAdded.emit(chat.back());
  if (notice) tell(std::move(*notice));
}

void HangoutSession::onJoined(RtcPerson const& who, bool alreadyThere) {
  bool const back = departing.erase(who.identity) != 0;
  spdlog::info("hangout: {} {} ({})", who.identity, back ? "back" : alreadyThere ? "already here" : "joined",
               !who.publishing ? "no mic" : who.muted ? "mic muted" : "mic on");
  Person& entry = personFor(who.identity);
  bool const wasPresent = std::exchange(entry.present, true);
  if (entry.name.empty()) {
    // A room name that reads as nothing once cleaned names the person by identity.
    std::string name = format::cleanDisplayText(who.name);
    entry.name = name.empty() ? who.identity : std::move(name);
  }
  entry.muted = who.publishing ? who.muted : true;
  entry.handRaised = handFromMetadata(who.metadata);
  bool const told = !alreadyThere && !wasPresent && othersAnnounced();
  if (told) presenceSound(entry.owner || entry.onStage ? "join-stage" : "join-audience");
  // Known so far only by the room's name for them (often the login name):
  // the memberships bring the name the lists show, and the arrival is told
  // once they have come.
  if (profileNamed.count(who.identity) == 0) {
    if (told && std::find(heldArrivals.begin(), heldArrivals.end(), who.identity) == heldArrivals.end())
      heldArrivals.push_back(who.identity);
    reloadMembers();
  } else if (told) {
    tellArrival(who.identity);
  }
  changed.emit();
}

void HangoutSession::onLeft(std::string const& identity) {
  auto const found = peopleById.find(identity);
  if (found == peopleById.end() || !found->second.present) return;
  if (departing.count(identity) != 0) return;
  spdlog::info("hangout: {} left", identity);
  found->second.speaking = false;
  departing[identity] = now() + kDepartureDelay;
  // The voice goes silent at once; only the roster entry waits.
  stage.removeVoice(identity);
  changed.emit();
}

void HangoutSession::settleLeave(std::string const& identity) {
  auto const found = peopleById.find(identity);
  if (found == peopleById.end() || !found->second.present) return;
  Person& entry = found->second;
  entry.present = false;
  if (othersAnnounced()) {
    bool const stageLike = entry.onStage || entry.owner;
    presenceSound(stageLike ? "leave-stage" : "leave-audience");
    say(entry.name + (stageLike ? " left the stage." : " left the audience."));
  }
  changed.emit();
}

void HangoutSession::applyStateRow(sdk::models::HangoutParticipant const& row) {
  Person& entry = personFor(row.profile.id);
  entry.name = profileName(row.profile);
  profileNamed.insert(row.profile.id);
  entry.avatarUrl = row.profile.avatar_url.value_or("");
  entry.onStage = row.is_speaker;
  entry.handRaised = row.hand_state == "raised";
}

void HangoutSession::applyState(nlohmann::json const& json) {
  sdk::models::HangoutParticipant row;
  try {
    row = json.get<sdk::models::HangoutParticipant>();
    // The reader takes a missing or non-object profile as an empty one; a
    // row that names nobody can't be applied to anyone.
    if (row.profile.id.empty()) throw std::invalid_argument("the participant has no profile id");
  } catch (std::exception const& e) {
    spdlog::warn("hangout.state: {}", e.what());
    loadState();
    return;
  }
  bool const wasOnStage = personFor(row.profile.id).onStage;
  applyStateRow(row);
  tellHeld(false);
  if (row.is_speaker != wasOnStage) setOnStage(row.profile.id, row.is_speaker, true);
  changed.emit();
}

void HangoutSession::setOnStage(std::string const& identity, bool on, bool announce) {
  Person& entry = personFor(identity);
  entry.onStage = on;
  if (entry.you) {
    if (on) {
      say("You moved to the stage. Your microphone is muted: Control Shift M to talk.");
      if (currentState == State::Connected && !micLive) startMic(true);
    } else {
      say("You moved to the audience.");
      stopMic();
    }
    return;
  }
  if (announce && othersAnnounced()) say(entry.name + (on ? " moved to the stage." : " moved to the audience."));
}

void HangoutSession::loadState() {
  api.call(
      sdk::endpoints::hangoutState({hangoutId}), cancel,
      [this](Result<sdk::models::ListHangoutStateResponse> result) {
        if (!result) {
          spdlog::warn("hangout: state not loaded: {}", result.error().message);
          return;
        }
        for (auto const& row : result.value().data.participants) applyStateRow(row);
        tellHeld(false);
        micRule();
        changed.emit();
      });
}

void HangoutSession::loadMemberships() {
  api.call(
      sdk::endpoints::hangoutMemberships({hangoutId}), cancel,
      [this](Result<sdk::models::ListMembershipsResponse> result) {
        membersReloading = false;
        if (!result) {
          spdlog::warn("hangout: members not loaded: {}", result.error().message);
          tellHeld(true);
          return;
        }
        for (auto const& member : result.value().data.memberships) {
          Person& entry = personFor(member.profile_id);
          entry.role = member.role;
          // The profile's name is the one the lists and the announcements
          // use; a name the room gave is only a stand-in for it.
          bool const roomNamed = profileNamed.count(member.profile_id) == 0;
          if (entry.name.empty() || roomNamed) {
            entry.name = profileName(member.profile);
            profileNamed.insert(member.profile_id);
          }
          if (entry.avatarUrl.empty()) entry.avatarUrl = member.profile.avatar_url.value_or("");
        }
        tellHeld(true);
        micRule();
        changed.emit();
      });
}

void HangoutSession::reloadMembers() {
  if (membersReloading) return;
  membersReloading = true;
  loadMemberships();
}

void HangoutSession::tellHeld(bool all) {
  for (auto it = heldArrivals.begin(); it != heldArrivals.end();) {
    if (!all && profileNamed.count(*it) == 0) {
      ++it;
      continue;
    }
    std::string const identity = *it;
    it = heldArrivals.erase(it);
    tellArrival(identity);
  }
}

void HangoutSession::tellArrival(std::string const& identity) {
  Person const* entry = person(identity);
  // Gone again meanwhile: their leaving is told instead.
  if (entry == nullptr || !entry->present || departing.count(identity) != 0) return;
  bool const stageLike = entry->owner || entry->onStage;
  say(entry->name + (stageLike ? " joined the stage." : " joined the audience."));
}

void HangoutSession::act(std::string failText, sdk::Request request) {
  api.call<sdk::Empty>(std::move(request), cancel, [this, failText = std::move(failText)](Result<sdk::Empty> result) {
    if (!result) say(failText + ": " + result.error().message);
  });
}

void HangoutSession::bringToStage(std::string const& identity) {
  auto call = bringToStageCall(hangoutId, identity);
  act(std::move(call.failText), std::move(call.request));
}

void HangoutSession::lowerHand(std::string const& identity) {
  auto call = lowerHandCall(hangoutId, identity);
  act(std::move(call.failText), std::move(call.request));
}

void HangoutSession::moveToAudience(std::string const& identity) {
  auto call = moveToAudienceCall(hangoutId, identity);
  act(std::move(call.failText), std::move(call.request));
}

void HangoutSession::setRole(std::string const& identity, std::string const& role) {
  auto call = setRoleCall(hangoutId, identity, role);
  act(std::move(call.failText), std::move(call.request));
}

void HangoutSession::kick(std::string const& identity) {
  auto call = kickCall(hangoutId, identity);
  act(std::move(call.failText), std::move(call.request));
}

void HangoutSession::ban(std::string const& identity, std::optional<std::int64_t> minutes) {
  auto call = banCall(hangoutId, identity, minutes);
  act(std::move(call.failText), std::move(call.request));
}

void HangoutSession::edit(std::string const& newTitle, std::string const& newDescription, CancelToken token,
                          std::function<void(bool)> done) {
  sdk::models::UpdateHangoutRequest body;
  if (newTitle != title) body.title = newTitle;
  if (newDescription != description) body.description = newDescription;
  if (!body.title && !body.description) {
    if (done) done(true);
    return;
  }
  // The answer outlives the hangout it was sent in: a form closed before it
  // came still leaves the session with the saved texts, and a form still
  // open when the hangout ended still hears how the save went. Only the
  // session's own end drops it; the texts are applied only while the same
  // hangout lasts, and `done` follows the form's token.
  CancelToken hangoutLasts = cancel;
  api.call<sdk::models::HangoutSuccessResponse>(
      sdk::endpoints::Hangouts::updateHangout(hangoutId, body), edits.token(),
      [this, hangoutLasts, token = std::move(token), done = std::move(done)](
          Result<sdk::models::HangoutSuccessResponse> result) {
        if (!result) {
          if (!token.cancelled()) {
            reply("Couldn't save: " + result.error().message);
            if (done) done(false);
          }
          return;
        }
        if (!hangoutLasts.cancelled()) {
          title = format::hangoutTitle(result.value().data.title);
          description = result.value().data.description.value_or("");
          changed.emit();
        }
        if (!token.cancelled() && done) done(true);
      });
}

void HangoutSession::sendChat(std::string const& text, std::function<void(bool)> done) {
  if (currentState != State::Connected) {
    reply("Message not sent: not connected");
    if (done) done(false);
    return;
  }
  sdk::models::SendHangoutChatRequest body;
  body.content = text;
  api.call<sdk::models::SendHangoutChatResponse>(
      sdk::endpoints::Hangouts::sendHangoutChat(hangoutId, body), cancel,
      [this, done = std::move(done)](Result<sdk::models::SendHangoutChatResponse> result) {
        if (!result) {
          reply("Message not sent: " + result.error().message);
          if (done) done(false);
          return;
        }
        auto const& message = result.value().data.message;
        spdlog::info("hangout: chat {} sent", message.id);
        bool const listed =
            std::any_of(chat.begin(), chat.end(), [&](ChatLine const& line) { return line.id == message.id; });
        if (!listed) {
          chat.push_back(ChatLine{message.id, message.sender.id, "You", format::cleanDisplayText(message.content), true});
          chatAdded.emit(chat.back());
        }
        // The line itself is not read back; the sender hears that it went.
        say("Message sent");
        if (done) done(true);
      });
}

std::optional<std::string> HangoutSession::startCapture() {
  // On the microphone worker: the echo canceller sees the microphone alone,
  // the send mix adds the extra sources, the room sends the result. The
  // canceller and the mix are the session's and outlive the capture, which
  // the session stops first; the room is held for as long as the capture
  // may send into it.
  return mic.start(settings.micDevice, [canceller = &echo, sendMix = &mix, held = room](std::int16_t* samples,
                                                                                        std::size_t frames) {
    canceller->process(samples, frames);
    auto const& out = sendMix->mix(samples, frames);
    if (held) held->captureFrame(out.data(), frames);
  });
}

void HangoutSession::applyMute() {
  mix.micMuted.store(micMuted);
  if (!micLive || !room) return;
  // A live extra source keeps the track open while the microphone is muted.
  bool const wanted = micMuted && !mix.live();
  if (trackMutedSent && trackMuted == wanted) return;
  trackMuted = wanted;
  trackMutedSent = true;
  room->setMicMuted(wanted);
}

void HangoutSession::updateEcho() {
  bool wanted = false;
  if (micLive) wanted = settings.echo == 1 || (settings.echo == 0 && settings.speakers);
  if (wanted != echo.enabled.load()) {
    spdlog::info("hangout: echo cancellation {}{}", wanted ? "on" : "off",
                 wanted && !echo.available() ? ", but it isn't available" : "");
  }
  echo.enabled.exchange(wanted);
}

std::string HangoutSession::updateExtras() {
  std::string text;
  bool const wanted = extrasOn && micLive;
  if (wanted != mix.isSending()) {
    mix.setSending(wanted);
    if (wanted) {
      for (auto const& input : mix.sources()) {
        auto const status = mix.status(input.name);
        if (status.code != SendMix::Code::Failed) continue;
        if (!text.empty()) text += " ";
        text += input.name + " " + status.message + ".";
      }
    }
  }
  applyMute();
  return text;
}

void HangoutSession::setAudioSettings(AudioSettings const& next) {
  AudioSettings const old = std::exchange(settings, next);
  if (next.spatial != old.spatial) spdlog::info("hangout: spatial audio {}", next.spatial ? "on" : "off");
  stage.setSpatial(next.spatial);
  stage.setVolume(next.volume);
  if (next.outputDevice != old.outputDevice) stage.setOutputDevice(next.outputDevice);
  if (next.micDevice != old.micDevice && micLive) {
    mic.stop();
    if (auto const error = startCapture()) {
      say(*error);
    } else {
      spdlog::info("hangout: microphone moved to {}", next.micDevice.empty() ? "the default input" : next.micDevice);
    }
  }
  updateEcho();
  if (next.spatial != old.spatial) changed.emit();
}

void HangoutSession::setMixer(std::vector<ExtraInput> list, float gain) {
  mix.setInputs(std::move(list));
  mix.micGain.exchange(std::clamp(gain, 0.0f, 2.0f));
}

void HangoutSession::mixerEdited() {
  applyMute();
  mixerChanged.emit();
  changed.emit();
}

void HangoutSession::setMicGain(float gain) {
  mix.micGain.exchange(std::clamp(gain, 0.0f, 2.0f));
  mixerEdited();
}

bool HangoutSession::addSource(ExtraInput input) {
  std::string const name = input.name;
  if (!mix.add(std::move(input))) return false;
  spdlog::info("hangout: added source {}", name);
  mixerEdited();
  return true;
}

void HangoutSession::removeSource(std::string const& name) {
  mix.remove(name);
  spdlog::info("hangout: removed source {}", name);
  mixerEdited();
}

void HangoutSession::setSourceGain(std::string const& name, float gain) {
  mix.setGain(name, gain);
  mixerEdited();
}

void HangoutSession::setSourceEnabled(std::string const& name, bool on) {
  mix.setEnabled(name, on);
  mixerEdited();
}

void HangoutSession::setMicMuted(bool muted) {
  if (!micLive) {
    reply(micRefusal(currentState, onStage()));
    return;
  }
  if (micMuted == muted) return;
  micMuted = muted;
  spdlog::info("hangout: microphone {}", muted ? "muted" : "on");
  applyMute();
  playEarcon(muted ? "mute" : "unmute");
  if (muted) {
    reply(mix.live() ? "Microphone muted. Extra sources still sending." : "Microphone muted");
  } else {
    reply("Microphone on");
  }
  changed.emit();
}

void HangoutSession::setExtrasOn(bool on) {
  if (extrasOn == on) return;
  if (!on) {
    extrasOn = false;
    spdlog::info("hangout: extra sources off");
    updateExtras();
    reply("Extra sources off");
    changed.emit();
    return;
  }
  std::vector<std::string> names;
  for (auto const& input : mix.sources()) {
    if (input.enabled) names.push_back(input.name);
  }
  if (names.empty()) {
    reply(mix.sources().empty() ? "No extra sources yet. Add one in the mixer, Control Shift X."
                                : "Every extra source is off. Turn one on in the mixer, Control Shift X.");
    return;
  }
  extrasOn = true;
  spdlog::info("hangout: extra sources on");
  std::string const failed = updateExtras();
  std::string text = "Extra sources on: " + joinNames(names) + ".";
  // Sources send only while the microphone is published on the stage.
  if (!micLive) text += " They send while you're on the stage.";
  if (!failed.empty()) text += " " + failed;
  reply(text);
  changed.emit();
}

void HangoutSession::setHandRaised(bool up) {
  // Only a connected hangout has a hand to raise.
  if (currentState != State::Connected) return;
  sdk::models::RaiseHandRequest body;
  body.state = up ? "raised" : "none";
  api.call<sdk::Empty>(sdk::endpoints::Hangouts::toggleHand(hangoutId, body), cancel,
                       [this, up](Result<sdk::Empty> result) {
                         if (!result) {
                           reply(result.error().message);
                           return;
                         }
                         personFor(selfId()).handRaised = up;
                         reply(up ? "You raised your hand." : "You lowered your hand.");
                         changed.emit();
                       });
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
