#!/usr/bin/env bash
# What a HiDPI Wayland output costs: the game on weston at --scale=2, where its window's buffer has
# four pixels a unit, beside the game on weston at --scale=1, each weston nested in a virtual X
# server of its own (bench/weston_session.sh), both games started together. Both have button 3
# held over the first piece while the 50 pieces come in, so that neither can be won. Taken as
# thread run times (/proc/PID/task/*/schedstat, exact) of the games and of the westons, and the
# games' window threads' wake-ups: once while the first pieces fall (20 s: rows change in many
# frames), beside the Wayland floor moving its rectangle by itself at each scale
# (build/bench/wayland_floor on a weston of its own at scale 1 and one at scale 2), then at 50 pieces in rounds, idle (both let go, their fields standing still, no input)
# and then carrying (build/bench/pointer_driver carries a piece in each, in room where it shows
# whole: button 3 held, the pointer moved every 10 ms over the output, which at scale 2 is half
# a unit a pixel). Before the idle and the carrying rounds the script checks that both games
# still play their frames and that their fields stand still or change, and stops if not. The
# goals: idle, the game at scale 2 at most 1.2 x the game at scale 1; carrying, at most 1.5 x; while
# the pieces fall, each game at most 2 x the floor at its scale.
# Usage: bench/wayland_hidpi_cpu.sh [build directory, default build] [rounds, default 3]
#                                   [seconds a round, default 10]
set -euo pipefail
build="$(cd "${1:-$(dirname "$0")/../build}" && pwd)"
rounds="${2:-3}"
seconds="${3:-10}"
# shellcheck source=bench/x_session.sh
source "$(dirname "$0")/x_session.sh"
# shellcheck source=bench/weston_session.sh
source "$(dirname "$0")/weston_session.sh"
counter="$build/bench/libsleep_counter.so"

startWeston one 1
startWeston two 2
startWeston floorone 1
startWeston floortwo 2
sleep 1
WESTON_ENV=(LD_PRELOAD="$counter" SLEEP_COUNT_FILE="$tmp/one.count")
onWeston one "$build/pilework"
game_one=$pid
WESTON_ENV=(LD_PRELOAD="$counter" SLEEP_COUNT_FILE="$tmp/two.count")
onWeston two "$build/pilework"
game_two=$pid
WESTON_ENV=()
findField one
findField two
sleep 4
holdFirstPieceOnWeston one
holdFirstPieceOnWeston two

# Takes the run times of both games and westons and the window threads' wake-ups, waits $1
# seconds, takes them again and prints them; sets round_one and round_two to the games' percent
# of a core, and round_ratio to scale 2's run time over scale 1's.
round() {
  local start elapsed g1 g2 w1 w2 t1 t2 gone gtwo wone wtwo tone ttwo
  start=$EPOCHREALTIME
  g1=$(runTime "$game_one") g2=$(runTime "$game_two")
  w1=$(runTime "${weston_pids[one]}") w2=$(runTime "${weston_pids[two]}")
  read -r _ t1 < <(firstThread "$game_one")
  read -r _ t2 < <(firstThread "$game_two")
  sleep "$1"
  elapsed=$(secondsSince "$start")
  gone=$(($(runTime "$game_one") - g1)) gtwo=$(($(runTime "$game_two") - g2))
  wone=$(($(runTime "${weston_pids[one]}") - w1)) wtwo=$(($(runTime "${weston_pids[two]}") - w2))
  read -r _ tone < <(firstThread "$game_one")
  read -r _ ttwo < <(firstThread "$game_two")
  echo "  scale 1: game $(percentOver "$gone" "$elapsed")%, weston" \
    "$(percentOver "$wone" "$elapsed")%, window thread" \
    "$(perSecondOver $((tone - t1)) "$elapsed")/s; scale 2: game" \
    "$(percentOver "$gtwo" "$elapsed")%, weston $(percentOver "$wtwo" "$elapsed")%, window" \
    "thread $(perSecondOver $((ttwo - t2)) "$elapsed")/s; game 2 / game 1 $(ratio "$gtwo" "$gone")"
  round_one=$(percentOver "$gone" "$elapsed") round_two=$(percentOver "$gtwo" "$elapsed")
  round_ratio=$(ratio "$gtwo" "$gone")
}

