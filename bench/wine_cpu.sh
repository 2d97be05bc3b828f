#!/usr/bin/env bash
# The processor time of the Windows game under Wine at 50 pieces beside the bare window-surface
# presenter (bench/bare_presenter.cpp) cross-built the same way and run the same way. Each runs on
# its own virtual X server and in its own Wine prefix, whose server this script starts, so that
# the script can add each Wine server's time to its program's. Wine is not Windows: the figure is
# a sanity check of the Windows build, not a claim about Windows.
# The game is held as bench/whole_game_cpu.sh holds it, then, round after round, a fresh bare
# presenter runs beside it; the script prints every round and the medians.
# Usage: bench/wine_cpu.sh [windows build directory, default build-windows] [rounds, default 3]
#                          [seconds a round, default 20]
set -euo pipefail
build="$(cd "${1:-$(dirname "$0")/../build-windows}" && pwd)"
rounds="${2:-3}"
seconds="${3:-20}"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
# shellcheck source=bench/x_session.sh
source "$(dirname "$0")/x_session.sh"

# A Wine prefix under the script's folder with its server in the foreground; sets wine_server.
startWineServer() {
  mkdir -p "$tmp/$1"
  WINEPREFIX="$tmp/$1" "$wineserver" -f -p &
  wine_server=$!
  started+=("$wine_server")
}

startServer game
game_display=$server_display
startServer bare
bare_display=$server_display
startWineServer game-prefix
game_wine_server=$wine_server
startWineServer bare-prefix
bare_wine_server=$wine_server
export WINEDEBUG=-all
# The first run makes the bare presenter's prefix, so that no round pays for it.
WINEPREFIX="$tmp/bare-prefix" DISPLAY="$bare_display" "$wine" "$build/bin/bare_presenter.exe" 1

(cd "$root/assets" && exec env DISPLAY="$game_display" WINEPREFIX="$tmp/game-prefix" \
  "$wine" "$build/bin/pilework.exe") &
game=$!
started+=("$game")
window=$(DISPLAY="$game_display" timeout 120 xdotool search --sync --name '^pilework$' | head -n 1)
sleep 4
holdFirstPiece "$game_display" "$window"
waitForFiftyPieces

games=() bares=() game_servers=() bare_servers=() ratios=()
echo "percent of a core over ${seconds} s: game, bare presenter, the Wine server of each"
for round in $(seq "$rounds"); do
  WINEPREFIX="$tmp/bare-prefix" DISPLAY="$bare_display" \
    "$wine" "$build/bin/bare_presenter.exe" $((seconds + 5)) &
  bare=$!
  sleep 3
  g0=$(runTime "$game") b0=$(runTime "$bare")
  gw0=$(cpuTime "$game_wine_server") bw0=$(cpuTime "$bare_wine_server")
  sleep "$seconds"
  g=$(($(runTime "$game") - g0)) b=$(($(runTime "$bare") - b0))
  gw=$(($(cpuTime "$game_wine_server") - gw0)) bw=$(($(cpuTime "$bare_wine_server") - bw0))
  wait "$bare"
  games+=("$(percent "$g")") bares+=("$(percent "$b")")
  game_servers+=("$(percent "$gw")") bare_servers+=("$(percent "$bw")")
  ratios+=("$(ratio $((g + gw)) $((b + bw)))")
  echo "round $round: game ${games[-1]}%, bare ${bares[-1]}%," \
    "Wine server for the game ${game_servers[-1]}%, for bare ${bare_servers[-1]}%"
done
DISPLAY="$game_display" xdotool mouseup 1 key --window "$window" Escape
wait "$game" || true
WINEPREFIX="$tmp/game-prefix" "$wineserver" -k || true
WINEPREFIX="$tmp/bare-prefix" "$wineserver" -k || true

echo "medians of $rounds rounds:"
show "game at 50 pieces under Wine" "$(median "${games[@]}")% of a core"
show "bare presenter under Wine" "$(median "${bares[@]}")% of a core"
show "Wine server serving the game" "$(median "${game_servers[@]}")% of a core"
show "Wine server serving bare" "$(median "${bare_servers[@]}")% of a core"
show "(game + its server) / (bare + its)" "$(median "${ratios[@]}")"
