/*
 * Drives an Executor and its CancelToken and CancelScope through real worker threads, with a
 * UiQueue standing in for the GUI thread. Tasks are held at a Gate, so a test decides what is
 * still queued or running when it cancels or destroys something. Replies land in the UiQueue and
 * reach their callbacks when the test drains it, which is why results are kept in plain variables.
 * The queue is declared before the executor, so the executor is destroyed first and the queue its
 * poster leads to is still there.
 */
#include "base/executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <spdlog/spdlog.h>

#include "tests/support/captured_log.h"
#include "tests/support/ui_queue.h"

namespace talvoro {
namespace {

using namespace std::chrono_literals;
using testing::CapturedLog;
using testing::UiQueue;

// A gate that tasks wait at until the test opens it.
class Gate {
 public:
  // The flag is set under the lock: a task that has just found it false is then already waiting
  // when the notification comes, and cannot miss it. The gate never closes again, so one call lets
  // through all tasks, including those that arrive later.
  void open() {
    { std::lock_guard g(lock); isOpen = true; }
    cv.notify_all();
  }
  void wait() {
    std::unique_lock g(lock);
    // The predicate covers both spurious wake-ups and a task that arrives after the gate was
    // opened, which passes without sleeping.
    cv.wait(g, [&] { return isOpen; });
  }

