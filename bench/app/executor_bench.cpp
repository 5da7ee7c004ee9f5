// Round trip of one small job through the worker pool and back to a
// stand-in GUI queue.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

#include "base/executor.h"

// The benchmark thread plays the GUI: it waits for the task the executor posts and runs it itself,
// which sets `got`.
static void BM_RunRoundTrip(benchmark::State& state) {
  std::mutex lock;
  std::condition_variable ready;
  std::function<void()> pending;
  talvoro::Executor executor(
      [&](std::function<void()> task) {
        std::lock_guard g(lock);
        pending = std::move(task);
        ready.notify_one();
      },
      3);
  for (auto _ : state) {
    int got = 0;
    executor.run(
        talvoro::CancelToken(), [] { return talvoro::Result<int>(42); },
        [&](talvoro::Result<int> v) { got = v.value(); });
    std::function<void()> task;
    {
      std::unique_lock g(lock);
      // The predicate also catches a task posted before this wait began.
      ready.wait(g, [&] { return static_cast<bool>(pending); });
      task = std::move(pending);
      // A moved-from std::function has an unspecified value; still set, it would let the next wait
      // through early.
      pending = nullptr;
    }
    task();
    benchmark::DoNotOptimize(got);
  }
}
BENCHMARK(BM_RunRoundTrip);
