/*
 * Runs the user's stay in a hangout by tying together the media room, the roster, the sound, the
 * chat and the spoken notices. A join sends four requests; the token's answer creates the room,
 * whose events then drive roster and voices, while realtime events bring stage moves, roles and
 * chat. A lost connection leads to a timed rejoin, which needs tick to be called regularly.
 * Shutdown is the one way back to Idle: it cancels the answers still owed, then stops the
 * microphone before the room goes.
 */
#include "hangout/hangout_session.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "audio/content_player.h"
#include "audio/playback_controller.h"
#include "auth/auth_manager.h"
#include "base/timer.h"
#include "format/hangout.h"
#include "format/text.h"
#include "platform/audio/hub.h"
#include "realtime/event_types.h"
#include "realtime/realtime_service.h"
#include "sdk/endpoints.h"
#include "sdk/models/GetHangoutResponse.h"
#include "sdk/models/HangoutParticipant.h"
#include "sdk/models/HangoutSuccessResponse.h"
#include "sdk/models/IssueHangoutTokenRequest.h"
#include "sdk/models/IssueTokenResponse.h"
#include "sdk/models/ListHangoutStateResponse.h"
#include "sdk/models/ListMembershipsResponse.h"
#include "sdk/models/RaiseHandRequest.h"
#include "sdk/models/UpdateHangoutRequest.h"

