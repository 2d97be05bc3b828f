#!/usr/bin/env bash
# The processor time of the whole game at 50 pieces beside a bare window-surface presenter
# (bench/bare_presenter.cpp), and the processor time of the X server that serves each. Each runs
# on its own virtual X server with its own window manager. A button is held over the first piece
# so that the game cannot be won while the 50 pieces come in (frame 10 000, about two minutes).
# Then, round after round, a fresh bare presenter runs beside the game, and over the same
# interval the script takes both programs' thread run times (/proc/PID/task/*/schedstat, exact)
# and both servers' user and system time (/proc/PID/stat, in clock ticks of 10 ms: over a 20 s
# round, to 0.05 % of a core). It prints every round, then the medians over the rounds and the
# medians of the game-to-bare ratios.
# Usage: bench/whole_game_cpu.sh [build directory, default build] [rounds, default 5]
#                                [seconds a round, default 20]
set -euo pipefail
build="$(cd "${1:-$(dirname "$0")/../build}" && pwd)"
rounds="${2:-5}"
seconds="${3:-20}"
# shellcheck source=bench/x_session.sh
source "$(dirname "$0")/x_session.sh"

startServer game
game_server=$server_pid
game_display=$server_display
startServer bare
bare_server=$server_pid
bare_display=$server_display
sleep 1

startGame "$game_display"
sleep 4
holdFirstPiece "$game_display" "$window"
waitForFiftyPieces

games=() bares=() game_servers=() bare_servers=() process_ratios=() server_ratios=()
echo "percent of a core over ${seconds} s: game, bare presenter, X server of each"
for round in $(seq "$rounds"); do
  DISPLAY="$bare_display" "$build/bench/bare_presenter" $((seconds + 5)) &
  bare=$!
  sleep 3
  g0=$(runTime "$game") b0=$(runTime "$bare")
  gx0=$(cpuTime "$game_server") bx0=$(cpuTime "$bare_server")
  sleep "$seconds"
  g=$(($(runTime "$game") - g0)) b=$(($(runTime "$bare") - b0))
  gx=$(($(cpuTime "$game_server") - gx0)) bx=$(($(cpuTime "$bare_server") - bx0))
  wait "$bare"
  games+=("$(percent "$g")") bares+=("$(percent "$b")")
  game_servers+=("$(percent "$gx")") bare_servers+=("$(percent "$bx")")
  process_ratios+=("$(ratio "$g" "$b")") server_ratios+=("$(ratio "$gx" "$bx")")
  echo "round $round: game ${games[-1]}%, bare ${bares[-1]}%," \
    "X for the game ${game_servers[-1]}%, X for bare ${bare_servers[-1]}%"
done
# The game may close its window between the key going down and coming up, so the key's
# second half can find no window.
DISPLAY="$game_display" xdotool mouseup 1 key --window "$window" Escape || true
wait "$game"

echo "medians of $rounds rounds:"
show "game at 50 pieces" "$(median "${games[@]}")% of a core"
show "bare presenter" "$(median "${bares[@]}")% of a core"
show "X server serving the game" "$(median "${game_servers[@]}")% of a core"
show "X server serving bare" "$(median "${bare_servers[@]}")% of a core"
show "game / bare" "$(median "${process_ratios[@]}")"
show "X for the game / X for bare" "$(median "${server_ratios[@]}")"
