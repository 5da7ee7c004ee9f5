// The worker pool and the one way back to the GUI thread.
//
// Running work and getting its answer: there is one way, Executor::run.
//
//   executor.run(token, work, reply);
//
// - `work` runs on a worker. It holds what it uses by value or by shared_ptr
//   (shared state that lives as long as the work needs it), never `this` or a
//   reference into an object that may be destroyed first. It returns a
//   Result; if it throws, the exception is logged and the reply receives
//   Error::thrown(what) instead ("internal").
// - `reply` runs on the GUI thread and may use `this`: it is bound to
//   `token`, the owner's weak handle, and is dropped, never called, once the
//   token is cancelled. The token is checked on the worker before posting and
//   again on the GUI thread right before the reply runs. The reply and what
//   it captures may be released on any thread.
// - The owner holds one CancelScope per kind of request. A scope cancels its
//   token when renewed (last request wins: an older answer is dropped, not
//   applied) and when it is destroyed (no reply reaches a destroyed owner).
//   Cancelling does not stop work already running; long work may poll the
//   token (cancelled(), stopToken()) to end early.
//
// The example every view follows:
//
//   class InboxView {
//     void load(std::string cursor) {
//       executor.run(
//           loading.renew(),                             // supersedes the last load
//           [api = api.shared(), cursor] { return api->page(cursor); },  // worker: no `this`
//           [this](Result<Page> page) {                  // GUI thread, only while alive
//             if (!page) return say(page.error().message);
//             show(std::move(page).value());
//           });
//     }
//     CancelScope loading;  // cancels in its destructor
//   };
//
// `post` and `postUi` are the raw hand-overs underneath: a task given to
// `post` follows the same rule for what it captures.
#pragma once

#include <concepts>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/cancel.h"

namespace talvoro {

namespace detail {

// The Result a work's answer is read as, and the failure of work that threw.
template <typename R>
concept ResultLike = requires(R& r) {
  { r.ok() } -> std::same_as<bool>;
  r.error();
};

template <ResultLike R>
R thrownResult(std::string what) {
  using E = std::remove_cvref_t<decltype(std::declval<R&>().error())>;
  return R(E::thrown(std::move(what)));
}

// Logs work that threw and gives the text its failure carries.
std::string describeThrown(std::exception_ptr thrown);

}  // namespace detail

class Executor {
 public:
  using Task = std::function<void()>;
  // Accepts tasks from any thread and runs each later on the GUI thread,
  // one at a time, in the order they were handed over.
  using Poster = std::function<void(Task)>;

  // `onWorkerStart`, when given, runs first on each worker thread (the
  // application installs its crash handler's stack there).
  Executor(Poster poster, std::size_t threads, std::function<void()> onWorkerStart = {});
  ~Executor();
  Executor(Executor const&) = delete;
  Executor& operator=(Executor const&) = delete;

  // Queues work on a worker. Dropped silently once the pool is stopping.
  void post(Task task);
  // Hands the task to the GUI thread.
  void postUi(Task task);
  // The hand-over postUi uses, for replies that come from a thread other
  // than the pool's (base/sequence_bound.h).
  Poster uiPoster() const { return poster; }

  // Runs `work` on a worker and hands its Result to `reply` on the GUI
  // thread, unless `token` is cancelled by the time either side looks.
  template <typename Work, typename Reply>
  void run(CancelToken token, Work work, Reply reply) {
    using R = std::invoke_result_t<Work&>;
    static_assert(detail::ResultLike<R>, "work answers with a Result, so that a failure can reach the reply");
    // std::function needs copyable callables; the shared state keeps
    // move-only captures possible and moves everything at each hand-over.
    auto job = std::make_shared<Job<Work, Reply>>(Job<Work, Reply>{std::move(token), std::move(work), std::move(reply)});
    post([this, job] {
      std::optional<R> answer;
      try {
        answer.emplace(job->work());
      } catch (...) {
        answer.emplace(detail::thrownResult<R>(detail::describeThrown(std::current_exception())));
      }
      if (job->token.cancelled()) return;
      auto result = std::make_shared<R>(std::move(*answer));
      postUi([job, result] {
        if (job->token.cancelled()) return;
        job->reply(std::move(*result));
      });
    });
  }

 private:
  template <typename Work, typename Reply>
  struct Job {
    CancelToken token;
    Work work;
    Reply reply;
  };

  void loop();

  Poster poster;
  std::function<void()> onWorkerStart;
  std::vector<std::thread> workers;
  std::deque<Task> tasks;
  std::mutex tasksLock;
  std::condition_variable tasksReady;
  bool stopRequested = false;
};

}  // namespace talvoro
