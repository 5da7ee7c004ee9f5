#!/usr/bin/env bash
# Sets up, builds (release) and installs the program into a folder of its own
# under the build folder, then starts it against the local service, which runs
# beside it in people mode (demo data; the sign-in code is printed below) and
# stops when the program ends. Arguments go to the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
build="$root/build/run"
prefix="$build/install"
# Share links name a local host, so the menus offer "Copy link" here too.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVORO_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DTALVORO_SHARE_LINK_HOST="${TALVORO_SHARE_LINK_HOST:-talvoro.localhost}" \
  >/dev/null
cmake --build "$build" -j "$(nproc)" --target talvoro brixupdate-apply talvoro_sounds talvoro-localservice
cmake --install "$build" >/dev/null

# The local service on its usual ports; the program finds it through
# TALVORO_ENV=local.
"$build/tools/localservice/talvoro-localservice" --people &
service=$!
trap 'kill "$service" 2>/dev/null || true; wait "$service" 2>/dev/null || true' EXIT
export TALVORO_ENV=local
export TALVORO_IMAGES_URL="http://127.0.0.1:8788/dev/images/"

run=("$prefix/bin/talvoro" "$@")
# The desktop's services (secret store, media controls, accessibility) live
# on a session bus; a bare console has none, so the program gets its own.
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]]; then
  run=(dbus-run-session -- "${run[@]}")
fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run: no display here, so the program runs on a virtual one (xvfb-run); it is heard, not seen"
  run=(xvfb-run -a -s "-screen 0 1280x1024x24" "${run[@]}")
fi
sleep 0.5
echo "run: starting $prefix/bin/talvoro"
"${run[@]}"
