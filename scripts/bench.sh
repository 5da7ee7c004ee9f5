#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them. Each prints its figures
# with the machine's load (the program's start-up as ratios to a bare frame);
# with TALVORO_BENCH_BEFORE naming the Release build folder of an earlier
# revision, the start-up and list benchmarks measure that revision's program
# and list in the same alternating runs, before and after at once. With
# TALVORO_BENCH_CORES (a taskset list such as 12-14) every benchmark runs on
# those cores. At the end, one line per figure that is a share of a core or a
# ratio, with the load of the benchmark's run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVORO_TESTS=OFF -DTALVORO_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target all audio_bench_fixtures
results="$build/results"
rm -rf "$results"
mkdir -p "$results"
pin=()
[[ -n "${TALVORO_BENCH_CORES:-}" ]] && pin=(taskset -c "$TALVORO_BENCH_CORES")
for b in $(find "$build/bench" -type f -name "*_bench" -executable | sort); do
  [[ -x "$b" ]] || continue
  "${pin[@]}" "$b" --benchmark_out="$results/$(basename "$b").json" --benchmark_out_format=json
  cut -d' ' -f1 /proc/loadavg >"$results/$(basename "$b").load"
done
python3 "$root/scripts/bench_figures.py" "$results"
