#!/usr/bin/env bash
# The processor time of the whole game at 50 pieces beside a bare window-surface presenter, each
# on its own virtual X server. A button is held over the first piece so that the game cannot be
# won while the 50 pieces come in (frame 10 000, about two minutes). Times are the threads' exact
# run times from /proc/<pid>/task/*/schedstat over 20 s.
# Usage: bench/whole_game_cpu.sh [build directory, default build]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
display=":$((90 + RANDOM % 100))"
export DISPLAY="$display"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
trap 'kill $xvfb $wm 2>/dev/null || true' EXIT
sleep 1
openbox >/dev/null 2>&1 & wm=$!
sleep 1

runTime() { local total=0 t; for t in /proc/"$1"/task/*; do
  total=$((total + $(cut -d' ' -f1 "$t/schedstat"))); done; echo "$total"; }
percent() { echo "$(( $1 / 200000000 )).$(( ($1 / 20000000) % 10 ))% of a core"; }

cd "$root/assets"
"$build/pilework" & game=$!
window=$(xdotool search --sync --name '^pilework$' | head -n 1)
sleep 4
xdotool mousemove --window "$window" 300 540 mousedown 1
sleep 112
before=$(runTime $game); sleep 20; after=$(runTime $game)
echo "game at 50 pieces: $(percent $((after - before)))"
xdotool mouseup 1 key --window "$window" Escape
wait $game

"$build/bench/bare_presenter" 27 & bare=$!
sleep 5
before=$(runTime $bare); sleep 20; after=$(runTime $bare)
echo "bare presenter:    $(percent $((after - before)))"
wait $bare
