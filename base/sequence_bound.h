// An object that lives on a sequence of its own, and the one way to call it:
// the owner holds a SequenceBound<T>, T is made, called and destroyed on the
// sequence's thread only, and answers come back through the executor.
//
//   class Link {
//     Link(Executor& executor) : executor(executor), daemon(std::string("speech")) {}
//     void say(std::string text) {
//       daemon.post([text](Daemon& d) { d.say(text); });   // runs on the sequence
//     }
//     void ask() {
//       daemon.postAndReply(executor, asking.renew(),
//           [](Daemon& d) { return d.status(); },           // on the sequence: a Result
//           [this](Result<Status> s) { show(s); });          // GUI thread, while alive
//     }
//     Executor& executor;
//     SequenceBound<Daemon> daemon;  // destroyed on its sequence, never waited for
//     CancelScope asking;
//   };
//
// Calls reach T in the order they were posted. A call holds only what it
// captures by value; T itself is reached through the bound object, which may
// die first: T then still receives the calls posted before, and is destroyed
// after them. The reply follows Executor::run: it is dropped once its token
// is cancelled, checked on the sequence and again on the GUI thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/cancel.h"
#include "base/executor.h"
#include "base/sequence.h"

namespace talvoro {

template <typename T>
class SequenceBound {
 public:
  // Starts a sequence of its own named `name` and makes T there from `args`
  // (copied or moved into the call).
  template <typename... Args>
  explicit SequenceBound(std::string name, Args&&... args)
      : SequenceBound(std::make_shared<Sequence>(std::move(name)), std::forward<Args>(args)...) {}

  // Makes T on `sequence`, which may be shared with other bound objects.
  template <typename... Args>
  explicit SequenceBound(std::shared_ptr<Sequence> sequence, Args&&... args)
      : sequence(std::move(sequence)), cell(std::make_shared<Cell>()) {
    this->sequence->post([cell = cell, ... args = std::forward<Args>(args)]() mutable {
      cell->object.emplace(std::move(args)...);
    });
  }

  // Posts T's destruction after the calls already posted; never waits.
  ~SequenceBound() {
    if (!cell) return;
    sequence->post([cell = std::move(cell)] { cell->object.reset(); });
  }
  SequenceBound(SequenceBound&&) noexcept = default;
  SequenceBound& operator=(SequenceBound&&) = delete;
  SequenceBound(SequenceBound const&) = delete;
  SequenceBound& operator=(SequenceBound const&) = delete;

  // Calls `call(T&)` on the sequence.
  template <typename Call>
  void post(Call call) const {
    sequence->post([cell = cell, call = std::move(call)]() mutable {
      if (cell->object) call(*cell->object);
    });
  }

  // Calls `call(T&)` on the sequence and hands the Result it returns to
  // `reply` on the GUI thread, unless `token` is cancelled by then. A call
  // that throws answers with Error::thrown, as the executor's work does.
  template <typename Call, typename Reply>
  void postAndReply(Executor& executor, CancelToken token, Call call, Reply reply) const {
    using R = std::invoke_result_t<Call&, T&>;
    static_assert(detail::ResultLike<R>, "the call answers with a Result, so that a failure can reach the reply");
    auto job = std::make_shared<Job<Call, Reply>>(Job<Call, Reply>{std::move(token), std::move(call), std::move(reply)});
    sequence->post([cell = cell, job, ui = executor.uiPoster()] {
      if (job->token.cancelled() || !cell->object) return;
      std::optional<R> answer;
      try {
        answer.emplace(job->call(*cell->object));
      } catch (...) {
        answer.emplace(detail::thrownResult<R>(detail::describeThrown(std::current_exception())));
      }
      if (job->token.cancelled()) return;
      auto result = std::make_shared<R>(std::move(*answer));
      ui([job, result] {
        if (job->token.cancelled()) return;
        job->reply(std::move(*result));
      });
    });
  }

  // The sequence T lives on.
  Sequence& where() const { return *sequence; }

 private:
  // T's storage, shared by the calls in flight; T itself is touched on the
  // sequence only.
  struct Cell {
    std::optional<T> object;
  };
  template <typename Call, typename Reply>
  struct Job {
    CancelToken token;
    Call call;
    Reply reply;
  };

  std::shared_ptr<Sequence> sequence;
  std::shared_ptr<Cell> cell;
};

}  // namespace talvoro