namespace talvoro::hangout {
namespace {

// One nanosecond short of two seconds, and compared with <=, so sound heard exactly two seconds
// ago no longer counts as speaking.
constexpr auto kSpeakingWindow = std::chrono::nanoseconds(1'999'999'999);
// Audio statistics go to the log at most this often while connected.
constexpr auto kStatsPeriod = std::chrono::seconds(30);

char const* stateName(HangoutSession::State state) {
  switch (state) {
    case HangoutSession::State::Idle: return "idle";
    case HangoutSession::State::Joining: return "joining";
    case HangoutSession::State::Connected: return "connected";
    case HangoutSession::State::Reconnecting: return "reconnecting";
  }
  // Reached only by a value outside the four enumerators; the switch has no default, so a new
  // state needs its own case above.
  return "idle";
}

}  // namespace

// Only Idle gets the first sentence; joining, connected and reconnecting all get the one about the
// audience.
std::string micRefusal(HangoutSession::State state) {
  if (state == HangoutSession::State::Idle) return "You're not in a hangout";
  return "You're in the audience. Raise your hand to ask to speak.";
}

HangoutSession::HangoutSession(Executor& executor, api::ApiClient& api, auth::AuthManager& auth,
                               realtime::RealtimeService& realtime, a11y::Announcer& announcer,
                               playback::PlaybackController& playback, audio::SoundPack const& pack,
                               TimeSource& time)
    : HangoutSession(executor, api, auth, realtime, announcer, playback, pack, time, audio::defaultHub()) {}

// The chat and the moderator get links made of references to the id, the state and the `joined`
// scope, so they follow each new hangout without being told. The lambdas capture `this`, so the
// members that hold them must not outlive the session.
HangoutSession::HangoutSession(Executor& executor, api::ApiClient& api, auth::AuthManager& auth,
                               realtime::RealtimeService& realtime, a11y::Announcer& announcer,
                               playback::PlaybackController& playback, audio::SoundPack const& pack, TimeSource& time,
                               audio::Hub& hub)
    : executor(executor),
      api(api),
      auth(auth),
      realtime(realtime),
      announcer(announcer),
      playback(playback),
      pack(pack),
      time(time),
      everyone([&auth] { return auth.session().userId; }),
      // Voices are stamped on the stage's device thread with the clock
      // whoIsSpeaking compares against; the time source outlives the session.
      sound(
          hub, [this](std::string const& text) { say(text); }, [this](std::string const& text) { reply(text); },
          [source = &time] { return source->steady(); }),
      controls(sound, room,
               {[this] { changed.emit(); }, [this] { return micRefusal(currentState); },
                [this](std::string const& text) { reply(text); },
                [this](std::string const& name) { playEarcon(name); }}),
      messages(HangoutLink{api, announcer, hangoutId, currentState, joined}, [&auth] { return auth.session().userId; }),
      moderator(HangoutLink{api, announcer, hangoutId, currentState, joined}),
      herald(
          everyone, currentState, [this](std::string const& text) { say(text); },
          [this](std::string const& name) { playEarcon(name); }, [this] { return now(); }),
      playEarcon([this](std::string const& name) { sound.stage.playEarcon(name, 1.0f); }) {
  // Connected last, when every member an event handler uses has been built. The connection stays
  // for all hangouts; onRealtime drops what comes while Idle.
  realtimeConnection = realtime.events.connect([this](realtime::Event const& event) { onRealtime(event); });
}

HangoutSession::~HangoutSession() {
  // The microphone lets go of the room before the room goes.
  stopMic();
  dropRoom();
}

HangoutSession::TimePoint HangoutSession::now() const { return time.steady(); }

void HangoutSession::say(std::string const& text) { announcer.announce(text, a11y::Priority::normal); }
void HangoutSession::reply(std::string const& text) { announcer.announce(text, a11y::Priority::interrupt); }

// Works on copies, so the roster itself is not touched. The user's own row takes its stage place
// and mute from local state, and a microphone that is not live shows as muted. Sorting comes last,
// over the corrected rows.
std::vector<Person> HangoutSession::people() const {
  std::vector<Person> list = everyone.present();
  for (Person& copy : list) {
    if (!copy.you) continue;
    copy.onStage = everyone.onStage();
    copy.muted = sound.microphoneLive() ? sound.microphoneMuted() : true;
  }
  sortRoster(list);
  return list;
}

// Someone counts as speaking when the room lists them as an active speaker, or when their sound
// was audible within the window. With sound last heard at 10.0 s, asking at 11.5 s names the
// person and asking at 12.0 s does not.
std::string HangoutSession::whoIsSpeaking() const {
  TimePoint const at = now();
  auto const recentlyAudible = [&](TimePoint last) {
    // A default time point means never heard. Without this test it could pass for recent sound
    // while the steady clock still reads less than two seconds.
    return last != TimePoint{} && at - last <= kSpeakingWindow;
  };
  std::vector<std::string> names;
  for (Person const& p : people()) {
    bool speaking = p.speaking;
    if (!speaking) {
      if (p.you) {
        // The user's own sound is measured by the media room.
        if (room) speaking = recentlyAudible(room->sentAudibleAt());
      } else if (auto const v = sound.stage.voice(p.identity)) {
        // Loaded atomically, because the stage's device thread may be stamping the voice at this
        // moment.
        speaking = recentlyAudible(v->lastAudible.load());
      }
    }
    if (speaking) names.push_back(p.you ? "You" : p.name);
  }
  return speakingText(names);
}

// Anything left of an earlier hangout is shut down while hangoutId still names it, then the
// per-hangout state is reset before the first request goes out. The state is Joining before the
// sound starts, so a failure there is shut down and logged like any other end.
void HangoutSession::join(std::string const& id, std::string const& topic) {
  TALVORO_CHECK_SEQUENCE(sequence);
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
  everyone.clear();
  herald.clear();
  membersReloading = false;
  messages.clear();
  sound.forget();
  rejoinAttempts = 0;
  rejoinPending = false;
  currentState = State::Joining;
  changed.emit();

  // The call is a toggle, so it is made only while content is playing; otherwise it could start
  // paused content. Shutdown does not resume it.
  if (playback.player().snapshot().state == audio::ContentPlayer::State::Playing) playback.togglePause();
  RtcRoom::startSdk();
  if (auto const error = sound.begin(pack)) {
    spdlog::warn("hangout: {}", *error);
    shutdown(*error);
    return;
  }

  // The four answers come in any order; each copes without the others.
  api.call(sdk::endpoints::getHangout(sdk::HangoutId{hangoutId}), records.renew(),
           [this](Result<sdk::models::GetHangoutResponse> result) {
             if (!result) return;  // the join goes on with the caller's title and no owner
             auto const& hangout = result.value().data;
             // The hangout can turn out to be closed while the other requests are still running;
             // shutdown cancels those too.
             if (hangout.closed_at) {
               shutdown("This hangout has ended for everyone.");
               return;
             }
             everyone.setOwner(hangout.owner.id);
             title = format::hangoutTitle(hangout.title);
             description = hangout.description.value_or("");
             // The owner's id decides whether the microphone starts open or muted. The rule is run
             // after each answer that may complete its conditions, since their order is not fixed.
             micRule();
             changed.emit();
           });
  loadMemberships();
  loadState();
  connectRoom(false);
}

// Asks for a token and connects a new room with it. `rejoin` only decides what a failed request
// does: with error status 0 a rejoin waits and tries again, while any other failure, and any
// failure of a first join, ends the hangout. The outcome of connecting itself arrives in
// onConnected.
void HangoutSession::connectRoom(bool rejoin) {
  sdk::models::IssueHangoutTokenRequest body;  // no lifetime asked for
  api.call(sdk::endpoints::Hangouts::issueHangoutToken(sdk::HangoutId{hangoutId}, body), tokens.renew(),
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
             auto previous = std::exchange(room, std::make_shared<RtcRoom>(executor, roomEvents(), roomOptions()));
             previous.reset();
             room->connect(answer.ws_url, answer.token, iceServersFrom(answer.ice_servers));
           });
}

RtcRoom::Options HangoutSession::roomOptions() const {
  RtcRoom::Options options;
  // The same clock as now(), so whoIsSpeaking can compare the room's sentAudibleAt with it. The
  // lambda holds the time source rather than the session.
  options.now = [source = &time] { return source->steady(); };
  return options;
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
    everyone.entry(identity).muted = muted;
    changed.emit();
  };
  events.activeSpeakers = [this](std::vector<std::string> const& identities) {
    // The views point into `identities`, which outlives this call's set.
    std::set<std::string_view> const speaking(identities.begin(), identities.end());
    // The list replaces the previous one: whoever is missing from it stops speaking, and an empty
    // list clears everyone.
    for (auto& [identity, entry] : everyone.entries()) entry.speaking = speaking.count(identity) != 0;
    changed.emit();
  };
  events.voiceReady = [this](std::string const& identity) { onVoiceReady(identity); };
  events.voiceGone = [this](std::string const& identity) { onVoiceGone(identity); };
  events.roomReconnecting = [this](bool reconnecting) { onReconnecting(reconnecting); };
  events.roomEnded = [this](RoomEnd why) { onEnded(why); };
  return events;
}

