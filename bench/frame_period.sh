#!/usr/bin/env bash
# The game's frame period and its game-thread work per frame at 50 pieces, untouched and with a
# piece held, beside a bare loop of plain 10 ms sleeps (build/bench/sleep_loop) run at the same
# time. The two games run on virtual X servers of their own. Left alone from the start, the game
# (its pieces fall the same way every run) is assembled near frame 4 800, long before its 50th
# piece; so both games have a button held over the first piece while the pieces come in, and the
# untouched one lets go of it after the 50th, a few seconds before the rounds.
# Frames are counted from outside: build/bench/libsleep_counter.so, preloaded, counts the main
# thread's sleeps, and the game's main thread pauses once a frame (the loop's sleeps are counted
# the same way). Round after round, over the same interval, the script reads each count with the
# time it was read and the main thread's run time (/proc/PID/task/PID/schedstat, first field,
# exact); a round gives the mean frame period over its interval and the mean work per frame (run
# time over frames; the loop's run time a sleep is what sleeping and waking alone cost a thread).
# It prints every round, then the medians over the rounds.
# Usage: bench/frame_period.sh [build directory, default build] [rounds, default 5]
#                              [seconds a round, default 20]
set -euo pipefail
build="$(cd "${1:-$(dirname "$0")/../build}" && pwd)"
rounds="${2:-5}"
seconds="${3:-20}"
# shellcheck source=bench/x_session.sh
source "$(dirname "$0")/x_session.sh"
counter="$build/bench/libsleep_counter.so"

# "nanoseconds count run-time" of the process $1 whose sleeps are counted in file $2.
sample() { echo "$(date +%s%N) $(od -An -t u8 "$2") $(mainRunTime "$1")"; }

# From samples $1 and $2: the mean frame period in ms and the mean run time a frame in us.
period() { awk -v a="$1" -v b="$2" 'BEGIN {split(a, x, " "); split(b, y, " ")
  printf "%.4f", (y[1] - x[1]) / (y[2] - x[2]) / 1e6}'; }
work() { awk -v a="$1" -v b="$2" 'BEGIN {split(a, x, " "); split(b, y, " ")
  printf "%.2f", (y[3] - x[3]) / (y[2] - x[2]) / 1e3}'; }

startServer untouched
untouched_display=$server_display
startServer held
held_display=$server_display
sleep 1
startGame "$untouched_display" LD_PRELOAD="$counter" SLEEP_COUNT_FILE="$tmp/untouched.count"
untouched=$game untouched_window=$window
startGame "$held_display" LD_PRELOAD="$counter" SLEEP_COUNT_FILE="$tmp/held.count"
held=$game held_window=$window
sleep 4
holdFirstPiece "$untouched_display" "$untouched_window"
holdFirstPiece "$held_display" "$held_window"
waitForFiftyPieces
DISPLAY="$untouched_display" xdotool mouseup 1
sleep 3

loops=() untouched_periods=() held_periods=() untouched_ratios=() held_ratios=()
untouched_works=() held_works=() loop_works=()
echo "over ${seconds} s: mean frame period (ms) and game-thread work a frame (us)"
for round in $(seq "$rounds"); do
  LD_PRELOAD="$counter" SLEEP_COUNT_FILE="$tmp/loop.count" "$build/bench/sleep_loop" \
    $((seconds + 5)) &
  loop=$!
  sleep 3
  u0=$(sample "$untouched" "$tmp/untouched.count") h0=$(sample "$held" "$tmp/held.count")
  l0=$(sample "$loop" "$tmp/loop.count")
  sleep "$seconds"
  u1=$(sample "$untouched" "$tmp/untouched.count") h1=$(sample "$held" "$tmp/held.count")
  l1=$(sample "$loop" "$tmp/loop.count")
  wait "$loop"
  loops+=("$(period "$l0" "$l1")")
  untouched_periods+=("$(period "$u0" "$u1")") held_periods+=("$(period "$h0" "$h1")")
  untouched_ratios+=("$(ratio "${untouched_periods[-1]}" "${loops[-1]}")")
  held_ratios+=("$(ratio "${held_periods[-1]}" "${loops[-1]}")")
  untouched_works+=("$(work "$u0" "$u1")") held_works+=("$(work "$h0" "$h1")")
  loop_works+=("$(work "$l0" "$l1")")
  echo "round $round: sleep loop ${loops[-1]} ms, ${loop_works[-1]} us;" \
    "untouched ${untouched_periods[-1]} ms (${untouched_ratios[-1]}x), ${untouched_works[-1]} us;" \
    "held ${held_periods[-1]} ms (${held_ratios[-1]}x), ${held_works[-1]} us"
done
# The game may close its window between the key going down and coming up, so the key's
# second half can find no window.
DISPLAY="$held_display" xdotool mouseup 1 key --window "$held_window" Escape || true
DISPLAY="$untouched_display" xdotool key --window "$untouched_window" Escape || true
wait "$held" "$untouched"

echo "medians of $rounds rounds:"
show "bare 10 ms sleep loop" "$(median "${loops[@]}") ms a round"
show "untouched game" "$(median "${untouched_periods[@]}") ms a frame"
show "game with a piece held" "$(median "${held_periods[@]}") ms a frame"
show "untouched / sleep loop" "$(median "${untouched_ratios[@]}")"
show "held / sleep loop" "$(median "${held_ratios[@]}")"
show "sleep loop's run time a sleep" "$(median "${loop_works[@]}") us (the floor of the two below)"
show "game-thread work, untouched" "$(median "${untouched_works[@]}") us a frame"
show "game-thread work, piece held" "$(median "${held_works[@]}") us a frame"
