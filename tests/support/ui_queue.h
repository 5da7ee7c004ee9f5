// A stand-in for the GUI thread's event queue: tasks posted from any thread
// wait here until the test drains them on its own thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace talvoro::testing {

class UiQueue {
 public:
  using Task = std::function<void()>;

  // The poster to hand to an Executor or service.
  std::function<void(Task)> poster() {
    return [this](Task task) { post(std::move(task)); };
  }

  void post(Task task);
  // Runs every task queued so far (and those they queue); returns how many ran.
  std::size_t drain();
  // Waits until at least `count` tasks are queued or the time is up.
  bool waitFor(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Runs queued tasks until `done` holds or the time is up.
  bool drainUntil(std::function<bool()> const& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(10));
  std::size_t pending();

 private:
  std::mutex lock;
  std::condition_variable arrived;
  std::deque<Task> tasks;
};

}  // namespace talvoro::testing
