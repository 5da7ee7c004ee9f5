#!/usr/bin/env bash
# Sets up, builds (release) and starts the program against the local service,
# which runs beside it in people mode (demo data, sign-in code on its console)
# and stops when the program ends.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
build="$root/build/run"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVORO_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
"$build/tools/localservice/talvoro-localservice" --people &
service=$!
trap 'kill "$service" 2>/dev/null || true; wait "$service" 2>/dev/null || true' EXIT
export TALVORO_ENV=local
"$build/app/talvoro" "$@"
