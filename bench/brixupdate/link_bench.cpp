// The package link check over many links with long names: its time must
// grow with the bytes of the names, not with their square.
#include <benchmark/benchmark.h>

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
  state.SetComplexityN(static_cast<benchmark::ComplexityN>(count) * depth);
}

}  // namespace

BENCHMARK(linkCheck)->Args({1000, 50})->Args({1000, 100})->Args({1000, 200})->Args({10000, 50})->Complexity();
