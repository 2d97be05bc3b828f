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
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
rounds="${2:-5}"
seconds="${3:-20}"
tmp="$(mktemp -d)"
started=()
cleanUp() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanUp EXIT

# Starts a virtual X server on a free display and a window manager on it; sets server_pid and
# server_display.
startServer() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/$1" >/dev/null 2>&1 &
  server_pid=$!
  started+=("$server_pid")
  for _ in $(seq 100); do [[ -s "$tmp/$1" ]] && break; sleep 0.1; done
  [[ -s "$tmp/$1" ]] || { echo "Xvfb did not start" >&2; exit 1; }
  server_display=":$(head -n 1 "$tmp/$1")"
  DISPLAY="$server_display" openbox >/dev/null 2>&1 &
  started+=($!)
}

# Nanoseconds that all threads of process $1 have run.
runTime() {
  local total=0 t
  for t in /proc/"$1"/task/*; do total=$((total + $(cut -d' ' -f1 "$t/schedstat"))); done
  echo "$total"
}

# Nanoseconds of user and system time of process $1, from clock ticks. The fields are counted
# after the parenthesised command name, which could hold blanks.
ticks_per_second="$(getconf CLK_TCK)"
cpuTime() {
  local ticks
  ticks=$(sed 's/^.*) //' /proc/"$1"/stat | awk '{print $12 + $13}')
  echo $((ticks * 1000000000 / ticks_per_second))
}

percent() { awk -v ns="$1" -v s="$seconds" 'BEGIN {printf "%.2f", ns / (s * 1e7)}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.3f", a / b; else print "inf"}'; }
median() {
  printf '%s\n' "$@" | sort -g |
    awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

startServer game
game_server=$server_pid
game_display=$server_display
startServer bare
bare_server=$server_pid
bare_display=$server_display
sleep 1

cd "$root/assets"
DISPLAY="$game_display" "$build/pilework" &
game=$!
started+=("$game")
window=$(DISPLAY="$game_display" xdotool search --sync --name '^pilework$' | head -n 1)
sleep 4
DISPLAY="$game_display" xdotool mousemove --window "$window" 300 540 mousedown 1
sleep 112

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
DISPLAY="$game_display" xdotool mouseup 1 key --window "$window" Escape
wait "$game"

echo "medians of $rounds rounds:"
echo "  game at 50 pieces:             $(median "${games[@]}")% of a core"
echo "  bare presenter:                $(median "${bares[@]}")% of a core"
echo "  X server serving the game:     $(median "${game_servers[@]}")% of a core"
echo "  X server serving bare:         $(median "${bare_servers[@]}")% of a core"
echo "  game / bare:                   $(median "${process_ratios[@]}")"
echo "  X for the game / X for bare:   $(median "${server_ratios[@]}")"
