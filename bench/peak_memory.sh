#!/usr/bin/env bash
# The peak resident memory (VmHWM in /proc/PID/status) of the whole game at the end of a run to
# 50 pieces, beside that of the bare presenter (build/bench/bare_presenter) run as long at the
# same time. Each runs on a virtual X server of its own; a button is held over the first piece so
# that the game cannot be won while the 50 pieces come in. Both peaks are read while both still
# run, the game's after its 50th piece.
# Usage: bench/peak_memory.sh [build directory, default build]
set -euo pipefail
build="$(cd "${1:-$(dirname "$0")/../build}" && pwd)"
# shellcheck source=bench/x_session.sh
source "$(dirname "$0")/x_session.sh"

# Kilobytes of peak resident memory of process $1.
peak() { awk '$1 == "VmHWM:" {print $2}' /proc/"$1"/status; }

startServer game
game_display=$server_display
startServer bare
bare_display=$server_display
sleep 1
DISPLAY="$bare_display" "$build/bench/bare_presenter" 130 &
bare=$!
started+=("$bare")
startGame "$game_display"
sleep 4
holdFirstPiece "$game_display" "$window"
waitForFiftyPieces
game_peak=$(peak "$game") bare_peak=$(peak "$bare")
# The game may close its window between the key going down and coming up, so the key's
# second half can find no window.
DISPLAY="$game_display" xdotool mouseup 1 key --window "$window" Escape || true
wait "$game"
# SDL turns a termination signal into a quit event that the bare presenter never reads: it ends
# only when its time is up.
wait "$bare"

echo "peak resident memory:"
show "game at 50 pieces" "${game_peak} kB"
show "bare presenter" "${bare_peak} kB"
show "game / bare" "$(ratio "$game_peak" "$bare_peak")"
