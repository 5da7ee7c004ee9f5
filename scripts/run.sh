#!/usr/bin/env bash
# Sets up, builds (release) and installs the program into a folder of its own
# under the build folder, then starts it against the local service, which runs
# beside it in people mode (demo data; the sign-in code is printed below) and
# stops when the program ends. Arguments go to the program, except
# --second-person: a second copy of the program starts beside the first as
# another person, with XDG folders of its own and a session bus with a
# keyring of its own, so each copy signs in with its own e-mail address.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
second_person=false
args=()
for arg in "$@"; do
  if [[ "$arg" == --second-person ]]; then second_person=true; else args+=("$arg"); fi
done
set -- ${args[@]+"${args[@]}"}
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
second=""
stop() {
  # The second copy runs in a process group of its own: the bus, its keyring
  # and the program end together.
  if [[ -n "$second" ]]; then
    kill -- "-$second" 2>/dev/null || true
    wait "$second" 2>/dev/null || true
  fi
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
  # Nor is there a microphone: each copy's capture reads a file in real time
  # instead, 90 seconds of a tone that comes and goes (a lower one for the
  # first copy), then silence; the file is read from the start each time the
  # microphone opens.
  python3 - "$speech" <<'TONES'
import math, struct, sys
for name, hz in (("microphone.raw", 440.0), ("microphone-second.raw", 660.0)):
    with open(f"{sys.argv[1]}/{name}", "wb") as out:
        for second in range(90):
            on = second % 3 != 2
            frames = []
            for i in range(48000):
                v = 0.3 * math.sin(2 * math.pi * hz * (second * 48000 + i) / 48000) if on else 0.0
                frames.append(v)
            out.write(struct.pack("<%df" % (2 * 48000), *[v for v in frames for _ in (0, 1)]))
TONES
  export SDL_DISKAUDIOFILEIN="$speech/microphone.raw"
  echo "run: no sound device here, so speech goes to $speech/speech.wav;" \
    "each text spoken is in $speech/log/espeak-ng.log (\"Requested data\");" \
    "the program's own sound goes to $speech/sound.raw; its microphone plays $speech/microphone.raw"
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

if $second_person; then
  # Everything the second copy keeps lives under build/run/second-person; its
  # keyring is made afresh on every run (the local service forgets its
  # sessions when it stops anyway) under a password nobody needs to know.
  other="$build/second-person"
  rm -rf "$other/data/keyrings" "$other/keyring"
  mkdir -p "$other/config" "$other/data" "$other/cache" "$other/state" "$other/keyring"
  chmod 700 "$other" "$other/keyring"
  second_run=(dbus-run-session -- bash -c '
    head -c 24 /dev/urandom | base64 | tr -d "\n" |
      gnome-keyring-daemon --foreground --unlock --components=secrets --control-directory "$1" >/dev/null 2>&1 &
    keyring=$!
    for _ in $(seq 50); do
      dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true && break
      sleep 0.1
    done
    shift
    "$@"
    status=$?
    kill "$keyring" 2>/dev/null
    exit $status' second-person "$other/keyring" "$prefix/bin/talvoro" "$@")
  if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    second_run=(xvfb-run -a -s "-screen 0 1280x1024x24" "${second_run[@]}")
  fi
  second_sound=()
  if [[ -n "${SDL_DISKAUDIOFILE:-}" ]]; then
    second_sound=(SDL_DISKAUDIOFILE="$speech/sound-second.raw" SDL_DISKAUDIOFILEIN="$speech/microphone-second.raw")
  fi
  echo "run: starting a second copy as another person (its folders: $other); sign it in with another e-mail address"
  env XDG_CONFIG_HOME="$other/config" XDG_DATA_HOME="$other/data" XDG_CACHE_HOME="$other/cache" \
    XDG_STATE_HOME="$other/state" ${second_sound[@]+"${second_sound[@]}"} \
    setsid "${second_run[@]}" &
  second=$!
  # Two virtual displays picked at the same moment could clash.
  sleep 1
fi

echo "run: starting $prefix/bin/talvoro"
"${run[@]}"
