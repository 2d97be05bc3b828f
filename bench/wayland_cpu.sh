#!/usr/bin/env bash
# What presenting costs on Wayland: the processor time of the game and of the bare SDL presenter
# (build/bench/bare_presenter) on the same path (SDL's texture-backed window surface), each shown
# by a weston of its own nested in a virtual X server of its own, and of each weston. Without a
# GPU the texture path runs on software GL (llvmpipe), so the bare presenter's figure is the
# floor of this path on such a machine.
# The script brings no input to the game (a pointer moved with the test extension alone did not
# reach the game inside nested weston here; the window tests reach it by moving over weston's
# output window twice before a button goes down), so no button is held to keep the game from
# being won and no piece is carried: left alone, the game is assembled near frame 4 800, about
# 50 s in, and then only waits for a key. So the rounds cover the game's frames before that:
# round after round from 6 s in, a fresh bare presenter runs beside the game, and over the same
# interval the script takes both programs' and both westons' thread run times
# (/proc/PID/task/*/schedstat, exact). It prints every round, then the medians.
# Usage: bench/wayland_cpu.sh [build directory, default build] [rounds, default 4]
#                             [seconds a round, default 7]
set -euo pipefail
build="$(cd "${1:-$(dirname "$0")/../build}" && pwd)"
rounds="${2:-4}"
seconds="${3:-7}"
# shellcheck source=bench/x_session.sh
source "$(dirname "$0")/x_session.sh"
if (( rounds * (seconds + 3) + 3 > 46 )); then
  echo "the rounds must end before the game is won, about 46 s in" >&2
  exit 2
fi

# Starts weston $1 on display $2, with its socket in $tmp/$1; sets weston.
startWeston() {
  mkdir -m 700 "$tmp/$1.runtime"
  DISPLAY="$2" XDG_RUNTIME_DIR="$tmp/$1.runtime" weston --backend=x11-backend.so --use-pixman \
    --socket=bench --no-config --width=1024 --height=768 >"$tmp/$1.weston.log" 2>&1 &
  weston=$!
  started+=("$weston")
  for _ in $(seq 100); do [[ -S "$tmp/$1.runtime/bench" ]] && break; sleep 0.1; done
  [[ -S "$tmp/$1.runtime/bench" ]] || { echo "weston did not start" >&2; exit 1; }
}
# Runs program $2... on weston $1 in the background; sets pid.
onWeston() {
  local name="$1"
  shift
  (cd "$root/assets" && exec env -u DISPLAY XDG_RUNTIME_DIR="$tmp/$name.runtime" WAYLAND_DISPLAY=bench \
    "$@" 2>/dev/null) &
  pid=$!
  started+=("$pid")
}

startServer game
startWeston game "$server_display"
game_weston=$weston
startServer bare
startWeston bare "$server_display"
bare_weston=$weston
sleep 1
onWeston game "$build/pilework"
game=$pid
sleep 3

games=() bares=() game_westons=() bare_westons=() ratios=() weston_ratios=()
echo "percent of a core over ${seconds} s: game, bare presenter, the weston of each"
for round in $(seq "$rounds"); do
  onWeston bare "$build/bench/bare_presenter" $((seconds + 3))
  bare=$pid
  sleep 2
  g0=$(runTime "$game") b0=$(runTime "$bare")
  gw0=$(runTime "$game_weston") bw0=$(runTime "$bare_weston")
  sleep "$seconds"
  g=$(($(runTime "$game") - g0)) b=$(($(runTime "$bare") - b0))
  gw=$(($(runTime "$game_weston") - gw0)) bw=$(($(runTime "$bare_weston") - bw0))
  wait "$bare" || true
  games+=("$(percent "$g")") bares+=("$(percent "$b")")
  game_westons+=("$(percent "$gw")") bare_westons+=("$(percent "$bw")")
  ratios+=("$(ratio "$g" "$b")") weston_ratios+=("$(ratio "$gw" "$bw")")
  echo "round $round: game ${games[-1]}%, bare ${bares[-1]}%," \
    "weston for the game ${game_westons[-1]}%, weston for bare ${bare_westons[-1]}%"
done

echo "medians of $rounds rounds:"
echo "  game on wayland:                  $(median "${games[@]}")% of a core"
echo "  bare presenter on wayland:        $(median "${bares[@]}")% of a core"
echo "  weston serving the game:          $(median "${game_westons[@]}")% of a core"
echo "  weston serving bare:              $(median "${bare_westons[@]}")% of a core"
echo "  game / bare:                      $(median "${ratios[@]}")"
echo "  weston for the game / for bare:   $(median "${weston_ratios[@]}")"
