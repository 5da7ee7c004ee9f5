// Inside a media room: the live-room room its sequence drives, and the
// delegate that turns what the room reports into the owner's callbacks on
// the GUI thread. Shared by the room and the jobs posted to its sequence, so
// it outlives a room still closing there.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "base/executor.h"
#include "hangout/hangout_stage.h"
#include "hangout/rtc_room.h"
#include "platform/liveroom/liveroom.h"

namespace talvoro::hangout {

// Audio from a microphone.
bool isMicrophone(liveroom::TrackPublication const& publication);

struct RtcRoom::State final : liveroom::RoomDelegate, std::enable_shared_from_this<State> {
  State(Executor& executor, RtcEvents events, Options options)
      : executor(executor), events(std::move(events)), options(options) {}

  Executor& executor;
  RtcEvents events;
  Options options;
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);

  // The destruction and the sequence's last job meet here: whether the
  // room has closed, and whether the destruction gave up waiting for it.
  std::mutex partingLock;
  std::condition_variable parted;
  bool closed = false;      // guarded by partingLock
  bool leftBehind = false;  // guarded by partingLock

  std::unique_ptr<liveroom::Room> room;  // sequence only
  std::atomic<bool> closing{false};

  std::mutex tracksLock;
  std::map<std::string, std::shared_ptr<liveroom::Track>> tracks;

  // The voices pulling a person's stream; sequence only.
  std::map<std::string, std::shared_ptr<Voice>> listening;

  std::shared_ptr<liveroom::LocalAudioTrack> micTrack;  // sequence only
  std::mutex micLock;
  std::shared_ptr<liveroom::AudioSource> micSource;  // guarded by micLock
  std::atomic<std::chrono::steady_clock::time_point> sentAudible{};

  // The voice pulls nothing more; its stream closes here.
  void stopListening(std::string const& identity) {
    auto const found = listening.find(identity);
    if (found == listening.end()) return;
    found->second->listen(nullptr);
    listening.erase(found);
  }

  void attachJob(std::string const& identity, std::shared_ptr<Voice> const& voice);
  void publishJob();
  void unpublishJob();
  void muteJob(bool muted);

  // The sequence's last job, after the close: the room is closed.
  void closedJob(std::shared_ptr<spdlog::logger> const& logger);

  // Hands `fn` to the GUI thread, where it runs only while the room lives.
  void ui(std::function<void()> fn) {
    if (!alive->load()) return;
    executor.postUi([alive = alive, fn = std::move(fn)] {
      if (alive->load()) fn();
    });
  }

  void connectJob(std::string const& url, std::string const& token, std::vector<IceServer> const& ice) {
    startSdk();
    closing = false;
    room.reset();
    room = std::make_unique<liveroom::Room>();
    room->setDelegate(this);
    liveroom::RoomOptions roomOptions;
    roomOptions.autoSubscribe = true;
    roomOptions.connectTimeout = options.connectTimeout;
    if (!ice.empty()) {
      liveroom::RtcConfiguration rtc;
      rtc.iceTransportType = 2;
      rtc.continualGatheringPolicy = 0;
      for (auto const& server : ice) rtc.iceServers.push_back({server.url, server.username, server.credential});
      roomOptions.rtcConfig = std::move(rtc);
    }
    bool const ok = room->connect(url, token, roomOptions);
    std::vector<RtcPerson> present;
    if (ok) {
      for (auto const& weak : room->remoteParticipants())
        if (auto participant = weak.lock()) present.push_back(personOf(*participant));
    } else {
      spdlog::warn("hangout: live room connect failed");
      room.reset();
    }
    tell([present = std::move(present), ok](RtcEvents& ev) {
      for (auto const& person : present)
        if (ev.personJoined) ev.personJoined(person, true);
      if (ev.roomConnected) ev.roomConnected(ok);
    });
  }

  void closeRoom() {
    closing = true;
    while (!listening.empty()) stopListening(listening.begin()->first);
    {
      std::lock_guard guard(micLock);
      micSource.reset();
    }
    micTrack.reset();
    if (room) {
      room->disconnect(liveroom::reason::clientInitiated);
      room.reset();
    }
    std::lock_guard guard(tracksLock);
    tracks.clear();
  }

  // Callbacks for the owner wait here and reach the GUI thread together, in
  // one task: a room that reports thousands of changes a second costs the
  // GUI thread one task at a time, not one each.
  struct Told {
    std::function<void(RtcEvents&)> call;
    bool speakers = false;  // an active speakers list, which a newer one replaces
  };
  std::mutex toldLock;
  std::vector<Told> waiting;  // guarded by toldLock
  bool toldPosted = false;    // guarded by toldLock

