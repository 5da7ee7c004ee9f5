// The worker pool and the one way back to the GUI thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/core/result.h"

namespace talvoro {

class Executor {
 public:
  using Task = std::function<void()>;
  // Accepts tasks from any thread and runs each later on the GUI thread,
  // one at a time, in the order they were handed over.
  using Poster = std::function<void(Task)>;

  Executor(Poster poster, std::size_t threads);
  ~Executor();
  Executor(Executor const&) = delete;
  Executor& operator=(Executor const&) = delete;

  // Queues work on a worker. Dropped silently once the pool is stopping.
  void post(Task task);
  // Hands the task to the GUI thread.
  void postUi(Task task);

  // Runs `work` on a worker and hands its result to `done` on the GUI
  // thread, unless `token` is cancelled by the time either side looks.
  template <typename Work, typename Done>
  void run(CancelToken token, Work work, Done done) {
    using R = std::invoke_result_t<Work&>;
    // std::function needs copyable callables; the shared state keeps
    // move-only captures possible and moves everything at each hand-over.
    auto job = std::make_shared<Job<Work, Done>>(Job<Work, Done>{std::move(token), std::move(work), std::move(done)});
    post([this, job] {
      auto result = std::make_shared<R>(job->work());
      if (job->token.cancelled()) return;
      postUi([job, result] {
        if (job->token.cancelled()) return;
        job->done(std::move(*result));
      });
    });
  }

 private:
  template <typename Work, typename Done>
  struct Job {
    CancelToken token;
    Work work;
    Done done;
  };

  void loop();

  Poster poster;
  std::vector<std::thread> workers;
  std::deque<Task> tasks;
  std::mutex tasksLock;
  std::condition_variable tasksReady;
  bool stopRequested = false;
};

}  // namespace talvoro