// A raised hand is told only on the change from lowered to raised, and only for someone else in
// the audience. The old flag therefore has to be read before it is overwritten, and repeated
// metadata stays silent.
void HangoutSession::onMetadata(std::string const& identity, std::string const& metadata) {
  Person& entry = everyone.entry(identity);
  bool const raised = handFromMetadata(metadata);
  if (raised && !entry.handRaised && !entry.onStage && !entry.you && herald.othersTold()) {
    herald.tell({format::NoticeKind::hand, entry.name + " raised their hand.", identity, entry.name});
  }
  entry.handRaised = raised;
  changed.emit();
}

// Builds the voice on the stage, gives it the volume the user chose for this person, if there is
// one, and only then attaches it to the room, so its first sound already has the right level.
void HangoutSession::onVoiceReady(std::string const& identity) {
  spdlog::info("hangout: playing {}", identity);
  auto const voice = sound.stage.addVoice(identity, everyone.isCentred(identity));
  if (!voice) return;
  if (auto const found = everyone.volumes().find(identity); found != everyone.volumes().end())
    voice->volume.store(found->second);
  if (room) room->attachVoice(identity, voice);
}

// Undoes onVoiceReady in reverse: the room lets go of the voice before the stage removes it.
void HangoutSession::onVoiceGone(std::string const& identity) {
  spdlog::info("hangout: stopped playing {}", identity);
  if (room) room->detachVoice(identity);
  sound.stage.removeVoice(identity);
}

