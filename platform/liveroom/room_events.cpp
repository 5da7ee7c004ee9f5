// A room's event thread: what the link tells becomes steps queued for the
// delegate, held within the queue's limits, run one at a time.
#include <utility>

#include "platform/liveroom/room_bounds.h"
#include "platform/liveroom/room_core.h"

namespace talvoro::liveroom::detail {

void RoomCore::setDelegate(RoomDelegate* value) {
  std::lock_guard guard(queueLock);
  delegate = value;
}

bool RoomCore::enqueue(Step step, bool essential) {
  if (stopping || leaving) return false;
  if (!essential && (queue.size() >= limits::kQueuedEvents || queuedBytes + step.bytes > limits::kQueuedBytes)) {
    ++dropped;
    return false;
  }
  queuedBytes += step.bytes;
  queue.push_back(std::move(step));
  ++posted;
  return true;
}

void RoomCore::post(std::function<void()> step, std::size_t bytes, bool essential) {
  bool queued = false;
  bool full = false;
  {
    std::lock_guard guard(queueLock);
    queued = enqueue(Step{std::move(step), bytes}, essential);
    full = !queued && !stopping && !leaving;
  }
  if (queued) queueChanged.notify_all();
  if (full) refuseOnce(Refusal::queueFull);
}

void RoomCore::run(std::weak_ptr<RoomCore> const& self) {
  for (;;) {
    std::function<void()> step;
    {
      std::unique_lock guard(queueLock);
      busy = false;
      queueChanged.notify_all();
      queueChanged.wait(guard, [&] { return stopping || !queue.empty(); });
      if (stopping) return;
      step = std::move(queue.front().run);
      queuedBytes -= queue.front().bytes;
      queue.pop_front();
      ++ran;
      busy = true;
    }
    // The step holds the room: a delegate may let go of the room's last
    // handle inside it (a view reset in onDisconnected), and the rest of
    // the step still finds the room whole. The room then goes here, on this
    // thread, at the end of the step.
    auto held = self.lock();
    if (!held) return;  // going on another thread, whose stop() joins this one
    try {
      step();
    } catch (std::exception const& e) {
      logMessage(4, "room", std::string("an event failed: ") + e.what());
    } catch (...) {
      logMessage(4, "room", "an event failed");
    }
    step = nullptr;
    bool stopped = false;
    {
      std::lock_guard guard(queueLock);
      stopped = stopping;
    }
    held.reset();
    // Stopped during the step (perhaps by the step itself, which waits for
    // nobody) or gone with `held`: nothing of the room is touched after.
    if (stopped || self.expired()) return;
  }
}

void RoomCore::drain() {
  std::unique_lock guard(queueLock);
  if (runner == std::this_thread::get_id()) return;
  queueChanged.wait(guard, [&] { return stopping || (queue.empty() && !busy); });
}

std::size_t RoomCore::dropBacklog() {
  std::lock_guard guard(queueLock);
  leaving = true;
  std::size_t const count = queue.size();
  queue.clear();
  queuedBytes = 0;
  waitingSpeakers.reset();
  return count;
}

void RoomCore::refuseOnce(Refusal kind) {
  {
    std::lock_guard guard(refusedLock);
    if (!refused.insert(static_cast<int>(kind)).second) return;
  }
  logMessage(3, "room", refusalText(kind));
}

void RoomCore::tell(Event event) {
  // Only the event thread calls the delegate, and stop() clears it under the
  // same lock before it joins this thread (or before the step that stopped
  // it goes on), so the delegate is alive here.
  RoomDelegate* target;
  {
    std::lock_guard guard(queueLock);
    target = delegate;
  }
  if (target) event(*target);
}

void RoomCore::activeSpeakers(std::vector<std::string> const& identities) {
  // Nobody speaks who is not held: everyone held and the local participant.
  auto list = std::make_shared<std::vector<std::string>>();
  for (auto const& identity : identities) {
    if (list->size() > limits::kParticipants) break;
    if (named(identity)) list->push_back(identity);
  }
  std::size_t const bytes = bytesOf(*list);
  {
    std::lock_guard guard(queueLock);
    // The last queued step is a speakers list nobody heard yet: it is out of
    // date, so the newer list takes its place instead of queueing behind it.
    if (waitingSpeakers && waitingSpeakersStep == posted && ran < posted) {
      queuedBytes = queuedBytes - queue.back().bytes + bytes;
      queue.back().bytes = bytes;
      *waitingSpeakers = std::move(*list);
      return;
    }
  }
  auto step = [this, list] {
    std::vector<std::string> now;
    {
      std::lock_guard guard(queueLock);
      now = std::move(*list);
      if (waitingSpeakers == list) waitingSpeakers.reset();
    }
    ActiveSpeakersChangedEvent event;
    for (auto const& identity : now)
      if (auto who = anyone(identity)) event.speakers.push_back(std::move(who));
    tell([&](RoomDelegate& d) { d.onActiveSpeakersChanged(event); });
  };
  bool queued = false;
  {
    std::lock_guard guard(queueLock);
    queued = enqueue(Step{std::move(step), bytes}, false);
    if (queued) {
      waitingSpeakers = std::move(list);
      waitingSpeakersStep = posted;
    }
  }
  if (queued) queueChanged.notify_all();
}

void RoomCore::disconnected(int why) {
  post([this, why] { tell([&](RoomDelegate& d) { d.onDisconnected(DisconnectedEvent{why}); }); }, kStepBytes, true);
}

void RoomCore::reconnecting() {
  post([this] { tell([](RoomDelegate& d) { d.onReconnecting(ReconnectingEvent{}); }); }, kStepBytes, true);
}

void RoomCore::reconnected() {
  post([this] { tell([](RoomDelegate& d) { d.onReconnected(ReconnectedEvent{}); }); }, kStepBytes, true);
}

void RoomCore::log(int level, std::string const& message) { logMessage(level, "room", message); }

}  // namespace talvoro::liveroom::detail