# Prints the medians of the rounds' figures at scale 1 ($2, blank-separated), at scale 2 ($3)
# and of their ratios ($4), labelled $1.
medians() {
  # shellcheck disable=SC2086 # one figure a word
  show "$1" "scale 1 $(median $2)%, scale 2 $(median $3)%, scale 2 / scale 1 $(median $4)"
}

# The floors move their rectangles by themselves for the falling round.
onWeston floorone "$build/bench/wayland_floor" 30 1
floor_one=$pid
onWeston floortwo "$build/bench/wayland_floor" 30 2
floor_two=$pid
sleep 1
echo "while the first pieces fall, 20 s (% of a core, wake-ups a second):"
f1=$(runTime "$floor_one") f2=$(runTime "$floor_two")
fw1=$(runTime "${weston_pids[floorone]}") fw2=$(runTime "${weston_pids[floortwo]}")
falling_start=$EPOCHREALTIME
round 20
falling_elapsed=$(secondsSince "$falling_start")
f1=$(($(runTime "$floor_one") - f1)) f2=$(($(runTime "$floor_two") - f2))
fw1=$(($(runTime "${weston_pids[floorone]}") - fw1))
fw2=$(($(runTime "${weston_pids[floortwo]}") - fw2))
echo "  floor moving its rectangle: scale 1 $(percentOver "$f1" "$falling_elapsed")%, weston" \
  "$(percentOver "$fw1" "$falling_elapsed")%; scale 2 $(percentOver "$f2" "$falling_elapsed")%," \
  "weston $(percentOver "$fw2" "$falling_elapsed")%"
echo "  falling game / floor: scale 1" \
  "$(awk -v g="$round_one" -v f="$(percentOver "$f1" "$falling_elapsed")" \
    'BEGIN {printf "%.2f", g / f}'), scale 2" \
  "$(awk -v g="$round_two" -v f="$(percentOver "$f2" "$falling_elapsed")" \
    'BEGIN {printf "%.2f", g / f}')"
waitForFrame "$tmp/one.count" 10200 200
waitForFrame "$tmp/two.count" 10200 200
letGoOnWeston one
letGoOnWeston two
waitForStillField one 60
waitForStillField two 60
checkGame "$tmp/one.count" one still
checkGame "$tmp/two.count" two still
echo "idle, all 50 pieces lying still, ${seconds} s a round:"
idle_one=() idle_two=() idle_ratio=()
for _ in $(seq "$rounds"); do
  round "$seconds"
  idle_one+=("$round_one") idle_two+=("$round_two") idle_ratio+=("$round_ratio")
done

startCarry one $((rounds * (seconds + 2) + 15))
carrier_one=$carrier carried_one=$carried
startCarry two $((rounds * (seconds + 2) + 15))
carrier_two=$carrier carried_two=$carried
sleep 3
checkGame "$tmp/one.count" one changes "$carried_one"
checkGame "$tmp/two.count" two changes "$carried_two"
echo "carrying a piece, ${seconds} s a round:"
carry_one=() carry_two=() carry_ratio=()
for _ in $(seq "$rounds"); do
  round "$seconds"
  carry_one+=("$round_one") carry_two+=("$round_two") carry_ratio+=("$round_ratio")
done
kill "$carrier_one" "$carrier_two" 2>/dev/null || true

echo "medians of $rounds rounds:"
medians idle "${idle_one[*]}" "${idle_two[*]}" "${idle_ratio[*]}"
medians carrying "${carry_one[*]}" "${carry_two[*]}" "${carry_ratio[*]}"