void HangoutSession::onReconnecting(bool reconnecting) {
  spdlog::info("hangout: live room {}", reconnecting ? "reconnecting" : "reconnected");
  // This is the room recovering on its own connection. rejoinPending stays unset, so tick starts
  // no rejoin; the room reports when it is back, or ends and goes through onEnded.
  currentState = reconnecting ? State::Reconnecting : State::Connected;
  say(reconnecting ? "Reconnecting to the hangout" : "Reconnected");
  changed.emit();
}

void HangoutSession::onConnected(bool ok) {
  spdlog::info("hangout: live room {}", ok ? "connected" : "connect failed");
  // Kept before the counter is cleared, because the sentence spoken further down still has to tell
  // a rejoin from a first connection.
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
  herald.presence.connected(now());
  Person& self = everyone.entry(everyone.currentSelfId());
  self.present = true;
  if (self.name.empty()) self.name = "You";
  // The user's own row is named as everyone else's is: by the profile the
  // memberships bring. The first list may have been answered before the
  // token made the user a member.
  if (!everyone.profileNamed(self.identity)) reloadMembers();
  say(attempts > 0 ? "Reconnected" : "You are connected to this hangout.");
  // The state has just become Connected, which the rule requires. After a rejoin the microphone
  // was stopped, so it is started anew here: open for the owner, muted for others on the stage.
  micRule();
  changed.emit();
}

// Being removed, joining on another device and the hangout's end are final and shut the session
// down with their own sentence. Only a lost connection falls out of the switch and leads to a
// rejoin.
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

// Takes the room down and sets the time for the next try, which tick starts. Everyone is marked as
// gone, since the next room reports again who is there, and pending departures are forgotten so
// that nobody is told as leaving because of the user's own lost connection.
void HangoutSession::scheduleRejoin() {
  stopMic();
  dropRoom();
  herald.presence.forgetDepartures();
  everyone.allLeft();
  currentState = State::Reconnecting;
  std::uint32_t const n = rejoinAttempts;
  // Tries 0, 1 and 2 use their own delay and later ones keep the third: with n = 5 the index is
  // min(5, 2) = 2. The counter returns to 0 on a successful connection or a new join, and the
  // number of tries has no limit.
  auto const delay = kRejoinDelays[std::min<std::uint32_t>(n, 2)];
  rejoinAttempts = n + 1;
  rejoinAt = now() + delay;
  rejoinPending = true;
  spdlog::info("hangout: rejoining in {} s (attempt {})", delay.count(), rejoinAttempts);
  changed.emit();
}

