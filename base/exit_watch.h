// Times the named steps of shut-down and keeps a watchdog that ends the
// process when shut-down (with the toolkit's teardown after it) outlasts its
// deadline.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace spdlog {
class logger;
}

namespace talvoro::app {

// What the watch and its watchdog use of the world; tests replace them. An
// empty member means the real one.
struct ExitWatchHooks {
  std::function<std::chrono::steady_clock::time_point()> now = {};
  // Blocks the watchdog thread until the deadline.
  std::function<void(std::chrono::steady_clock::time_point)> sleepUntil = {};
  // Ends the process at once with the status (no exit handlers, no static
  // destructors). The real one never returns.
  std::function<void(int)> endProcess = {};
};

class ExitWatch {
 public:
  using Clock = std::chrono::steady_clock;

  using Hooks = ExitWatchHooks;

  // Shared with the watchdog thread, which holds its own share, so it
  // outlives the watch for as long as that thread runs.
  struct State {
    Clock::time_point startedAt;
    std::atomic<char const*> currentStep{"starting"};
    std::shared_ptr<spdlog::logger> logger;
    Hooks hooks;
  };

  // Logs "exit: started" and starts the detached watchdog, which wakes at
  // now + `timeout`. Throws std::system_error when the thread cannot start.
  explicit ExitWatch(std::chrono::seconds timeout, Hooks hooks = {});
  // Marks "wx teardown", logs the total time; the watchdog keeps running.
  ~ExitWatch();

  ExitWatch(ExitWatch const&) = delete;
  ExitWatch& operator=(ExitWatch const&) = delete;

  // Runs `work` as the step `name` (a text that lives for the whole process)
  // and logs its time. An exception from `work` passes through, unlogged.
  void step(char const* name, std::function<void()> const& work);

 private:
  std::shared_ptr<State> state_;
};

}  // namespace talvoro::app
