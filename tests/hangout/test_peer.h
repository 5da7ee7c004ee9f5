// Test access to the hangout session and its stage: put the session in any
// state, start the stage on a recording engine, and see what was played.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hangout/hangout_session.h"
#include "hangout/hangout_stage.h"

namespace talvoro::hangout {

// Records what the stage loaded and played; refuses loads or plays on demand.
class RecordingStageEngine : public StageEngine {
 public:
  struct Record {
    std::vector<std::string> loaded;
    std::vector<std::pair<std::string, float>> played;
    bool refuseLoads = false;
    bool refusePlays = false;
  };

  explicit RecordingStageEngine(std::shared_ptr<Record> record) : record(std::move(record)) {}

  bool loadSound(std::string const& name, std::vector<unsigned char> bytes) override {
    if (record->refuseLoads || bytes.empty()) return false;
    record->loaded.push_back(name);
    return true;
  }
  bool playStationary(std::string const& name, float gain) override {
    if (record->refusePlays) return false;
    record->played.emplace_back(name, gain);
    return true;
  }

 private:
  std::shared_ptr<Record> record;
};

class HangoutStageTestPeer {
 public:
  // Starts the stage on a recording engine and returns its record.
  static std::shared_ptr<RecordingStageEngine::Record> start(HangoutStage& stage) {
    auto record = std::make_shared<RecordingStageEngine::Record>();
    stage.engine = std::make_unique<RecordingStageEngine>(record);
    stage.started = true;
    return record;
  }
  static std::shared_ptr<Voice> addVoice(HangoutStage& stage, std::string const& identity) {
    auto& v = stage.voices[identity];
    if (!v) v = std::make_shared<Voice>();
    return v;
  }
};

class HangoutSessionTestPeer {
 public:
  using TimePoint = HangoutSession::TimePoint;

  explicit HangoutSessionTestPeer(HangoutSession& s) : session(s) {}

  void setState(HangoutSession::State state) { session.currentState = state; }
  void setHangout(std::string id, std::string title) {
    session.hangoutId = std::move(id);
    session.title = std::move(title);
  }
  void setOwner(std::string id) { session.ownerId = std::move(id); }
  // The entry of that identity, made as the session makes it.
  Person& person(std::string const& identity) { return session.personFor(identity); }
  // Makes a present person with a name; the usual way to fill a roster.
  Person& arrive(std::string const& identity, std::string const& name) {
    Person& p = session.personFor(identity);
    p.name = name;
    p.present = true;
    return p;
  }
  void setMicrophone(bool live, bool muted) {
    session.micLive = live;
    session.micMuted = muted;
  }
  void setClock(std::function<TimePoint()> clock) { session.clock = std::move(clock); }
  HangoutStage& stage() { return session.stage; }

 private:
  HangoutSession& session;
};

}  // namespace talvoro::hangout
