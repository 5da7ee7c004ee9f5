#include "hangout/rtc_room.h"
#include "hangout/rtc_room_state.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include <spdlog/spdlog.h>

#include "base/executor.h"
#include "platform/liveroom/liveroom.h"

namespace talvoro::hangout {
namespace {

std::mutex sdkStartLock;
bool sdkStartedOnce = false;  // guarded by sdkStartLock
std::atomic<bool> sdkRunning{false};
std::atomic<int> closingRooms{0};

}  // namespace

RoomEnd roomEndOf(int reason) {
  switch (reason) {
    case liveroom::reason::duplicateIdentity: return RoomEnd::JoinedElsewhere;
    case liveroom::reason::participantRemoved: return RoomEnd::Kicked;
    case liveroom::reason::roomDeleted:
    case liveroom::reason::roomClosed: return RoomEnd::HangoutEnded;
    default: return RoomEnd::ConnectionLost;
  }
}

bool isMicrophone(liveroom::TrackPublication const& publication) {
  return publication.kind() == liveroom::TrackKind::audio && publication.source() == liveroom::TrackSource::microphone;
}

RtcPerson personOf(liveroom::RemoteParticipant const& participant) {
  RtcPerson person{participant.identity(), participant.name(), participant.metadata(), false, true};
  for (auto const& publication : participant.trackPublications()) {
    if (!publication || !isMicrophone(*publication)) continue;
    person.publishing = true;
    person.muted = publication->muted();
  }
  return person;
}

RtcRoom::RtcRoom(Executor& executor, RtcEvents events) : RtcRoom(executor, std::move(events), Options{}) {}

RtcRoom::RtcRoom(Executor& executor, RtcEvents events, Options options)
    : state(std::make_shared<State>(executor, std::move(events), options)) {
  state->worker = std::thread([shared = state]() mutable {
    shared->run();
    shared.reset();
  });
}

RtcRoom::~RtcRoom() {
  state->alive->exchange(false);
  closingRooms.fetch_add(1);
  state->queue([s = state.get()] { s->closeRoom(); });
  {
    std::lock_guard guard(state->jobsLock);
    state->stopping = true;
  }
  state->wake.notify_one();
  auto finished = state->done.get_future();
  auto const wait = state->options.closeWait;
  if (finished.wait_until(std::chrono::steady_clock::now() + wait) == std::future_status::ready) {
    state->worker.join();
    closingRooms.fetch_sub(1);
  } else {
    spdlog::warn("hangout: the room didn't close within {} s; it finishes closing behind",
                 std::chrono::duration<double>(wait).count());
    auto logger = spdlog::default_logger();
    logger->flush();
    state->worker.detach();
    std::thread([finished = std::move(finished), logger]() mutable {
      finished.wait();
      closingRooms.fetch_sub(1);
      logger->info("hangout: the room left behind has closed");
    }).detach();
  }
  state.reset();
}

void RtcRoom::connect(std::string url, std::string token, std::vector<IceServer> iceServers) {
  state->queue([s = state.get(), url = std::move(url), token = std::move(token), ice = std::move(iceServers)] {
    s->connectJob(url, token, ice);
  });
}

void RtcRoom::disconnect() {
  state->queue([s = state.get()] { s->closeRoom(); });
}

void RtcRoom::startSdk() {
  std::lock_guard guard(sdkStartLock);
  if (std::exchange(sdkStartedOnce, true)) return;
  liveroom::initialize(3);
  liveroom::setLogCallback([](int level, std::string const& origin, std::string const& message) {
    if (level >= 4) spdlog::error("live room {}: {}", origin, message);
    else spdlog::warn("live room {}: {}", origin, message);
  });
  sdkRunning = true;
}

void RtcRoom::forgetSdkStart() {
  std::lock_guard guard(sdkStartLock);
  sdkStartedOnce = false;
  sdkRunning = false;
}

void RtcRoom::shutdownSdk() {
  shutdownSdk({[] { return std::chrono::steady_clock::now(); },
               [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }, kClosingWait});
}

void RtcRoom::shutdownSdk(Timing const& timing) {
  if (!sdkRunning.exchange(false)) return;
  auto const begun = timing.now();
  while (closingRooms.load() > 0 && timing.now() - begun < timing.wait) timing.sleep(kClosingLook);
  if (closingRooms.load() > 0) {
    spdlog::warn("hangout: a room is still closing, so the live room isn't shut down");
    return;
  }
  liveroom::shutdown();
}

bool RtcRoom::sdkStarted() { return sdkRunning.load(); }

void RtcRoom::closingBegan() { closingRooms.fetch_add(1); }

void RtcRoom::closingEnded() { closingRooms.fetch_sub(1); }

int RtcRoom::roomsClosing() { return closingRooms.load(); }

}  // namespace talvoro::hangout
