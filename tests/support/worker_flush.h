// Waits for the worker pool to finish what it was handed: a test that
// asserts a request was not sent, or an answer was dropped, first knows that
// any such request or answer has had its turn, instead of waiting a while.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include "base/executor.h"

namespace talvoro::testing {

// Returns once every task posted to `executor` before the call has finished
// (false when that takes longer than `limit`). `free`: how many of its
// workers can take a task now, all of them unless the test holds some (a
// request waiting at the local service's gate keeps its worker). As many
// tasks as there are free workers are queued and must all run at once; the
// queue hands out tasks in order, so that happens only after every earlier
// task has been taken and each free worker has ended the one it had.
inline bool flushWorkers(Executor& executor, std::size_t free, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  struct Meeting {
    std::mutex lock;
    std::condition_variable changed;
    std::size_t arrived = 0;
    bool released = false;
  };
  auto meeting = std::make_shared<Meeting>();
  for (std::size_t i = 0; i < free; ++i) {
    executor.post([meeting] {
      std::unique_lock guard(meeting->lock);
      ++meeting->arrived;
      meeting->changed.notify_all();
      meeting->changed.wait(guard, [&] { return meeting->released; });
    });
  }
  std::unique_lock guard(meeting->lock);
  bool const met = meeting->changed.wait_for(guard, limit, [&] { return meeting->arrived >= free; });
  meeting->released = true;
  meeting->changed.notify_all();
  return met;
}

}  // namespace talvoro::testing