// Asks for the hangout before a new token, because it may have been closed while the user was cut
// off. Error status 0 schedules another try; any other error ends the stay. On success the state
// rows are loaded afresh, as stage places may have changed meanwhile.
void HangoutSession::rejoin() {
  api.call(sdk::endpoints::getHangout(sdk::HangoutId{hangoutId}), records.renew(),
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

// Starts the microphone once three things hold: the room is connected, the user is on the stage
// and the microphone is not live yet. The last makes repeated calls harmless, so callers run it
// whenever one of the conditions may have changed.
void HangoutSession::micRule() {
  if (currentState != State::Connected || !everyone.onStage() || sound.microphoneLive()) return;
  // The owner talks at once; anyone else on the stage starts muted.
  startMic(!everyone.isOwner());
}

void HangoutSession::startMic(bool muted) {
  // Views are told only when the microphone really started; it returns false when already live,
  // without a room or on failure.
  if (sound.startMic(room, muted)) changed.emit();
}

void HangoutSession::stopMic() { sound.stopMic(room.get()); }

void HangoutSession::leave() {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (currentState == State::Idle) return;
  shutdown("You left the hangout.");
}

void HangoutSession::end() {
  TALVORO_CHECK_SEQUENCE(sequence);
  // Without a hangout there is nothing to close: sending the close request
  // now would name no hangout at all.
  if (currentState == State::Idle) return;
  // The user stays in the hangout until the service agrees, and a refusal leaves everything
  // running. Leaving before the answer renews `joined`, so a late answer can't shut down the next
  // hangout.
  api.call(sdk::endpoints::closeHangout(sdk::HangoutId{hangoutId}), joined.token(), [this](Result<sdk::Empty> result) {
    if (result) {
      shutdown("This hangout has ended for everyone.");
    } else {
      say("Couldn't end the hangout: " + result.error().message);
    }
  });
}

// Drives everything that waits for time to pass: held notices, departures that have waited long
// enough, the statistics, retries of extra sources and the next rejoin. Nothing here sets its own
// timer, so the caller's interval limits how exactly these are met.
void HangoutSession::tick() {
  TALVORO_CHECK_SEQUENCE(sequence);
  // Departures, statistics, extra sources and rejoins all belong to a running
  // hangout; outside one the tick has nothing to do.
  if (currentState == State::Idle) return;
  TimePoint const at = now();
  herald.tellDue(at);
  for (auto const& identity : herald.presence.settled(at)) settleLeave(identity);
  // The first tick in a connected hangout logs when nothing was logged before. After a log at 100
  // s, a tick at 129 s is skipped and one at 130 s logs again.
  if (currentState == State::Connected && (lastStatsAt == TimePoint{} || at - lastStatsAt >= kStatsPeriod)) {
    lastStatsAt = at;
    sound.logStatistics();
  }
  if (sound.pollSources(at, room.get())) changed.emit();
  if (rejoinPending && at >= rejoinAt) {
    // Cleared before the request goes out, so the following ticks don't send it again while the
    // answer is awaited. A failed try sets it again through scheduleRejoin.
    rejoinPending = false;
    rejoin();
  }
}

// Outside a hangout only the facts about the sound are given, since the title and id of the last
// one may still be stored.
std::vector<std::pair<std::string, std::string>> HangoutSession::reportFacts() const {
  std::vector<std::pair<std::string, std::string>> facts;
  if (currentState != State::Idle) {
    facts.emplace_back("hangout", title + " (" + hangoutId + "), " + stateName(currentState));
    facts.emplace_back("people", rosterFacts(people()));
  }
  for (auto& fact : sound.reportFacts()) facts.push_back(std::move(fact));
  return facts;
}

// Ends the stay from any state. The chat lines are left for the views until the next join clears
// them. Saves sent by edit have their own scope, which is deliberately not among those renewed
// here.
void HangoutSession::shutdown(std::string const& reason) {
  if (currentState != State::Idle) {
    spdlog::info("hangout: left {}{}", hangoutId, reason.empty() ? std::string() : " (" + reason + ")");
  }
  // No answer owed to this hangout reaches the next one.
  for (CancelScope* scope : {&records, &members, &states, &tokens, &joined}) scope->renew();
  stopMic();
  dropRoom();
  sound.end();
  currentState = State::Idle;
  rejoinPending = false;
  everyone.clear();
  herald.clear();
  // The answer that would reset this flag has just been cancelled, so it is reset by hand;
  // otherwise reloadMembers would do nothing from then on.
  membersReloading = false;
  changed.emit();
  // An empty reason is the silent end used when joining another hangout: nothing is spoken and
  // `ended` is not emitted. With a reason the signal comes last, when the session is already Idle
  // and cleared.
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

// Applies one event by its type; an event for another hangout is dropped, and so are unknown
// types. Called through onRealtime, which catches what reading the payload may throw.
void HangoutSession::applyRealtime(realtime::Event const& event) {
  if (!event.data.is_object() || textAt(event.data, "hangout_id") != hangoutId) return;
  spdlog::info("hangout: realtime {}", event.type);
  if (event.type == realtime::events::hangoutState) {
    auto const row = event.data.find("participant");
    if (row != event.data.end()) applyState(*row);
  } else if (event.type == realtime::events::hangoutRole) {
    auto const membership = event.data.find("membership");
    if (membership == event.data.end() || !membership->is_object()) {
      // Without a usable membership the event still says that a role changed, so the whole list is
      // fetched instead.
      loadMemberships();
      return;
    }
    std::string const identity = textAt(*membership, "profile_id");
    std::string role = textAt(*membership, "role");
    // Both texts are read before the roster is touched, so a payload that fails to read leaves the
    // entry as it was.
    everyone.entry(identity).role = std::move(role);
    changed.emit();
  } else if (event.type == realtime::events::hangoutChat) {
    auto const message = event.data.find("message");
    if (message != event.data.end() && message->is_object()) addChat(*message);
  }
}

void HangoutSession::addChat(nlohmann::json const& message) {
  ChatLine const* line = messages.receive(message);
  // Null means the line is already listed, as when the answer to the user's own send came before
  // this event.
  if (line == nullptr) return;
  // The user's own lines are neither sounded nor spoken here.
  if (!line->mine)
    herald.tell({format::NoticeKind::chat, line->senderName + ": " + line->text, line->senderId, line->senderName});
}

// Enters a person into the roster and decides whether the arrival is told. People who were there
// before the user are listed silently, and so is someone who comes back before their departure was
// settled.
void HangoutSession::onJoined(RtcPerson const& who, bool alreadyThere) {
  bool const back = herald.presence.back(who.identity);
  spdlog::info("hangout: {} {} ({})", who.identity, back ? "back" : alreadyThere ? "already here" : "joined",
               !who.publishing ? "no mic" : who.muted ? "mic muted" : "mic on");
  Person& entry = everyone.entry(who.identity);
  // onLeft leaves `present` set while a departure waits, so a person with a brief dropout is found
  // present here and gets no arrival notice.
  bool const wasPresent = std::exchange(entry.present, true);
  if (entry.name.empty()) {
    // A room name that reads as nothing once cleaned names the person by identity.
    std::string name = format::cleanDisplayText(who.name);
    entry.name = name.empty() ? who.identity : std::move(name);
  }
  // Someone who publishes no microphone is shown as muted.
  entry.muted = who.publishing ? who.muted : true;
  entry.handRaised = handFromMetadata(who.metadata);
  bool const told = !alreadyThere && !wasPresent && herald.othersTold();
  // The sound plays at once; only the spoken part may have to wait for a name.
  if (told) herald.presenceSound(entry.owner || entry.onStage ? "join-stage" : "join-audience");
  // Known so far only by the room's name for them (often the login name):
  // the memberships bring the name the lists show, and the arrival is told
  // once they have come.
  if (!everyone.profileNamed(who.identity)) {
    // Held before the request is made, so its answer finds the arrival waiting. loadMemberships
    // releases held arrivals even when it fails.
    if (told) herald.presence.hold(who.identity);
    reloadMembers();
  } else if (told) {
    herald.tellArrival(who.identity);
  }
  changed.emit();
}

// Starts a departure rather than completing it: the person stays present in the roster until tick
// finds the wait over and calls settleLeave. Someone unknown or already absent is passed over.
void HangoutSession::onLeft(std::string const& identity) {
  Person* const found = everyone.find(identity) ? &everyone.entry(identity) : nullptr;
  if (found == nullptr || !found->present) return;
  // A second report for the same person must not start the wait again or remove the voice twice.
  if (herald.presence.isDeparting(identity)) return;
  spdlog::info("hangout: {} left", identity);
  found->speaking = false;
  herald.presence.depart(identity, now());
  // The voice goes silent at once, its stream let go with it; only the roster
  // entry waits.
  if (room) room->detachVoice(identity);
  sound.stage.removeVoice(identity);
  changed.emit();
}

// Completes a departure once its wait is over. The entry stays in the roster, marked absent, so
// its name and role are still known. The owner counts as being on the stage for the sound and the
// sentence, even when the stage flag is not set.
void HangoutSession::settleLeave(std::string const& identity) {
  if (everyone.find(identity) == nullptr || !everyone.find(identity)->present) return;
  Person& entry = everyone.entry(identity);
  entry.present = false;
  if (herald.othersTold()) {
    bool const stageLike = entry.onStage || entry.owner;
    herald.presenceSound(stageLike ? "leave-stage" : "leave-audience");
    say(entry.name + (stageLike ? " left the stage." : " left the audience."));
  }
  changed.emit();
}

// Applies one participant row from an event, and tells what changed by comparing the entry before
// and after. A row that can't be read is not guessed at: the whole state is loaded again instead.
void HangoutSession::applyState(nlohmann::json const& json) {
  sdk::models::HangoutParticipant row;
  std::string unreadable;
  try {
    row = json.get<sdk::models::HangoutParticipant>();
  } catch (std::exception const& e) {
    unreadable = e.what();
  }
  // The reader takes a missing or non-object profile as an empty one; a
  // row that names nobody can't be applied to anyone.
  if (unreadable.empty() && row.profile.id.empty()) unreadable = "the participant has no profile id";
  if (!unreadable.empty()) {
    spdlog::warn("hangout.state: {}", unreadable);
    loadState();
    return;
  }
  // A reference to the live entry, so the two flags have to be copied out before applyStateRow
  // changes it; compared afterwards, they would show no difference.
  Person const& entry = everyone.entry(row.profile.id);
  bool const wasOnStage = entry.onStage;
  bool const wasRaised = entry.handRaised;
  everyone.applyStateRow(row);
  herald.tellHeld(false);
  // The room's metadata and this event both raise the hand; whichever comes
  // first is told, the other finds the hand raised already.
  if (!wasRaised && entry.handRaised && entry.present && !entry.onStage && !entry.you && herald.othersTold())
    herald.tell({format::NoticeKind::hand, entry.name + " raised their hand.", entry.identity, entry.name});
  // Only a real change of place goes on: a row with is_speaker true for someone already on the
  // stage neither speaks nor touches the microphone.
  if (row.is_speaker != wasOnStage) setOnStage(row.profile.id, row.is_speaker, true);
  changed.emit();
}

// Moves a person between stage and audience. For the user it also starts or stops the microphone
// and always speaks; `announce` only concerns other people.
void HangoutSession::setOnStage(std::string const& identity, bool on, bool announce) {
  Person& entry = everyone.entry(identity);
  entry.onStage = on;
  if (entry.you) {
    if (on) {
      say("You moved to the stage. Your microphone is muted: Control Shift M to talk.");
      // Muted even for the owner, to match the sentence just spoken; micRule, by contrast, opens
      // the owner's microphone. Before the room is connected nothing starts here, and onConnected
      // runs the rule later.
      if (currentState == State::Connected && !sound.microphoneLive()) startMic(true);
    } else {
      say("You moved to the audience.");
      stopMic();
    }
    return;
  }
  if (announce && herald.othersTold()) say(entry.name + (on ? " moved to the stage." : " moved to the audience."));
}

// Loads all state rows at once. They are applied without setOnStage, so moves and hands found this
// way are not told one by one; the microphone is left to micRule. Renewing the scope means only
// the latest request is answered.
void HangoutSession::loadState() {
  api.call(
      sdk::endpoints::hangoutState(sdk::HangoutId{hangoutId}), states.renew(),
      [this](Result<sdk::models::ListHangoutStateResponse> result) {
        if (!result) {
          spdlog::warn("hangout: state not loaded: {}", result.error().message);
          return;
        }
        for (auto const& row : result.value().data.participants) everyone.applyStateRow(row);
        herald.tellHeld(false);
        micRule();
        changed.emit();
      });
}

void HangoutSession::loadMemberships() {
  api.call(
      sdk::endpoints::hangoutMemberships(sdk::HangoutId{hangoutId}), members.renew(),
      [this](Result<sdk::models::ListMembershipsResponse> result) {
        // Reset before the result is looked at, so a failed load doesn't block the next reload.
        membersReloading = false;
        if (!result) {
          spdlog::warn("hangout: members not loaded: {}", result.error().message);
          // Passed as true after a failure too, so that held arrivals don't wait for names that
          // didn't come; the state rows pass false.
          herald.tellHeld(true);
          return;
        }
        for (auto const& member : result.value().data.memberships)
          everyone.applyMembership(member.profile_id, member.role, member.profile);
        herald.tellHeld(true);
        micRule();
        changed.emit();
      });
}

void HangoutSession::reloadMembers() {
  // A burst of arrivals shares one request: three unnamed people joining before the answer cause a
  // single load. A direct loadMemberships meanwhile replaces the running request, and its own
  // answer clears the flag.
  if (membersReloading) return;
  membersReloading = true;
  loadMemberships();
}

// Sends only the texts that differ from the stored ones: with a new title and the same
// description, the body holds just the title. When neither differs, `done` hears true at once and
// nothing is sent.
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
  CancelToken hangoutLasts = joined.token();
  api.call<sdk::models::HangoutSuccessResponse>(
      sdk::endpoints::Hangouts::updateHangout(sdk::HangoutId{hangoutId}, body), edits.token(),
      [this, hangoutLasts, token = std::move(token), done = std::move(done)](
          Result<sdk::models::HangoutSuccessResponse> result) {
        if (!result) {
          // A form that was closed hears nothing of a failed save, neither spoken nor through
          // `done`.
          if (!token.cancelled()) {
            reply("Couldn't save: " + result.error().message);
            if (done) done(false);
          }
          return;
        }
        if (!hangoutLasts.cancelled()) {
          // Taken from the service's answer rather than from the form, so the session shows what
          // was really stored.
          title = format::hangoutTitle(result.value().data.title);
          description = result.value().data.description.value_or("");
          changed.emit();
        }
        if (!token.cancelled() && done) done(true);
      });
}

void HangoutSession::setHandRaised(bool up) {
  TALVORO_CHECK_SEQUENCE(sequence);
  // Only a connected hangout has a hand to raise.
  if (currentState != State::Connected) return;
  sdk::models::RaiseHandRequest body;
  body.state = up ? "raised" : "none";
  // The hand is changed and spoken of only after the service has taken it; a refusal leaves the
  // flag as it was and reads out the error.
  api.call<sdk::Empty>(sdk::endpoints::Hangouts::toggleHand(sdk::HangoutId{hangoutId}, body), joined.token(),
                       [this, up](Result<sdk::Empty> result) {
                         if (!result) {
                           reply(result.error().message);
                           return;
                         }
                         everyone.entry(everyone.currentSelfId()).handRaised = up;
                         reply(up ? "You raised your hand." : "You lowered your hand.");
                         changed.emit();
                       });
}

void HangoutSession::setPersonVolume(std::string const& identity, float volume) {
  TALVORO_CHECK_SEQUENCE(sequence);
  // The roster returns the value it keeps, and that one, not the argument, goes to the voice and
  // the signal. A person without a voice right now gets it in onVoiceReady.
  float const value = everyone.setVolume(identity, volume);
  if (auto const v = sound.stage.voice(identity)) v->volume.store(value);
  volumeChanged.emit(identity, value);
  changed.emit();
}

// Set in both places: the stage changes a voice that is playing, and the roster remembers the
// choice for the next time onVoiceReady adds one.
void HangoutSession::setCentred(std::string const& identity, bool on) {
  TALVORO_CHECK_SEQUENCE(sequence);
  everyone.setCentred(identity, on);
  sound.stage.setCentred(identity, on);
  centredChanged.emit(identity, on);
  changed.emit();
}

}  // namespace talvoro::hangout
