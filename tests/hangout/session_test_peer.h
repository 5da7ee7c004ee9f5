// Test access to the hangout session's insides: put it in any state, stand
// in for the room's events, and look at the sound's parts. Without gtest, so
// the helper processes and the benchmarks use it too.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hangout/hangout_session.h"

namespace talvoro::hangout {

class HangoutSessionTestPeer {
 public:
  using TimePoint = HangoutSession::TimePoint;

  explicit HangoutSessionTestPeer(HangoutSession& s) : session(s) {}

  void setState(HangoutSession::State state) { session.currentState = state; }
  void setHangout(std::string id, std::string title) {
    session.hangoutId = std::move(id);
    session.title = std::move(title);
  }
  // Names the owner for entries made from now on; those made already keep their flag.
  void setOwner(std::string id) { session.everyone.ownerId = std::move(id); }
  // The entry of that identity, made as the session makes it.
  Person& person(std::string const& identity) { return session.everyone.entry(identity); }
  // Makes a present person with a name; the usual way to fill a roster.
  Person& arrive(std::string const& identity, std::string const& name) {
    Person& p = session.everyone.entry(identity);
    p.name = name;
    p.present = true;
    return p;
  }
  void setMicrophone(bool live, bool muted) {
    session.sound.micLive = live;
    session.sound.micMuted = muted;
  }
  void setConnectedAt(TimePoint at) { session.herald.presence.connected(at); }
  // Every earcon the session plays, in order, in place of the stage's.
  std::shared_ptr<std::vector<std::string>> recordEarcons() {
    auto names = std::make_shared<std::vector<std::string>>();
    session.playEarcon = [names](std::string const& name) { names->push_back(name); };
    return names;
  }
  void joined(RtcPerson const& person, bool alreadyThere) { session.onJoined(person, alreadyThere); }
  void left(std::string const& identity) { session.onLeft(identity); }
  void metadata(std::string const& identity, std::string const& metadata) { session.onMetadata(identity, metadata); }
  bool departing(std::string const& identity) const { return session.herald.presence.isDeparting(identity); }
  // The sound's parts, which the views reach only through the session's controls.
  HangoutStage& stage() { return session.sound.stage; }
  MicCapture const& microphone() const { return session.sound.mic; }
  SendMix const& sendMix() const { return session.sound.mix; }
  bool echoEnabled() const { return session.sound.echo.enabled.load(); }
  bool prepareEcho() { return session.sound.echo.prepare(); }

 private:
  HangoutSession& session;
};

}  // namespace talvoro::hangout
