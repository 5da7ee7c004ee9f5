// The one hangout the user is in, as the main window and the room view see
// it: a thin front over the owners of its concerns (the roster of people and
// roles, the chat, the sound with its microphone and mixer), which itself
// keeps the connection with its rejoins, the requests and what is said of
// them. The application keeps one for the whole run; it is idle outside a
// hangout.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/cancel.h"
#include "base/signal.h"
#include "format/notice_merge.h"
#include "hangout/chat_log.h"
#include "hangout/hangout_audio.h"
#include "hangout/moderation_calls.h"
#include "hangout/presence.h"
#include "hangout/records.h"
#include "hangout/room_token.h"
#include "hangout/roster.h"
#include "hangout/rtc_room.h"
#include "sdk/request.h"

namespace talvoro {
class Executor;
class TimeSource;
}
namespace talvoro::api {
class ApiClient;
}
namespace talvoro::auth {
class AuthManager;
}
namespace talvoro::realtime {
class RealtimeService;
struct Event;
}
namespace talvoro::sdk::models {
struct HangoutParticipant;
struct Profile;
struct TokenResponseIceServersItem;
}  // namespace talvoro::sdk::models
namespace talvoro::a11y {
class Announcer;
}
namespace talvoro::playback {
class PlaybackController;
}
namespace talvoro::audio {
class Hub;
class SoundPack;
}

namespace talvoro::hangout {

class HangoutSession {
 public:
  enum class State : std::int32_t { Idle = 0, Joining = 1, Connected = 2, Reconnecting = 3 };
  using TimePoint = std::chrono::steady_clock::time_point;

  // Waits before each rejoin attempt: the first, the second, and every one after.
  static constexpr std::chrono::seconds kRejoinDelays[] = {std::chrono::seconds(3), std::chrono::seconds(10),
                                                           std::chrono::seconds(30)};

  // The microphone and the extra sources open on the process-wide audio hub.
  // Every wait and stamp of the session reads `time`'s steady clock (the
  // application's time source; tests move theirs on).
  HangoutSession(Executor& executor, api::ApiClient& api, auth::AuthManager& auth, realtime::RealtimeService& realtime,
                 a11y::Announcer& announcer, playback::PlaybackController& playback, audio::SoundPack const& pack,
                 TimeSource& time);
  HangoutSession(Executor& executor, api::ApiClient& api, auth::AuthManager& auth, realtime::RealtimeService& realtime,
                 a11y::Announcer& announcer, playback::PlaybackController& playback, audio::SoundPack const& pack,
                 TimeSource& time, audio::Hub& hub);
  ~HangoutSession();
  HangoutSession(HangoutSession const&) = delete;
  HangoutSession& operator=(HangoutSession const&) = delete;

  Signal<> changed;
  Signal<ChatLine const&> chatAdded;
  Signal<std::string const&, float> volumeChanged;
  Signal<std::string const&, bool> centredChanged;
  Signal<> mixerChanged;
  Signal<std::string const&> ended;

  // Read-only state for the views.
  State state() const { return currentState; }
  std::string const& id() const { return hangoutId; }
  std::string const& hangoutTitle() const { return title; }
  std::string const& hangoutDescription() const { return description; }
  std::vector<ChatLine> const& chatLines() const { return chat.lines(); }
  bool microphoneMuted() const { return sound.microphoneMuted(); }
  bool microphoneLive() const { return sound.microphoneLive(); }
  AudioSettings const& audioSettings() const { return sound.audioSettings(); }
  bool extrasSending() const { return sound.extrasSending(); }
  std::vector<ExtraInput> const& extraInputs() const { return sound.mix.sources(); }
  float microphoneGain() const { return sound.mix.micGain.load(); }
  std::map<std::string, float> const& personVolumes() const { return roster.volumes(); }
  std::set<std::string> const& centredPeople() const { return roster.centred(); }
  HangoutStage& hangoutStage() { return sound.stage; }
  MicCapture const& microphone() const { return sound.mic; }
  SendMix& sendMix() { return sound.mix; }
  SendMix const& sendMix() const { return sound.mix; }
  std::string const& hangoutOwnerId() const { return roster.owner(); }

