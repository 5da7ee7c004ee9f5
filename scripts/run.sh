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
  -DTALVORO_REPORT_DSN="http://0123456789abcdef0123456789abcdef@127.0.0.1:8789/4" \
  >/dev/null
cmake --build "$build" -j "$(nproc)" --target talvoro brixupdate-apply talvoro_sounds talvoro-localservice
cmake --install "$build" >/dev/null

# The local service on its usual ports; the program finds it through
# TALVORO_ENV=local.
"$build/tools/localservice/talvoro-localservice" --people &
service=$!
speechd=""
stop() {
  for pid in $service $speechd; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
trap stop EXIT

# Speech. Where the machine plays sound, the program starts the user's own
# speech-dispatcher (or uses the running one). Without a sound device that
# one would speak into nothing, so this run gets a speech-dispatcher of its
# own: eSpeak NG speaking into a WAV file, and each text it was given
# written into its log, where the trial can be checked.
has_sound() {
  compgen -G '/dev/snd/pcmC*p' >/dev/null && return 0
  [[ -n "${PULSE_SERVER:-}" ]] && return 0
  [[ -S "${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/pulse/native" ]]
}
if ! has_sound; then
  speech="$build/speech"
  rm -rf "$speech"
  mkdir -p "$speech/config/modules" "$speech/log"
  cat >"$speech/config/speechd.conf" <<CONF
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
DefaultModule espeak-ng
AudioOutputMethod "alsa"
AudioALSADevice "file:'$speech/speech.wav',wav"
LogLevel 2
LogDir "$speech/log"
CONF
  # With debugging on, the module logs every text it is asked to speak.
  sed 's/^Debug 0/Debug 1/' /etc/speech-dispatcher/modules/espeak-ng.conf >"$speech/config/modules/espeak-ng.conf"
  speech-dispatcher --run-single --config-dir "$speech/config" --communication-method unix_socket \
    --socket-path "$speech/speechd.sock" --log-dir "$speech/log" --timeout 0 >"$speech/log/daemon.txt" 2>&1 &
  speechd=$!
  export SPEECHD_ADDRESS="unix_socket:$speech/speechd.sock"
  for _ in $(seq 50); do [[ -S "$speech/speechd.sock" ]] && break; sleep 0.1; done
  # The program's own sound (pondles, its sounds) goes to a file through
  # SDL's disk driver, played in real time, so positions move as they would.
  export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$speech/sound.raw"
  echo "run: no sound device here, so speech goes to $speech/speech.wav;" \
    "each text spoken is in $speech/log/espeak-ng.log (\"Requested data\");" \
    "the program's own sound goes to $speech/sound.raw"
fi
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
