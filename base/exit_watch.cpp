/*
 * The constructor fixes the start time and hands a shared state to a detached thread, which sleeps
 * until the deadline and then ends the process with status 1. Steps run on the caller's thread and
 * touch that state only to publish their name and to log. Nothing cancels the thread: only the end
 * of the process before the deadline stops it from firing.
 */
#include "base/exit_watch.h"

#include <cstdlib>
#include <thread>
#include <utility>

#include <spdlog/spdlog.h>

namespace talvoro::app {
namespace {

long long wholeMilliseconds(ExitWatch::Clock::duration elapsed) {
  // Rounds down: 1,999,999 ns gives 1.
  return static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1'000'000);
}

void watch(std::shared_ptr<ExitWatch::State> state, std::chrono::seconds timeout) {
  state->hooks.sleepUntil(state->startedAt + timeout);
  char const* step = state->currentStep.load();
  state->logger->error("exit: still in \"{}\" after {} s; ending the process", step, timeout.count());
  // The process ends without exit handlers, so a line still buffered would be lost.
  state->logger->flush();
  state->hooks.endProcess(1);
}

}  // namespace

ExitWatch::ExitWatch(std::chrono::seconds timeout, Hooks hooks) : state_(std::make_shared<State>()) {
  if (!hooks.now) hooks.now = [] { return Clock::now(); };
  if (!hooks.sleepUntil) hooks.sleepUntil = [](Clock::time_point at) { std::this_thread::sleep_until(at); };
  if (!hooks.endProcess) hooks.endProcess = [](int status) { std::_Exit(status); };
  state_->hooks = std::move(hooks);
  state_->startedAt = state_->hooks.now();
  state_->logger = spdlog::default_logger();
  state_->logger->info("exit: started");
  state_->logger->flush();
  // Detached: the process is ending, and this thread's only task is to end
  // it should the steps hang; joining it would make every exit wait out the
  // whole time-out.
  std::thread(watch, state_, timeout).detach();
}

ExitWatch::~ExitWatch() {
  state_->currentStep.store("wx teardown");
  state_->logger->info("exit: steps done in {} ms", wholeMilliseconds(state_->hooks.now() - state_->startedAt));
  state_->logger->flush();
}

void ExitWatch::step(char const* name, std::function<void()> const& work) {
  // Stored before the work, so a hang is reported under this name. It stays until the next store,
  // which also covers time spent between steps.
  state_->currentStep.store(name);
  auto const begin = state_->hooks.now();
  work();
  auto const elapsed = state_->hooks.now() - begin;
  state_->logger->info("exit: {} in {} ms", name, wholeMilliseconds(elapsed));
  state_->logger->flush();
}

}  // namespace talvoro::app
