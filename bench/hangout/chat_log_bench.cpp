// The hangout chat list over a long hangout: the cost of one new line with
// 0 to 100000 lines before it (goal: flat, whatever came before).
#include <benchmark/benchmark.h>

#include <string>

#include "hangout/chat_log.h"

namespace talvoro::hangout {
namespace {

ChatLine numbered(std::size_t n) { return ChatLine{"msg-" + std::to_string(n), "u-1", "Someone", "hello there", false}; }

void BM_ChatAddAfter(benchmark::State& state) {
  auto const before = static_cast<std::size_t>(state.range(0));
  ChatLog log;
  for (std::size_t n = 0; n < before; ++n) log.add(numbered(n));
  std::size_t next = before;
  for (auto _ : state) {
    benchmark::DoNotOptimize(log.add(numbered(next++)));
    benchmark::DoNotOptimize(log.add(numbered(next - 1)));  // the same message again: a duplicate
  }
  state.counters["lines"] = static_cast<double>(log.lines().size());
}
BENCHMARK(BM_ChatAddAfter)->Arg(0)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace talvoro::hangout
