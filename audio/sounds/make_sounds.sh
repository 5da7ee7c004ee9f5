#!/usr/bin/env bash
# Synthesises the program's own sounds with sox into OUTDIR: the notification
# sounds (app/*.wav), the hangout earcons (hangouts/*.wav), the game takes
# (games/*.flac) and the game sound bank (games/bank.json). Every sound is
# short, peaks at -3 dBFS and comes out the same on every run.
#
#   make_sounds.sh OUTDIR
set -euo pipefail
out="${1:?usage: make_sounds.sh OUTDIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
rm -rf "$out/app" "$out/hangouts" "$out/games"
mkdir -p "$out/app" "$out/hangouts" "$out/games"

SOX=(sox -R -q)
RATE=48000
# Pieces are kept as floats at half scale, so nothing clips before the end.
PIECE=(-r "$RATE" -c 1 -e floating-point -b 32)

# note FILE SECONDS WAVE FREQ [extra effects...]: one enveloped note.
note() {
  local file="$1" secs="$2" wave="$3" freq="$4"
  shift 4
  "${SOX[@]}" -n "${PIECE[@]}" "$file" synth "$secs" "$wave" "$freq" \
    fade q 0.004 "$secs" "$(awk "BEGIN{print $secs*0.6}")" vol 0.5 "$@"
}

# finish OUT PIECES...: joins the pieces and brings the peak to -3 dBFS.
finish() {
  local target="$1"
  shift
  local format=(-b 16)
  [[ "$target" == "$work"/* ]] && format=(-e floating-point -b 32)
  "${SOX[@]}" "$@" "${format[@]}" "$target" gain -n -3
}

# Two or three notes in a row.
melody() {
  local target="$1" wave="$2" secs="$3"
  shift 3
  local parts=() i=0
  for f in "$@"; do
    note "$work/m$i.wav" "$secs" "$wave" "$f"
    parts+=("$work/m$i.wav")
    i=$((i + 1))
  done
  finish "$target" "${parts[@]}"
}

# A bell: a sine with a quick attack and a long exponential-ish decay.
bell() {
  local target="$1" freq="$2" secs="$3"
  "${SOX[@]}" -n "${PIECE[@]}" "$work/bell.wav" synth "$secs" sine "$freq" sine "$(awk "BEGIN{print $freq*2.76}")" \
    remix 1,2 vol 0.3 fade q 0.002 "$secs" "$(awk "BEGIN{print $secs*0.9}")"
  finish "$target" "$work/bell.wav"
}

# A sweep from one frequency to another.
sweep() {
  local target="$1" wave="$2" from="$3" to="$4" secs="$5"
  "${SOX[@]}" -n "${PIECE[@]}" "$work/sweep.wav" synth "$secs" "$wave" "$from-$to" \
    fade q 0.005 "$secs" "$(awk "BEGIN{print $secs*0.5}")" vol 0.5
  finish "$target" "$work/sweep.wav"
}

# Filtered noise: taps, swishes, chairs.
noise() {
  local target="$1" colour="$2" secs="$3"
  shift 3
  "${SOX[@]}" -n "${PIECE[@]}" "$work/noise.wav" synth "$secs" "$colour" vol 0.25 "$@"
  finish "$target" "$work/noise.wav"
}

# The notification sounds.
melody "$out/app/new-message.wav" sine 0.11 659.25 880
bell "$out/app/new-notification.wav" 1046.5 0.45
melody "$out/app/new-pondle.wav" triangle 0.09 523.25 659.25 783.99

# The hangout earcons: arrivals rise, departures fall, the stage sits higher.
melody "$out/hangouts/join-stage.wav" sine 0.09 783.99 1174.66
melody "$out/hangouts/join-audience.wav" sine 0.09 523.25 783.99
melody "$out/hangouts/leave-stage.wav" sine 0.09 1174.66 783.99
melody "$out/hangouts/leave-audience.wav" sine 0.09 783.99 523.25
melody "$out/hangouts/chat.wav" triangle 0.06 1318.51
sweep "$out/hangouts/mute.wav" square 700 350 0.14
sweep "$out/hangouts/unmute.wav" square 350 700 0.14

# The game takes: two takes per sound, the second a little apart in pitch.
game() {
  local name="$1" kind="$2"
  shift 2
  local take
  for take in 1 2; do
    local shift_cents=0
    [[ $take == 2 ]] && shift_cents=60
    local wav="$work/$name-$take.wav"
    case "$kind" in
      melody) melody "$wav" "$@" ;;
      bell) bell "$wav" "$@" ;;
      sweep) sweep "$wav" "$@" ;;
      noise) noise "$wav" "$@" ;;
    esac
    # Shifted first, then brought to -3 dBFS in a pass of its own: sox's
    # gain -n after pitch in one chain leaves the shifted take's own peak.
    "${SOX[@]}" "$wav" -e floating-point -b 32 "$work/shifted.wav" pitch "$shift_cents"
    "${SOX[@]}" "$work/shifted.wav" -b 16 "$out/games/$name-$take.flac" gain -n -3
  done
}

game chime-turn bell 1567.98 0.5
game tap-soft noise pinknoise 0.05 lowpass 2500 fade q 0.002 0.05 0.045
game swish-soft noise pinknoise 0.25 bandpass 3000 1.5q fade t 0.08 0.25 0.17
game chime-good melody sine 0.09 783.99 987.77 1174.66
game tone-bad melody triangle 0.16 311.13 233.08
game chime-end melody sine 0.12 1046.5 783.99 523.25
game chair-sit noise brownnoise 0.12 lowpass 400 fade q 0.005 0.12 0.1
game chair-leave sweep triangle 260 120 0.16
game chime-attention melody sine 0.08 1318.51 1318.51
game clock-out melody square 0.1 440 330 220
game fanfare-win melody triangle 0.1 523.25 659.25 783.99 1046.5
game buzz-refused sweep square 180 150 0.2
game clock-tick noise whitenoise 0.02 highpass 3000 fade q 0.001 0.02 0.018

cp "$here/bank.json" "$out/games/bank.json"
