// The one hangout the user is in, as the main window and the room view see
// it: a thin front that keeps the connection with its rejoins, the joining
// and leaving, and what needs more than one owner; the views reach each
// owner (the roster of people and roles, the sound with its microphone and
// mixer, the chat, moderation) through the narrow interface it lends them.
// The application keeps one for the whole run; it is idle outside a hangout.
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
#include "base/sequence_checker.h"
#include "base/signal.h"
#include "hangout/audio_controls.h"
#include "hangout/chat_log.h"
#include "hangout/hangout_audio.h"
#include "hangout/hangout_chat.h"
#include "hangout/hangout_link.h"
#include "hangout/herald.h"
#include "hangout/moderation.h"
#include "hangout/records.h"
#include "hangout/room_token.h"
#include "hangout/roster.h"
#include "hangout/roster_view.h"
#include "hangout/rtc_room.h"
#include "hangout/sound_controls.h"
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
  using State = HangoutState;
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
  Signal<std::string const&, float> volumeChanged;
  Signal<std::string const&, bool> centredChanged;
  Signal<std::string const&> ended;

  // The hangout itself.
  State state() const { return currentState; }
  std::string const& id() const { return hangoutId; }
  std::string const& hangoutTitle() const { return title; }
  std::string const& hangoutDescription() const { return description; }

  // The owners the views reach: the people and the user's standing, the
  // sound with its microphone and mixer, the chat, and moderating others.
  RosterView const& roster() const { return everyone; }
  RosterView& roster() { return everyone; }
  AudioControls& audio() { return controls; }
  AudioControls const& audio() const { return controls; }
  HangoutChat& chat() { return messages; }
  HangoutChat const& chat() const { return messages; }
  Moderation& moderation() { return moderator; }

  // What needs more than one owner. Everyone present, in roster order (the
  // owner, the stage, raised hands, the rest; each group by name in byte
  // order), the user's own row with their microphone's mute.
  std::vector<Person> people() const;
  std::string whoIsSpeaking() const;
  // The user's volume and centring for a person, kept and heard on the stage.
  void setPersonVolume(std::string const& identity, float volume);
  void setCentred(std::string const& identity, bool on);
  void setHandRaised(bool up);

  // Saves a changed title and description. `token` is the form's: cancelling
  // it drops only `done`; a success still updates the session.
  void edit(std::string const& newTitle, std::string const& newDescription, CancelToken token,
            std::function<void(bool)> done);

  // Labelled facts about the hangout for a problem report.
  std::vector<std::pair<std::string, std::string>> reportFacts() const;

  // Joining, leaving and ending.
  void join(std::string const& id, std::string const& title);
  void leave();
  void end();
  void tick();

 private:
  friend class HangoutSessionTestPeer;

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
  Roster everyone;
  bool membersReloading = false;
  HangoutAudio sound;
  // Shared with the microphone's callback while it runs, which therefore
  // never sends into a destroyed room; the session stops the microphone
  // before it lets a room go.
  std::shared_ptr<RtcRoom> room;
  SoundControls controls;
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
  HangoutChat messages;
  Moderation moderator;
  Herald herald;
  TimePoint lastStatsAt{};
  std::uint32_t rejoinAttempts = 0;
  TimePoint rejoinAt{};
  bool rejoinPending = false;
  // Plays an earcon by its short name at once; tests listen in.
  std::function<void(std::string const&)> playEarcon;
  Connection realtimeConnection;
  TALVORO_SEQUENCE_CHECKER(sequence);  // the GUI thread
};

// Why the microphone can't be muted or unmuted while it isn't live: outside a
// hangout, or in the audience.
std::string micRefusal(HangoutSession::State state);


}  // namespace talvoro::hangout
