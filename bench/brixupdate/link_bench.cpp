// The package link check over many links with long names: its time must
// grow with the bytes of the names, not with their square; and a chain of
// links that many other links point onto is followed once, not once per link
// that leads through it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "brixupdate/src/package/LinkResolver.h"

namespace {

// `count` links, each `depth` folders deep, pointing at a sibling.
void linkCheck(benchmark::State& state) {
  auto const count = static_cast<int>(state.range(0));
  auto const depth = static_cast<int>(state.range(1));
  std::string folder = "App.app";
  for (int i = 0; i < depth; ++i) folder += "/d";
  brixupdate::LinkResolver links;
  for (int i = 0; i < count; ++i) {
    links.addLink(folder + "/l" + std::to_string(i), "f" + std::to_string(i));
    links.addEntry(folder + "/f" + std::to_string(i));
  }
  for (auto _ : state) benchmark::DoNotOptimize(links.check());
  state.SetComplexityN(static_cast<std::int64_t>(count) * depth);
}

// A chain of `chained` links, each target walking `detour` folders down and
// back up before naming the next link, and `onto` links pointing at the
// chain's first link. Every link passes at most 40 others, so the package
// is sound. Slow when each link onto the chain follows it again.
void chainedLinkCheck(benchmark::State& state) {
  auto const chained = static_cast<int>(state.range(0));
  auto const detour = static_cast<int>(state.range(1));
  auto const onto = static_cast<int>(state.range(2));
  std::string const folder = "App.app/Contents";
  std::string walk;
  for (int i = 0; i < detour; ++i) walk += "d/";
  for (int i = 0; i < detour; ++i) walk += "../";
  brixupdate::LinkResolver links;
  for (int i = 0; i < chained; ++i) {
    std::string const next = i + 1 == chained ? "real" : "c" + std::to_string(i + 1);
    links.addLink(folder + "/c" + std::to_string(i), walk + next);
  }
  for (int i = 0; i < onto; ++i) links.addLink(folder + "/o" + std::to_string(i), "c0");
  links.addEntry(folder + "/real");
  for (auto _ : state) {
    auto const checked = links.check();
    if (!checked) {
      state.SkipWithError(checked.error().message.c_str());
      break;
    }
  }
  state.SetComplexityN(static_cast<std::int64_t>(onto));
}

}  // namespace

BENCHMARK(linkCheck)->Args({1000, 50})->Args({1000, 100})->Args({1000, 200})->Args({10000, 50})->Complexity();
BENCHMARK(chainedLinkCheck)
    ->Args({40, 204, 200})
    ->Args({40, 204, 400})
    ->Args({40, 204, 800})
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