 private:
  std::mutex lock;
  std::condition_variable cv;
  bool isOpen = false;
};

// Three tasks occupy the three workers at the gate, so the fourth can start only after one of them
// returns.
TEST(Executor, FourthLongTaskWaitsForAFreeWorker) {
  UiQueue ui;
  Executor executor(ui.poster(), 3);
  Gate gate;
  std::atomic<int> started{0};
  std::promise<void> fourthStarted;
  for (int i = 0; i < 3; ++i) executor.post([&] { ++started; gate.wait(); });
  executor.post([&] { ++started; fourthStarted.set_value(); });

  auto fourth = fourthStarted.get_future();
  while (started.load() < 3) std::this_thread::yield();
  // A short wait is enough to show that something does not happen; the 10 s wait further down is
  // only an upper bound, and ends as soon as the task starts.
  EXPECT_EQ(fourth.wait_for(50ms), std::future_status::timeout);
  EXPECT_EQ(started.load(), 3);
  gate.open();
  EXPECT_EQ(fourth.wait_for(10s), std::future_status::ready);
}

TEST(Executor, RunDeliversTheResultOnTheUiQueue) {
  UiQueue ui;
  Executor executor(ui.poster(), 3);
  std::optional<Result<int>> got;
  // Written on the worker before the result is handed over and read after the reply has arrived,
  // so the two accesses cannot overlap.
  auto workerThread = std::make_shared<std::thread::id>();
  executor.run(
      CancelToken(),
      [workerThread] {
        *workerThread = std::this_thread::get_id();
        return Result<int>(7);
      },
      [&](Result<int> r) { got = std::move(r); });
  ASSERT_TRUE(ui.drainUntil([&] { return got.has_value(); }));
  EXPECT_EQ(got->value(), 7);
  EXPECT_NE(*workerThread, std::this_thread::get_id());
}

// The work holds a unique_ptr and returns one, so neither can be copied. A std::function could not
// hold such work, so run has to take it by move all the way to the callback.
TEST(Executor, MoveOnlyResultsAndCallbacks) {
  UiQueue ui;
  Executor executor(ui.poster(), 1);
  // Zero means no reply yet, so the value sent must be something else, here 5.
  int got = 0;
  auto owned = std::make_unique<int>(5);
  executor.run(
      CancelToken(), [p = std::move(owned)]() mutable { return Result<std::unique_ptr<int>>(std::move(p)); },
      [&](Result<std::unique_ptr<int>> p) { got = *p.value(); });
  ASSERT_TRUE(ui.drainUntil([&] { return got != 0; }));
  EXPECT_EQ(got, 5);
}

// Cancelling does not take work out of the queue: the work still runs for its side effects, and
// only its reply is dropped. The gate keeps it queued until the token has been cancelled.
TEST(Executor, TokenCancelledWhileQueuedStillRunsTheWorkButNeverCallsBack) {
  UiQueue ui;
  Executor executor(ui.poster(), 1);
  Gate gate;
  executor.post([&] { gate.wait(); });  // keep the only worker busy
  CancelToken token;
  std::promise<void> workRan;
  bool called = false;
  executor.run(token, [&] { workRan.set_value(); return Result<int>(1); }, [&](Result<int>) { called = true; });
  token.cancel();
  gate.open();
  EXPECT_EQ(workRan.get_future().wait_for(10s), std::future_status::ready);
  // Let anything the worker might post arrive, then drain.
  std::promise<void> after;
  // With a single worker this task runs after the cancelled work's task has ended, so a reply
  // wrongly posted by it would be in the queue before the drain.
  executor.post([&] { after.set_value(); });
  after.get_future().wait();
  ui.drain();
  EXPECT_FALSE(called);
}

TEST(Executor, TokenCancelledAfterPostingBeforeTheUiRunsNeverCallsBack) {
  UiQueue ui;
  Executor executor(ui.poster(), 1);
  CancelToken token;
  bool called = false;
  executor.run(token, [] { return Result<int>(1); }, [&](Result<int>) { called = true; });
  // Returns once the reply is queued, without running it. The work had ended with a live token, so
  // only a check made when the reply is about to run can still stop the callback.
  ASSERT_TRUE(ui.waitFor(1));
  token.cancel();
  ui.drain();
  EXPECT_FALSE(called);
}

TEST(Executor, ThrowingTasksAreLoggedAndThePoolGoesOn) {
  CapturedLog log;
  UiQueue ui;
  Executor executor(ui.poster(), 1);
  executor.post([] { throw std::runtime_error("disk on fire"); });
  executor.post([] { throw 42; });
  std::promise<void> next;
  // The same worker has to survive both exceptions to reach this task, and by then both log lines
  // have been written.
  executor.post([&] { next.set_value(); });
  ASSERT_EQ(next.get_future().wait_for(10s), std::future_status::ready);
  auto const text = log.text();
  EXPECT_NE(text.find("[error] executor: task threw: disk on fire\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[error] executor: task threw a non-standard exception\n"), std::string::npos) << text;
}

TEST(Executor, DestructionDropsQueuedTasksFinishesRunningOnesAndRefusesNewOnes) {
  UiQueue ui;
  auto executor = std::make_unique<Executor>(ui.poster(), 1);
  Gate gate;
  std::promise<void> running;
  std::atomic<bool> runningFinished{false};
  std::atomic<bool> queuedRan{false};
  std::atomic<bool> postedDuringStopRan{false};
  bool called = false;
  // The running task needs a plain pointer because reset() clears the unique_ptr before it deletes
  // the executor, so going through executor there would dereference null.
  Executor* raw = executor.get();
  executor->post([&, raw] {
    running.set_value();
    gate.wait();
    raw->post([&] { postedDuringStopRan = true; });  // the pool is stopping by now
    runningFinished = true;
  });
  executor->run(CancelToken(), [&] { queuedRan = true; return Result<int>(0); }, [&](Result<int>) { called = true; });
  // Ensures that the worker has taken the first task; otherwise destruction could drop it as a
  // queued one.
  running.get_future().wait();

  auto destroyed = std::async(std::launch::async, [&] { executor.reset(); });
  EXPECT_EQ(destroyed.wait_for(50ms), std::future_status::timeout);  // waits for the running task
  gate.open();
  // The gate has to be open before this line: the destructor waits for the running task, and that
  // task waits at the gate.
  destroyed.get();
  EXPECT_TRUE(runningFinished);
  EXPECT_FALSE(queuedRan);
  EXPECT_FALSE(postedDuringStopRan);
  ui.drain();
  EXPECT_FALSE(called);
}

TEST(Executor, WorkThatThrowsAnswersWithAnErrorAndIsLogged) {
  CapturedLog log;
  UiQueue ui;
  Executor executor(ui.poster(), 1);
  std::optional<Result<int>> standard;
  std::optional<Result<int>> other;
  executor.run(
      CancelToken(), []() -> Result<int> { throw std::runtime_error("disk on fire"); },
      [&](Result<int> r) { standard = std::move(r); });
  executor.run(
      CancelToken(), []() -> Result<int> { throw 42; }, [&](Result<int> r) { other = std::move(r); });
  ASSERT_TRUE(ui.drainUntil([&] { return standard.has_value() && other.has_value(); }));
  ASSERT_FALSE(standard->ok());
  // The exception's what() becomes the message of an "internal" error. A thrown value that is no
  // std::exception, such as 42, gets the same code, and the log tells the two apart.
  EXPECT_EQ(standard->error(), (Error{0, "internal", "disk on fire", ""}));
  ASSERT_FALSE(other->ok());
  EXPECT_EQ(other->error().code, "internal");
  auto const text = log.text();
  EXPECT_NE(text.find("[error] executor: work threw: disk on fire\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[error] executor: work threw a non-standard exception\n"), std::string::npos) << text;
}

// The owner of a reply: a view-like object whose replies use `this`.
struct Owner {
  explicit Owner(Executor& e) : executor(e) {}
  void load(std::function<Result<int>()> work) {
    // Renewing the scope cancels the token of the previous load, so at most one request can still
    // answer. The callback uses the raw this, and what keeps it from running after the owner is
    // gone is the scope's destructor cancelling the current token.
    executor.run(loading.renew(), std::move(work), [this](Result<int> r) { answers.push_back(r.value()); });
  }
  Executor& executor;
  std::vector<int> answers;
  CancelScope loading;
};

TEST(Executor, ReplyOfAnOwnerDestroyedMeanwhileIsDropped) {
  // Under ASan a reply that reached the destroyed owner is a use-after-free.
  UiQueue ui;
  Executor executor(ui.poster(), 1);
  // The owner goes either while its work is still held at the gate, or after the reply has been
  // queued. The first tests a token cancelled before the work ends, the second one cancelled
  // between posting and running the reply.
  for (bool beforeTheWorkEnds : {true, false}) {
    auto owner = std::make_unique<Owner>(executor);
    Gate gate;
    std::promise<void> finished;
    owner->load([&] {
      gate.wait();
      finished.set_value();
      return Result<int>(1);
    });
    if (beforeTheWorkEnds) {
      owner.reset();
      gate.open();
    } else {
      gate.open();
      ASSERT_TRUE(ui.waitFor(1));  // the reply is queued for the GUI thread
      owner.reset();
    }
    finished.get_future().wait();
    std::promise<void> after;
    executor.post([&] { after.set_value(); });
    after.get_future().wait();
    ui.drain();
  }
}

// Two workers are needed: the first load holds one at the gate, and the second load must finish on
// the other. Its renew() cancels the first token, so the late 1 is not added and answers stays
// {2}.
TEST(Executor, LastRequestWinsOverAnEarlierSlowerAnswer) {
  UiQueue ui;
  Executor executor(ui.poster(), 2);
  Owner owner(executor);
  Gate slow;
  std::promise<void> slowDone;
  owner.load([&] {
    slow.wait();
    slowDone.set_value();
    return Result<int>(1);
  });
  owner.load([] { return Result<int>(2); });
  ASSERT_TRUE(ui.drainUntil([&] { return !owner.answers.empty(); }));
  slow.open();
  slowDone.get_future().wait();
  std::promise<void> after;
  executor.post([&] { after.set_value(); });
  after.get_future().wait();
  ui.drain();
  EXPECT_EQ(owner.answers, std::vector<int>{2});
}

TEST(CancelScope, RenewCancelsTheOldTokenAndDestructionTheCurrentOne) {
  CancelToken first;
  CancelToken second;
  {
    CancelScope scope;
    first = scope.token();
    second = scope.renew();
    EXPECT_TRUE(first.cancelled());
    EXPECT_FALSE(second.cancelled());
    EXPECT_FALSE(second.stopToken().stop_requested());
    scope.cancel();
    EXPECT_TRUE(scope.token().cancelled());
    EXPECT_FALSE(scope.renew().cancelled());
    // The scope was cancelled above, so a fresh live token is taken here. That leaves the
    // destructor as the only thing that can cancel it.
    second = scope.token();
  }
  EXPECT_TRUE(second.cancelled());
  EXPECT_TRUE(second.stopToken().stop_requested());
}

TEST(Executor, TasksMayPostFurtherWork) {
  UiQueue ui;
  Executor executor(ui.poster(), 2);
  std::promise<int> inner;
  // The inner post comes from a worker thread, so post must not hold a lock there that the running
  // task would need again.
  executor.post([&] { executor.post([&] { inner.set_value(3); }); });
  auto f = inner.get_future();
  ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(f.get(), 3);
}

}  // namespace
}  // namespace talvoro
