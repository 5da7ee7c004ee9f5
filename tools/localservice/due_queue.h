// Waiting on a queue whose entries each come due at their own moment of the
// steady clock, for the service's worker threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace talvoro::localservice {

// Waits under `lock` until the front of `queue` is due (at `dueOf` of it)
// or `stopping` is set: true when the front is due, false once stopping.
// Whoever adds to the queue or sets `stopping` notifies `wake`.
template <typename Queue, typename DueOf>
bool waitForFront(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, Queue const& queue,
                  bool const& stopping, DueOf dueOf) {
  while (!stopping) {
    if (queue.empty()) {
      wake.wait(lock);
      continue;
    }
    auto const due = dueOf(queue.front());
    if (std::chrono::steady_clock::now() < due) {
      wake.wait_until(lock, due);
      continue;
    }
    return true;
  }
  return false;
}

}  // namespace talvoro::localservice
