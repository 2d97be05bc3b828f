#!/usr/bin/env bash
# The processor time of the whole game at 50 pieces in full screen on a 1920 x 1080 virtual X
# server, beside the bare presenter (build/bench/bare_presenter) in its 800 x 600 window on
# another, and the allowance for scaling and pushing one whole frame a second. The game goes
# full screen with Alt+Enter, then a button is held over the first piece so that it cannot be
# won while the 50 pieces come in. Round after round, a fresh bare presenter runs beside the
# game and the script takes both programs' thread run times (/proc/PID/task/*/schedstat, exact)
# over the same interval. After the rounds, build/bench/bench_scaling times the presenter
# scaling and pushing one whole frame in a full-screen window on the game's server (process CPU
# time). The goal: the game at most half the bare presenter plus that one frame a second.
# Usage: bench/full_screen_cpu.sh [build directory, default build] [rounds, default 5]
#                                 [seconds a round, default 20]
set -euo pipefail
build="$(cd "${1:-$(dirname "$0")/../build}" && pwd)"
rounds="${2:-5}"
seconds="${3:-20}"
# shellcheck source=bench/x_session.sh
source "$(dirname "$0")/x_session.sh"


startServer game 1920x1080
game_display=$server_display
startServer bare 1920x1080
bare_display=$server_display
sleep 1
startGame "$game_display"
sleep 4
DISPLAY="$game_display" xdotool key --window "$window" alt+Return
sleep 2
DISPLAY="$game_display" xdotool getwindowgeometry "$window" | grep Geometry
holdFirstPiece "$game_display" "$window"
waitForFiftyPieces

games=() bares=()
echo "percent of a core over ${seconds} s: game in full screen, windowed bare presenter"
for round in $(seq "$rounds"); do
  DISPLAY="$bare_display" "$build/bench/bare_presenter" $((seconds + 5)) &
  bare=$!
  sleep 3
  g0=$(runTime "$game") b0=$(runTime "$bare")
  sleep "$seconds"
  g=$(($(runTime "$game") - g0)) b=$(($(runTime "$bare") - b0))
  wait "$bare"
  games+=("$(percent "$g")") bares+=("$(percent "$b")")
  echo "round $round: game ${games[-1]}%, bare ${bares[-1]}%"
done
# The game may close its window between the key going down and coming up, so the key's
# second half can find no window.
DISPLAY="$game_display" xdotool mouseup 1 key --window "$window" Escape || true
wait "$game"

# CPU nanoseconds of one whole frame scaled and pushed; once a second that is ns / 1e7 percent.
frame_ns=$(DISPLAY="$game_display" "$build/bench/bench_scaling" \
  --benchmark_filter=ScaleAndPushWholeFrame --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '$1 ~ /_median"?$/ {print $4}')
game=$(median "${games[@]}") bare=$(median "${bares[@]}")
read -r allowance limit < <(awk -v f="$frame_ns" -v b="$bare" \
  'BEGIN {printf "%.2f %.2f\n", f / 1e7, 0.5 * b + f / 1e7}')
echo "medians of $rounds rounds:"
show "game at 50 pieces, full screen" "${game}% of a core"
show "windowed bare presenter" "${bare}% of a core"
show "one whole frame scaled and pushed" "$(awk -v f="$frame_ns" 'BEGIN {printf "%.0f", f / 1e3}') us" \
  "of CPU, once a second ${allowance}% of a core"
show "goal, 0.5 x bare + that" "${limit}% of a core"
show "game / goal" "$(ratio "$game" "$limit")"