  // The saved per-person volumes and centring, replaced as a whole at start-up.
  void replaceVolumes(std::map<std::string, float> saved) { roster.replaceVolumes(std::move(saved)); }
  void replaceCentred(std::set<std::string> saved) { roster.replaceCentred(std::move(saved)); }

  // People.
  std::string selfId() const;
  Person const* person(std::string const& identity) const { return roster.find(identity); }
  // Everyone present, in roster order: the owner, the stage, raised hands,
  // the rest; each group by name in byte order.
  std::vector<Person> people() const;
  float personVolume(std::string const& identity) const { return roster.volume(identity); }
  bool onStage() const;
  bool handRaised() const;
  std::string whoIsSpeaking() const;

  // Ranks and permissions.
  static int rank(Person const& person) { return rankOf(person); }
  bool isOwner() const;
  bool isModerator() const;
  bool canEnd() const { return mayEnd(roster.self()); }
  bool canModerate(Person const& target) const { return mayModerate(roster.self(), target); }
  bool canChangeRoles(Person const& target) const { return mayChangeRoles(roster.self(), target); }

  // Moderation of another person. None checks the permissions (the views
  // ask first); a success changes nothing here: the service's events bring
  // the new stage, hand and role values.
  void bringToStage(std::string const& identity);
  void lowerHand(std::string const& identity);
  void moveToAudience(std::string const& identity);
  void setRole(std::string const& identity, std::string const& role);
  void kick(std::string const& identity);
  void ban(std::string const& identity, std::optional<std::int64_t> minutes);
  // Saves a changed title and description. `token` is the form's: cancelling
  // it drops only `done`; a success still updates the session.
  void edit(std::string const& newTitle, std::string const& newDescription, CancelToken token,
            std::function<void(bool)> done);
  void sendChat(std::string const& text, std::function<void(bool)> done);

  // Labelled facts about the hangout for a problem report.
  std::vector<std::pair<std::string, std::string>> reportFacts() const;

  // Joining, leaving and ending.
  void join(std::string const& id, std::string const& title);
  void leave();
  void end();
  void tick();

  // Audio controls.
  void setAudioSettings(AudioSettings const& next) {
    if (sound.setAudioSettings(next, room)) changed.emit();
  }
  // The saved sources and microphone gain, once at start-up: no rule, no signal.
  void setMixer(std::vector<ExtraInput> inputs, float micGain) { sound.setMixer(std::move(inputs), micGain); }
  void setMicGain(float gain) {
    sound.setMicGain(gain);
    mixerEdited();
  }
  // After the send mix was changed directly: the mute rule and the signals.
  void mixerEdited();
  // False when a source of that name is there already.
  bool addSource(ExtraInput input) {
    if (!sound.addSource(std::move(input))) return false;
    mixerEdited();
    return true;
  }
  void removeSource(std::string const& name) {
    sound.removeSource(name);
    mixerEdited();
  }
  void setSourceGain(std::string const& name, float gain) {
    sound.setSourceGain(name, gain);
    mixerEdited();
  }
  void setSourceEnabled(std::string const& name, bool on) {
    sound.setSourceEnabled(name, on);
    mixerEdited();
  }
  // Starts the microphone into the echo canceller, the send mix and the
  // room; the error text when it cannot.
  std::optional<std::string> startCapture() { return sound.startCapture(room); }
  void updateEcho() { sound.updateEcho(); }
  // Opens or closes the extra sources with the microphone; names those that
  // failed to open.
  std::string updateExtras() { return sound.updateExtras(room.get()); }
  // Hands the microphone's mute to the published track.
  void applyMute() { sound.applyMute(room.get()); }
  void setMicMuted(bool muted);
  void setExtrasOn(bool on) {
    if (sound.setExtrasOn(on, room.get())) changed.emit();
  }
  void setHandRaised(bool up);
  void setPersonVolume(std::string const& identity, float volume);
  void setCentred(std::string const& identity, bool on);

