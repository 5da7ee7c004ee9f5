/*
 * Keeps posted tasks in order under one mutex and runs them on whichever thread drains, while
 * posting wakes the waiting calls.
 */
#include "tests/support/ui_queue.h"

namespace talvoro::testing {

void UiQueue::post(Task task) {
  {
    std::lock_guard guard(lock);
    tasks.push_back(std::move(task));
  }
  arrived.notify_all();
}

std::size_t UiQueue::drain() {
  std::size_t ran = 0;
  for (;;) {
    Task task;
    {
      std::lock_guard guard(lock);
      if (tasks.empty()) return ran;
      task = std::move(tasks.front());
      tasks.pop_front();
    }
    // Run with the mutex released, so a task can post more; this same drain runs those too.
    task();
    ++ran;
  }
}

bool UiQueue::waitFor(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock guard(lock);
  return arrived.wait_for(guard, limit, [&] { return tasks.size() >= count; });
}

bool UiQueue::drainUntil(std::function<bool()> const& done, std::chrono::milliseconds limit) {
  auto const deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    drain();
    if (done()) return true;
    std::unique_lock guard(lock);
    // At the deadline, one last drain gives late tasks their turn before `done` decides.
    if (!arrived.wait_until(guard, deadline, [&] { return !tasks.empty(); })) {
      guard.unlock();
      drain();
      return done();
    }
  }
}

std::size_t UiQueue::pending() {
  std::lock_guard guard(lock);
  return tasks.size();
}

}  // namespace talvoro::testing
