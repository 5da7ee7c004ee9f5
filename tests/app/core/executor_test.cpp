/*
 * Checks that Executor runs tasks on a fixed number of worker threads and hands results back on
 * the UI queue. UiQueue stands for the UI thread: callbacks wait there until the test drains it,
 * so the test decides what happens between work and callback. Gate keeps a worker busy, and
 * promises tell the test how far a task has got, which puts cancelling and destruction at known
 * moments.
 */
#include "app/core/executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>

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
  void open() {
    { std::lock_guard g(lock); isOpen = true; }
    cv.notify_all();
  }
  void wait() {
    std::unique_lock g(lock);
    cv.wait(g, [&] { return isOpen; });
  }

 private:
  std::mutex lock;
  std::condition_variable cv;
  bool isOpen = false;
};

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
  // This counts only once all three workers are held at the gate; before that, a fourth task not
  // yet started could just mean slow thread starts.
  EXPECT_EQ(fourth.wait_for(50ms), std::future_status::timeout);
  EXPECT_EQ(started.load(), 3);
  gate.open();
  EXPECT_EQ(fourth.wait_for(10s), std::future_status::ready);
}

TEST(Executor, RunDeliversTheResultOnTheUiQueue) {
  UiQueue ui;
  Executor executor(ui.poster(), 3);
  std::optional<Result<int>> got;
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

TEST(Executor, MoveOnlyResultsAndCallbacks) {
  UiQueue ui;
  Executor executor(ui.poster(), 1);
  int got = 0;
  auto owned = std::make_unique<int>(5);
  // A unique_ptr cannot be copied, so this compiles only if the work and its result are moved all
  // the way.
  executor.run(
      CancelToken(), [p = std::move(owned)]() mutable { return std::move(p); },
      [&](std::unique_ptr<int> p) { got = *p; });
  ASSERT_TRUE(ui.drainUntil([&] { return got != 0; }));
  EXPECT_EQ(got, 5);
}

TEST(Executor, TokenCancelledWhileQueuedStillRunsTheWorkButNeverCallsBack) {
  UiQueue ui;
  Executor executor(ui.poster(), 1);
  Gate gate;
  executor.post([&] { gate.wait(); });  // keep the only worker busy
  CancelToken token;
  std::promise<void> workRan;
  bool called = false;
  executor.run(token, [&] { workRan.set_value(); return 1; }, [&](int) { called = true; });
  token.cancel();
  gate.open();
  EXPECT_EQ(workRan.get_future().wait_for(10s), std::future_status::ready);
  // Let anything the worker might post arrive, then drain.
  std::promise<void> after;
  // The only worker takes tasks in order, so once this one has run, the work before it has
  // finished, together with anything it would have posted.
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
  executor.run(token, [] { return 1; }, [&](int) { called = true; });
  // The callback is now queued but not run, so the cancel falls between the two; a check on the
  // worker alone would come too early.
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
  // This runs on the same single worker, so once it is reached both exceptions have been caught
  // and logged, and the log can be read.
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
  // reset() empties the unique_ptr before the destructor runs, so the running task needs a pointer
  // of its own to post to the stopping pool.
  Executor* raw = executor.get();
  executor->post([&, raw] {
    running.set_value();
    gate.wait();
    raw->post([&] { postedDuringStopRan = true; });  // the pool is stopping by now
    runningFinished = true;
  });
  executor->run(CancelToken(), [&] { queuedRan = true; return 0; }, [&](int) { called = true; });
  // Without this wait the destructor could find the first task still queued and drop it too.
  running.get_future().wait();

  // Destruction blocks until the gate opens; on the test's own thread, which opens it, that would
  // never end.
  auto destroyed = std::async(std::launch::async, [&] { executor.reset(); });
  EXPECT_EQ(destroyed.wait_for(50ms), std::future_status::timeout);  // waits for the running task
  gate.open();
  destroyed.get();
  EXPECT_TRUE(runningFinished);
  EXPECT_FALSE(queuedRan);
  EXPECT_FALSE(postedDuringStopRan);
  ui.drain();
  EXPECT_FALSE(called);
}

TEST(Executor, TasksMayPostFurtherWork) {
  UiQueue ui;
  Executor executor(ui.poster(), 2);
  std::promise<int> inner;
  // Posting from inside a task must not wait for that task to end, nor for a lock held while it
  // runs.
  executor.post([&] { executor.post([&] { inner.set_value(3); }); });
  auto f = inner.get_future();
  ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(f.get(), 3);
}

}  // namespace
}  // namespace talvoro
