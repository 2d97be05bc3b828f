#!/usr/bin/env bash
# How soon Esc ends the game after a burst of Alt+Enter on an X server with no window manager,
# where SDL waits for an answer to each switch to full screen or back that nobody gives. Round
# after round, a fresh game on a fresh bare virtual X server shows its window and is sent a burst
# of presses of Alt+Enter, 10 ms apart (PRESSES in odd rounds, one more in even ones, so that
# the game ends framed and in full screen by turns), then Esc; the script times from Esc sent to
# the game's end, and checks that it ends with code 0. The goal: under 0.5 s in every round.
# Usage: bench/full_screen_burst.sh [build directory, default build] [rounds, default 10]
#                                   [presses, default 200]
set -euo pipefail
build="$(cd "${1:-$(dirname "$0")/../build}" && pwd)"
rounds="${2:-10}"
presses="${3:-200}"
# shellcheck source=bench/x_session.sh
source "$(dirname "$0")/x_session.sh"

# Starts a virtual X server without a window manager on a free display; sets server_pid and
# server_display.
startBareServer() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/$1" >/dev/null 2>&1 &
  server_pid=$!
  started+=("$server_pid")
  for _ in $(seq 100); do [[ -s "$tmp/$1" ]] && break; sleep 0.1; done
  [[ -s "$tmp/$1" ]] || { echo "Xvfb did not start" >&2; exit 1; }
  server_display=":$(head -n 1 "$tmp/$1")"
}

ends=()
echo "milliseconds from Esc to the game's end, after a burst of Alt+Enter with no window manager"
for round in $(seq "$rounds"); do
  burst=$((presses + (round + 1) % 2))
  startBareServer "bare$round"
  startGame "$server_display"
  keys=()
  for _ in $(seq "$burst"); do keys+=(alt+Return); done
  DISPLAY="$server_display" xdotool key --delay 10 "${keys[@]}"
  sent=$(date +%s%N)
  DISPLAY="$server_display" xdotool key Escape
  # A game that does not end is stopped, and the round counts as failed.
  (
    trap 'kill "$nap" 2>/dev/null; exit 0' TERM
    sleep 30 &
    nap=$!
    wait "$nap"
    kill "$game" 2>/dev/null
  ) &
  watchdog=$!
  code=0
  wait "$game" || code=$?
  ended=$(date +%s%N)
  kill "$watchdog" 2>/dev/null || true
  kill "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  ms=$(awk -v ns=$((ended - sent)) 'BEGIN {printf "%.1f", ns / 1e6}')
  echo "round $round: $burst presses, ended after $ms ms with code $code"
  if ((code != 0)); then echo "the game did not end cleanly" >&2; exit 1; fi
  ends+=("$ms")
done
echo "median $(median "${ends[@]}") ms, slowest $(printf '%s\n' "${ends[@]}" | sort -g | tail -n 1) ms"
