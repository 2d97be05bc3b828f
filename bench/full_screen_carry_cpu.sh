#!/usr/bin/env bash
# The processor time of the game in full screen on a 1920 x 1080 virtual X server while a piece is
# carried round and round, beside another build of the game doing the same on a second server:
# the build before sharp scaling (nearest-pixel full screen) is the yardstick. Both go full screen
# with Alt+Enter, each holds the left button over its first piece once it has landed, and the
# pointer then circles on both servers at once, so that every frame rescales the carried piece's
# rows. Round after round, both games' thread run times (/proc/PID/task/*/schedstat, exact) are
# taken over the same interval. The goal: this build at most 1.3 x the other.
# Usage: bench/full_screen_carry_cpu.sh OTHER_BUILD [build directory, default build]
#                                       [rounds, default 5] [seconds a round, default 10]
set -euo pipefail
other="$(cd "${1:?the other build directory}" && pwd)"
build="$(cd "${2:-$(dirname "$0")/../build}" && pwd)"
rounds="${3:-5}"
seconds="${4:-10}"
# shellcheck source=bench/x_session.sh
source "$(dirname "$0")/x_session.sh"

# Starts a game from build $2 full screen on a new 1920 x 1080 server named $1, its first piece
# held by the left button at (315, 543) of the field, (807, 977) on the screen: the pointer is
# moved there before the press, so that the frame that picks the piece up does not also carry it
# by the move. Sets the game's pid in pid_$1, its display in display_$1 and its window in
# window_$1.
startFullScreen() {
  startServer "$1" 1920x1080
  local display=$server_display
  # A game that starts while the window manager does may wait past its limit for its window.
  sleep 1
  build="$2" startGame "$display"
  sleep 4
  DISPLAY="$display" xdotool key --window "$window" alt+Return
  sleep 2
  DISPLAY="$display" xdotool mousemove 807 977
  sleep 0.2
  DISPLAY="$display" xdotool mousedown 1
  sleep 0.2
  printf -v "pid_$1" '%s' "$game"
  printf -v "display_$1" '%s' "$display"
  printf -v "window_$1" '%s' "$window"
}

# Moves the pointer on display $1 round a circle through the point where the button went down,
# 150 pixels across the middle and up, 30 steps a second, for good: the held piece goes round
# with it.
circle() {
  local step=0 x y
  while true; do
    read -r x y < <(awk -v s=$step 'BEGIN {printf "%d %d\n", 807 + 150 * sin(s / 10), 827 + 150 * cos(s / 10)}')
    DISPLAY="$1" xdotool mousemove "$x" "$y"
    step=$((step + 1))
    sleep 0.033
  done
}

startFullScreen this "$build"
startFullScreen other "$other"
# shellcheck disable=SC2154 # set by startFullScreen
{
  circle "$display_this" &
  started+=($!)
  circle "$display_other" &
  started+=($!)
}
sleep 2
# shellcheck disable=SC2154
for pid in "$pid_this" "$pid_other"; do
  kill -0 "$pid" 2>/dev/null || { echo "a game ended during its start; run again" >&2; exit 1; }
done

these=() others=()
echo "percent of a core over ${seconds} s, carrying in full screen: this build, the other"
for round in $(seq "$rounds"); do
  # shellcheck disable=SC2154
  t0=$(runTime "$pid_this") o0=$(runTime "$pid_other")
  sleep "$seconds"
  t=$(($(runTime "$pid_this") - t0)) o=$(($(runTime "$pid_other") - o0))
  these+=("$(percent "$t")") others+=("$(percent "$o")")
  echo "round $round: this ${these[-1]}%, other ${others[-1]}%"
done
this=$(median "${these[@]}") that=$(median "${others[@]}")
echo "medians of $rounds rounds:"
show "this build" "${this}% of a core"
show "other build" "${that}% of a core"
show "this / other" "$(ratio "$this" "$that")"
