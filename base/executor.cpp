#include "base/executor.h"

#include <exception>

#include <spdlog/spdlog.h>


namespace talvoro {

namespace detail {

std::string describeThrown(std::exception_ptr thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (std::exception const& e) {
    spdlog::error("executor: work threw: {}", e.what());
    return e.what();
  } catch (...) {
    spdlog::error("executor: work threw a non-standard exception");
  }
  return "Something went wrong";
}

}  // namespace detail

Executor::Executor(Poster poster_, std::size_t threads, std::function<void()> onWorkerStart_)
    : poster(std::move(poster_)), onWorkerStart(std::move(onWorkerStart_)) {
  workers.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) workers.emplace_back([this] { loop(); });
}

Executor::~Executor() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(tasksLock);
    stopRequested = true;
    dropped.swap(tasks);
  }
  // Destroy the queued tasks outside the lock: what they captured may post.
  dropped.clear();
  tasksReady.notify_all();
  for (auto& worker : workers) {
    if (worker.joinable()) worker.join();
  }
}

void Executor::post(Task task) {
  {
    std::lock_guard lock(tasksLock);
    if (stopRequested) return;
    tasks.push_back(std::move(task));
  }
  tasksReady.notify_one();
}

void Executor::postUi(Task task) { poster(std::move(task)); }

void Executor::loop() {
  if (onWorkerStart) onWorkerStart();
  for (;;) {
    Task task;
    {
      std::unique_lock lock(tasksLock);
      if (stopRequested) return;
      while (tasks.empty()) {
        tasksReady.wait(lock);
        if (stopRequested) return;
      }
      task = std::move(tasks.front());
      tasks.pop_front();
    }
    try {
      task();
    } catch (std::exception const& e) {
      spdlog::error("executor: task threw: {}", e.what());
    } catch (...) {
      spdlog::error("executor: task threw a non-standard exception");
    }
  }
}

}  // namespace talvoro
