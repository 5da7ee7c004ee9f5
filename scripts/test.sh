#!/usr/bin/env bash
# Sets up, configures, builds and runs every test (sanitizers on). The
# benchmarks are built too, so a change that breaks them fails here; they are
# not run (scripts/bench.sh runs them in Release).
# Usage: scripts/test.sh [extra ctest arguments]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
python3 "$root/scripts/check_layers.py"
python3 "$root/scripts/check_requests.py"
build="${TALVORO_TEST_BUILD_DIR:-$root/build/test}"
jobs="$(nproc)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALVORO_SANITIZE=ON -DTALVORO_TESTS=ON -DTALVORO_BENCH=ON -DTALVORO_SHARED_LIBS=ON \
  -DTALVORO_UNITY=ON >/dev/null
cmake --build "$build" -j "$jobs"
cd "$build"
# The updater's whole kill sweep (label kill_sweep) takes long; it runs only
# when TALVORO_KILL_SWEEP=all is set. Its sample runs in update_e2e_test.
exclude=()
[ "${TALVORO_KILL_SWEEP:-}" = all ] || exclude=(-LE kill_sweep)
ctest --output-on-failure --timeout 600 -j "$jobs" "${exclude[@]}" "$@"
