#!/usr/bin/env bash
# What a HiDPI Wayland output costs: the game on weston at --scale=2, where its window's buffer has
# four pixels a unit, beside the game on weston at --scale=1, each weston nested in a virtual X
# server of its own, both games started together. Taken twice, as thread run times
# (/proc/<pid>/task/*/schedstat, exact) of the games and of the westons: while the first pieces
# fall (from 2 s to 22 s: rows change in most frames) and idle, once all 50 pieces have come in
# and lie still (from 115 s on: nothing changes, nothing is pushed). The goal: idle, the game at
# scale 2 at most 1.2 x the game at scale 1.
# Usage: bench/wayland_hidpi_cpu.sh [build directory, default build] [idle rounds, default 3]
#                                   [seconds an idle round, default 10]
set -euo pipefail
build="$(cd "${1:-$(dirname "$0")/../build}" && pwd)"
rounds="${2:-3}"
seconds="${3:-10}"
# shellcheck source=bench/x_session.sh
source "$(dirname "$0")/x_session.sh"
work="$tmp"

# Nanoseconds $1 as percent of a core over $2 seconds.
percentOver() { awk -v ns="$1" -v s="$2" 'BEGIN {printf "%.2f", ns / (s * 1e7)}'; }

# weston at scale $1 in an X server of its own, and the game on it; sets weston_$1 and game_$1.
start() {
  local scale=$1 ready="$work/display$1"
  mkdir -m 700 "$work/runtime$scale"
  Xvfb -displayfd 3 -screen 0 "$((1280 * scale))x$((1024 * scale))x24" -nolisten tcp \
    3>"$ready" >/dev/null 2>&1 &
  started+=($!)
  for _ in $(seq 100); do [[ -s "$ready" ]] && break; sleep 0.1; done
  local display
  display=":$(head -n 1 "$ready")"
  DISPLAY="$display" XDG_RUNTIME_DIR="$work/runtime$scale" weston --backend=x11-backend.so \
    --use-pixman --socket=bench --no-config --width=1024 --height=768 --scale="$scale" \
    >"$work/weston$scale.log" 2>&1 &
  printf -v "weston_$scale" '%s' $!
  started+=($!)
  sleep 3
  (cd "$root/assets" && exec env -u DISPLAY XDG_RUNTIME_DIR="$work/runtime$scale" \
    WAYLAND_DISPLAY=bench "$build/pilework" 2>/dev/null) &
  printf -v "game_$scale" '%s' $!
  started+=($!)
}

# Run times of the four processes now, in the order game 1, weston 1, game 2, weston 2.
# shellcheck disable=SC2154 # set by start
times() { echo "$(runTime "$game_1") $(runTime "$weston_1") $(runTime "$game_2") $(runTime "$weston_2")"; }

# Prints the four figures of the interval from $1 ... $4 to $5 ... $8, over $9 seconds.
report() {
  echo "  game at scale 1 $(percentOver $(($5 - $1)) "$9"), weston $(percentOver $(($6 - $2)) "$9");" \
    "game at scale 2 $(percentOver $(($7 - $3)) "$9"), weston $(percentOver $(($8 - $4)) "$9")" \
    "(% of a core)"
}

start 1
start 2
sleep 2
echo "while the first pieces fall, 20 s:"
read -r g1 w1 g2 w2 < <(times)
sleep 20
read -r h1 x1 h2 x2 < <(times)
report "$g1" "$w1" "$g2" "$w2" "$h1" "$x1" "$h2" "$x2" 20
sleep 95
echo "idle, all 50 pieces lying still, ${seconds} s a round:"
ones=() twos=()
for _ in $(seq "$rounds"); do
  read -r g1 w1 g2 w2 < <(times)
  sleep "$seconds"
  read -r h1 x1 h2 x2 < <(times)
  report "$g1" "$w1" "$g2" "$w2" "$h1" "$x1" "$h2" "$x2" "$seconds"
  ones+=("$((h1 - g1))") twos+=("$((h2 - g2))")
done
one=$(median "${ones[@]}") two=$(median "${twos[@]}")
echo "idle medians: scale 1 $(percent "$one")%, scale 2 $(percent "$two")%," \
  "scale 2 / scale 1: $(awk -v a="$two" -v b="$one" 'BEGIN {printf "%.3f", a / b}')"