  template <typename F>
  void tell(F f, bool speakers = false) {
    bool post = false;
    {
      std::lock_guard guard(toldLock);
      if (speakers && !waiting.empty() && waiting.back().speakers) {
        waiting.back().call = std::move(f);
        return;
      }
      waiting.push_back(Told{std::move(f), speakers});
      post = !std::exchange(toldPosted, true);
    }
    // `self` keeps the callbacks alive.
    if (post) ui([self = shared_from_this()] { self->runTold(); });
  }

  // GUI thread: every callback waiting, in order, until the room goes.
  void runTold() {
    std::vector<Told> batch;
    {
      std::lock_guard guard(toldLock);
      batch.swap(waiting);
      toldPosted = false;
    }
    for (auto& told : batch) {
      if (!alive->load()) return;  // a callback ended the room
      told.call(events);
    }
  }

  void onParticipantConnected(liveroom::ParticipantConnectedEvent const& e) override {
    if (!e.participant) return;
    tell([person = personOf(*e.participant)](RtcEvents& ev) {
      if (ev.personJoined) ev.personJoined(person, false);
    });
  }
  void onParticipantDisconnected(liveroom::ParticipantDisconnectedEvent const& e) override {
    if (!e.participant) return;
    tell([identity = e.participant->identity()](RtcEvents& ev) {
      if (ev.personLeft) ev.personLeft(identity);
    });
  }
  void onTrackPublished(liveroom::TrackPublishedEvent const& e) override {
    if (!e.participant || !e.publication || !isMicrophone(*e.publication)) return;
    tell([identity = e.participant->identity(), muted = e.publication->muted()](RtcEvents& ev) {
      if (ev.personMuted) ev.personMuted(identity, muted);
    });
  }
  void onTrackSubscribed(liveroom::TrackSubscribedEvent const& e) override {
    if (!e.participant || !e.track || !e.publication || !isMicrophone(*e.publication)) return;
    auto identity = e.participant->identity();
    {
      std::lock_guard guard(tracksLock);
      tracks[identity] = e.track;
    }
    tell([identity, muted = e.publication->muted()](RtcEvents& ev) {
      if (ev.voiceReady) ev.voiceReady(identity);
      if (ev.personMuted) ev.personMuted(identity, muted);
    });
  }
  void onTrackUnsubscribed(liveroom::TrackUnsubscribedEvent const& e) override {
    if (!e.participant || !e.publication || !isMicrophone(*e.publication)) return;
    auto identity = e.participant->identity();
    {
      std::lock_guard guard(tracksLock);
      tracks.erase(identity);
    }
    tell([identity](RtcEvents& ev) {
      if (ev.voiceGone) ev.voiceGone(identity);
    });
  }
  void muteChanged(liveroom::TrackMutedEvent const& e, bool muted) {
    if (!e.participant || !e.publication || !isMicrophone(*e.publication)) return;
    if (std::dynamic_pointer_cast<liveroom::LocalParticipant>(e.participant)) return;
    tell([identity = e.participant->identity(), muted](RtcEvents& ev) {
      if (ev.personMuted) ev.personMuted(identity, muted);
    });
  }
  void onTrackMuted(liveroom::TrackMutedEvent const& e) override { muteChanged(e, true); }
  void onTrackUnmuted(liveroom::TrackUnmutedEvent const& e) override { muteChanged(e, false); }
  void onActiveSpeakersChanged(liveroom::ActiveSpeakersChangedEvent const& e) override {
    std::vector<std::string> identities;
    for (auto const& speaker : e.speakers)
      if (speaker && !speaker->identity().empty()) identities.push_back(speaker->identity());
    tell(
        [identities = std::move(identities)](RtcEvents& ev) {
          if (ev.activeSpeakers) ev.activeSpeakers(identities);
        },
        true);
  }
  void onParticipantMetadataChanged(liveroom::ParticipantMetadataChangedEvent const& e) override {
    if (!e.participant) return;
    tell([identity = e.participant->identity(), metadata = e.newMetadata](RtcEvents& ev) {
      if (ev.personMetadata) ev.personMetadata(identity, metadata);
    });
  }
  void onDisconnected(liveroom::DisconnectedEvent const& e) override {
    if (closing.load()) return;
    tell([why = roomEndOf(e.reason)](RtcEvents& ev) {
      if (ev.roomEnded) ev.roomEnded(why);
    });
  }
  void onReconnecting(liveroom::ReconnectingEvent const&) override {
    tell([](RtcEvents& ev) {
      if (ev.roomReconnecting) ev.roomReconnecting(true);
    });
  }
  void onReconnected(liveroom::ReconnectedEvent const&) override {
    tell([](RtcEvents& ev) {
      if (ev.roomReconnecting) ev.roomReconnecting(false);
    });
  }
};

}  // namespace talvoro::hangout
