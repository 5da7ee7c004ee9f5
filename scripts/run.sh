#!/usr/bin/env bash
# Sets up, builds (release) and starts the program against the local service.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
build="$root/build/run"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVORO_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
export TALVORO_ENV=local
exec "$build/app/talvoro" "$@"