 private:
  friend class HangoutSessionTestPeer;

  Person& personFor(std::string const& identity) { return roster.entry(identity); }
  void onRealtime(realtime::Event const& event);
  void applyRealtime(realtime::Event const& event);
  void addChat(nlohmann::json const& message);
  void onJoined(RtcPerson const& person, bool alreadyThere);
  void onLeft(std::string const& identity);
  void settleLeave(std::string const& identity);
  void applyState(nlohmann::json const& row);
  void setOnStage(std::string const& identity, bool on, bool announce);
  void loadState();
  void loadMemberships();
  // Asks for the memberships again unless that answer is still owed.
  void reloadMembers();
  // Tells the held arrivals of people now named by their profile, or all.
  void tellHeld(bool all);
  void tellArrival(std::string const& identity);
  void act(ModerationCall call);
  void earcon(std::string const& name);
  void presenceSound(std::string const& name);
  bool othersAnnounced() const;
  void shutdown(std::string const& reason);
  void connectRoom(bool rejoin);
  RtcEvents roomEvents();
  // The room stamps the user's audible blocks with the session's clock.
  RtcRoom::Options roomOptions() const;
  void onConnected(bool ok);
  void onEnded(RoomEnd reason);
  void onMetadata(std::string const& identity, std::string const& metadata);
  void onVoiceReady(std::string const& identity);
  void onVoiceGone(std::string const& identity);
  void onReconnecting(bool reconnecting);
  void scheduleRejoin();
  void rejoin();
  // Closes the room; its callbacks not yet run are dropped.
  void dropRoom();
  // Once connected, the user on the stage goes live: the owner talking, anyone
  // else muted. Run on the connection and on every answer that may put the
  // user on the stage or make them the owner.
  void micRule();
  void startMic(bool muted);
  void stopMic();
  void say(std::string const& text);
  void reply(std::string const& text);
  // Chat lines and raised hands: told at once, or held and told merged with
  // those that follow (each told chat line with its sound).
  void tell(format::SpokenNotice notice);
  void tellNow(format::NoticeKind kind, std::string const& text);
  // The steady clock of the time source.
  TimePoint now() const;

  Executor& executor;
  api::ApiClient& api;
  auth::AuthManager& auth;
  realtime::RealtimeService& realtime;
  a11y::Announcer& announcer;
  playback::PlaybackController& playback;
  audio::SoundPack const& pack;
  TimeSource& time;

  State currentState = State::Idle;
  std::string hangoutId;
  std::string title;
  std::string description;
  Roster roster;
  Presence presence;
  bool membersReloading = false;
  ChatLog chat;
  // Bursts of chat lines and hands, told on the tick when their window closes.
  format::NoticeMerger notices;
  HangoutAudio sound;
  // Shared with the microphone's callback while it runs, which therefore
  // never sends into a destroyed room; the session stops the microphone
  // before it lets a room go.
  std::shared_ptr<RtcRoom> room;
  // One scope per kind of request. The newest hangout record, member list,
  // participant state and token win over older ones still owed; `joined`
  // holds the answers of the hangout now joined (moderation, hand, chat,
  // closing) and is renewed when it ends; edits outlive the hangout.
  CancelScope records;
  CancelScope members;
  CancelScope states;
  CancelScope tokens;
  CancelScope joined;
  CancelScope edits;
  TimePoint lastStatsAt{};
  std::uint32_t rejoinAttempts = 0;
  TimePoint rejoinAt{};
  bool rejoinPending = false;
  // Plays an earcon by its short name at once; tests listen in.
  std::function<void(std::string const&)> playEarcon;
  Connection realtimeConnection;
};

// Why the microphone can't be muted or unmuted while it isn't live: outside a
// hangout, or in the audience.
std::string micRefusal(HangoutSession::State state);


}  // namespace talvoro::hangout
