// The one hangout the user is in: its state, people, chat, audio settings and
// mixer, and the operations the main window and the room view call. The
// application keeps one for the whole run; it is idle outside a hangout.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/cancel.h"
#include "base/signal.h"
#include "hangout/hangout_stage.h"
#include "hangout/records.h"
#include "hangout/rtc_room.h"
#include "sdk/request.h"

namespace talvoro {
class Executor;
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
}  // namespace talvoro::sdk::models
namespace talvoro::a11y {
class Announcer;
}
namespace talvoro::playback {
class PlaybackController;
}
namespace talvoro::audio {
class SoundPack;
}

namespace talvoro::hangout {

class HangoutSession {
 public:
  enum class State : std::int32_t { Idle = 0, Joining = 1, Connected = 2, Reconnecting = 3 };
  using TimePoint = std::chrono::steady_clock::time_point;

  HangoutSession(Executor& executor, api::ApiClient& api, auth::AuthManager& auth, realtime::RealtimeService& realtime,
                 a11y::Announcer& announcer, playback::PlaybackController& playback, audio::SoundPack const& pack);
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
  std::vector<ChatLine> const& chatLines() const { return chat; }
  bool microphoneMuted() const { return micMuted; }
  bool microphoneLive() const { return micLive; }
  AudioSettings const& audioSettings() const { return settings; }
  bool extrasSending() const { return extrasOn; }
  std::vector<ExtraInput> const& extraInputs() const { return inputs; }
  float microphoneGain() const { return micGain; }
  std::map<std::string, float> const& personVolumes() const { return volumes; }
  std::set<std::string> const& centredPeople() const { return centred; }
  HangoutStage& hangoutStage() { return stage; }
  std::string const& hangoutOwnerId() const { return ownerId; }

  // The saved per-person volumes and centring, replaced as a whole at start-up.
  void replaceVolumes(std::map<std::string, float> saved);
  void replaceCentred(std::set<std::string> saved);

  // People.
  std::string selfId() const;
  Person const* person(std::string const& identity) const;
  // Everyone present, in roster order: the owner, the stage, raised hands,
  // the rest; each group by name in byte order.
  std::vector<Person> people() const;
  float personVolume(std::string const& identity) const;
  bool onStage() const;
  bool handRaised() const;
  std::string whoIsSpeaking() const;

  // Ranks and permissions.
  static int rank(Person const& person);
  bool isOwner() const;
  bool isModerator() const;
  bool canEnd() const;
  bool canModerate(Person const& target) const;
  bool canChangeRoles(Person const& target) const;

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
  void setAudioSettings(AudioSettings const& next);
  void setMixer(std::vector<ExtraInput> inputs, float micGain);
  void setMicMuted(bool muted);
  void setExtrasOn(bool on);
  void setHandRaised(bool up);
  void setPersonVolume(std::string const& identity, float volume);
  void setCentred(std::string const& identity, bool on);

 private:
  friend class HangoutSessionTestPeer;

  Person& personFor(std::string const& identity);
  void onRealtime(realtime::Event const& event);
  void applyRealtime(realtime::Event const& event);
  void addChat(nlohmann::json const& message);
  void logStatistics();
  void onJoined(RtcPerson const& person, bool alreadyThere);
  void onLeft(std::string const& identity);
  void settleLeave(std::string const& identity);
  void applyState(nlohmann::json const& row);
  void applyStateRow(sdk::models::HangoutParticipant const& row);
  void setOnStage(std::string const& identity, bool on, bool announce);
  void loadState();
  void loadMemberships();
  void act(std::string failText, sdk::Request request);
  void sound(std::string const& name);
  void presenceSound(std::string const& name);
  bool othersAnnounced() const;
  void shutdown(std::string const& reason);
  void stopMic();
  void say(std::string const& text);
  void reply(std::string const& text);
  // The steady clock; tests move it.
  TimePoint now() const;

  Executor& executor;
  api::ApiClient& api;
  auth::AuthManager& auth;
  realtime::RealtimeService& realtime;
  a11y::Announcer& announcer;
  playback::PlaybackController& playback;
  audio::SoundPack const& pack;

  State currentState = State::Idle;
  std::string hangoutId;
  std::string title;
  std::string description;
  std::string ownerId;
  std::map<std::string, Person> peopleById;
  std::map<std::string, TimePoint> departing;
  std::map<std::string, float> volumes;
  std::set<std::string> centred;
  std::vector<ChatLine> chat;
  bool micMuted = true;
  bool micLive = false;
  bool trackMuted = false;
  bool trackMutedSent = false;
  AudioSettings settings;
  // What the send mix will carry: the extra sources and the microphone gain.
  std::vector<ExtraInput> inputs;
  float micGain = 1.0f;
  bool extrasOn = false;
  HangoutStage stage;
  CancelToken cancel;
  TimePoint connectedAt{};
  std::uint64_t lastClipped = 0;
  TimePoint lastPresenceSound{};
  TimePoint lastStatsAt{};
  TimePoint lastRetryAt{};
  std::uint32_t rejoinAttempts = 0;
  TimePoint rejoinAt{};
  bool rejoinPending = false;
  std::function<TimePoint()> clock;
  // Plays an earcon by its short name at once; tests listen in.
  std::function<void(std::string const&)> playEarcon;
  Signal<realtime::Event const&>::Connection realtimeConnection;
};

// "anna", "anna and Bob", "anna, Bob and Cleo".
std::string joinNames(std::vector<std::string> const& names);

// Whether a person's room metadata says their hand is raised: only a JSON
// object whose "handRaised" is true does; anything else is a lowered hand.
bool handFromMetadata(std::string const& metadata);

// A profile's display name; "Someone" when it has none.
std::string profileName(sdk::models::Profile const& profile);

// The moderation requests, each with the sentence that starts its failure.
struct ModerationCall {
  std::string failText;
  sdk::Request request;
};
ModerationCall bringToStageCall(std::string const& hangoutId, std::string const& identity);
ModerationCall lowerHandCall(std::string const& hangoutId, std::string const& identity);
ModerationCall moveToAudienceCall(std::string const& hangoutId, std::string const& identity);
ModerationCall setRoleCall(std::string const& hangoutId, std::string const& identity, std::string const& role);
ModerationCall kickCall(std::string const& hangoutId, std::string const& identity);
ModerationCall banCall(std::string const& hangoutId, std::string const& identity, std::optional<std::int64_t> minutes);

}  // namespace talvoro::hangout
