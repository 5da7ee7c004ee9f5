/*
 * Checks that a RepeatLimiter lets one event per kind and source through in each period and
 * reports how many it held back since. Tables of timed steps drive it with a clock the test sets,
 * and a last test calls it from several threads.
 */
#include "base/repeat_limiter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace talvoro {
namespace {

using namespace std::chrono_literals;

TEST(RepeatLimiter, LetsEachKindFromEachSourceThroughOnceAMinuteWithTheCountHeldBack) {
  struct Step {
    std::chrono::milliseconds at;  // since the case began
    char const* kind;
    char const* source;
    // Zero is not the same as none: it means let through with nothing held back before.
    std::optional<std::uint64_t> expect;  // none: held back
  };
  struct Case {
    char const* name;
    std::size_t maxSources;
    std::vector<Step> steps;
  };
  auto const none = std::nullopt;
  // The period counts from the last event let through, and exactly 60000 ms later is late enough.
  // Past the bound, c opens the shared count at 2 ms, d and e are held back, and f at 60002 ms
  // gets through with 2.
  std::vector<Case> const cases = {
      {"the first is let through, repeats within the minute are counted, the next after it tells them",
       256,
       {{0ms, "decode", "ana", 0}, {1ms, "decode", "ana", none}, {59999ms, "decode", "ana", none},
        {60000ms, "decode", "ana", 2}, {60001ms, "decode", "ana", none}, {200000ms, "decode", "ana", 1}}},
      {"each source and each kind has its own minute",
       256,
       {{0ms, "decode", "ana", 0}, {1ms, "decode", "ben", 0}, {2ms, "json", "ana", 0}, {3ms, "decode", "ana", none},
        {4ms, "decode", "ben", none}, {60000ms, "decode", "ana", 1}, {62000ms, "json", "ana", 0}}},
      // A peer naming a new sender with every packet must not get a line
      // through for each.
      {"past the bound, new sources share one count",
       2,
       {{0ms, "decode", "a", 0}, {1ms, "decode", "b", 0}, {2ms, "decode", "c", 0}, {3ms, "decode", "d", none},
        {4ms, "decode", "e", none}, {5ms, "decode", "a", none}, {60002ms, "decode", "f", 2}}},
      {"sources quiet for a minute make room again",
       2,
       {{0ms, "decode", "a", 0}, {1ms, "decode", "b", 0}, {60001ms, "decode", "c", 0}, {60002ms, "decode", "c", none},
        {60003ms, "decode", "d", 0}}},
  };
  for (auto const& c : cases) {
    auto const start = std::chrono::steady_clock::time_point{} + 1h;
    auto now = start;
    // The clock hook reads now by reference, so setting it in the loop moves the limiter's time.
    RepeatLimiter limiter({.period = 1min, .maxSources = c.maxSources, .now = [&] { return now; }});
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      auto const& step = c.steps[i];
      now = start + step.at;
      EXPECT_EQ(limiter.admit(step.kind, step.source), step.expect) << c.name << ", step " << i;
    }
  }
}

// Time stands still, so of the 4000 calls only the first may pass. The if tests whether the
// optional holds a value, not the count, which is 0 for that call.
TEST(RepeatLimiter, CountsFromManyThreadsAtOnce) {
  auto const now = std::chrono::steady_clock::now();
  RepeatLimiter limiter({.period = 1min, .maxSources = 256, .now = [&] { return now; }});
  std::vector<std::thread> threads;
  std::atomic<int> through{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i)
        if (limiter.admit("decode", "ana")) ++through;
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(through.load(), 1);
}

}  // namespace
}  // namespace talvoro
