#!/usr/bin/env bash
# The game's cost at 50 pieces, idle and while a piece is carried, beside the yardsticks run at
# the same time: the bare window-surface presenter (build/bench/bare_presenter), a bare loop of
# 10 ms sleeps (build/bench/sleep_loop), and the carrying floor (build/bench/carry_floor: a
# window that wakes as the game's promises need while a piece is carried, for every movement
# of the pointer and every frame, and does no other work), carried like the game. Each game, the
# bare presenter and the floor have a virtual X server and window manager of their own. Both
# games have button 3 held over the first piece while the 50 pieces come in, so that neither can
# be won; then both let go and wait until their fields stand still. The idle one is left alone
# (nothing falls, nothing is held, no input); the other is carried from then on by
# build/bench/pointer_driver: button 3 held, the piece brought into open room, and the pointer
# moved every 10 ms, so that each frame shows the piece whole in a new place. One more X server
# has only a pointer driver moving its pointer over the root window, no client: what the X
# server spends on the pointer's movements alone, which every carrying figure includes.
# Round after round, over the same interval, the script takes every program's thread run times
# (/proc/PID/task/*/schedstat, exact), the X servers' user and system time (/proc/PID/stat, in
# clock ticks of 10 ms), the games' wake-ups per thread (voluntary context switches, each one a
# sleep that ended) and their frames (build/bench/libsleep_counter.so counts the main thread's
# pauses, one a frame). It prints every round, then the medians over the rounds.
# With FULL_SCREEN=1 both games run in full screen (Alt+Enter) on X servers of 1920 x 1080, and
# the bare presenter stays in its 800 x 600 window.
# Usage: [FULL_SCREEN=1] bench/window_cpu.sh [build directory, default build] [rounds, default 5]
#                                            [seconds a round, default 20]
set -euo pipefail
build="$(cd "${1:-$(dirname "$0")/../build}" && pwd)"
rounds="${2:-5}"
seconds="${3:-20}"
# shellcheck source=bench/x_session.sh
source "$(dirname "$0")/x_session.sh"
counter="$build/bench/libsleep_counter.so"

# Wake-ups so far of process $1: its main thread's, then those of all its other threads.
wakeUps() {
  local main=0 others=0 t n
  for t in /proc/"$1"/task/*; do
    n=$(awk '$1 == "voluntary_ctxt_switches:" {print $2}' "$t/status")
    if [[ "${t##*/}" == "$1" ]]; then main=$n; else others=$((others + n)); fi
  done
  echo "$main $others"
}
perSecond() { perSecondOver "$1" "$seconds"; }

size=1280x1024
[[ "${FULL_SCREEN:-0}" == 1 ]] && size=1920x1080
startServer idle "$size"
idle_display=$server_display
startServer carry "$size"
carry_display=$server_display carry_server=$server_pid
startServer bare
bare_display=$server_display bare_server=$server_pid
startServer floor
floor_display=$server_display floor_server=$server_pid
startServer motion
motion_display=$server_display motion_server=$server_pid
motion_root=$(DISPLAY="$motion_display" xwininfo -root | awk '$3 == "id:" {print $4}')
sleep 1
startGame "$idle_display" LD_PRELOAD="$counter" SLEEP_COUNT_FILE="$tmp/idle.count"
idle=$game idle_window=$window
startGame "$carry_display" LD_PRELOAD="$counter" SLEEP_COUNT_FILE="$tmp/carry.count"
carry=$game carry_window=$window
sleep 4
if [[ "${FULL_SCREEN:-0}" == 1 ]]; then
  DISPLAY="$idle_display" xdotool key --window "$idle_window" alt+Return
  DISPLAY="$carry_display" xdotool key --window "$carry_window" alt+Return
  sleep 2
  DISPLAY="$carry_display" xdotool getwindowgeometry "$carry_window" | grep Geometry
fi
holdFirstPiece "$idle_display" "$idle_window" 3
holdFirstPiece "$carry_display" "$carry_window" 3
waitForFiftyPieces
DISPLAY="$idle_display" xdotool mouseup 3
DISPLAY="$carry_display" xdotool mouseup 3
waitForStillWindow "$idle_display" "$idle_window" 60
waitForStillWindow "$carry_display" "$carry_window" 60
carryIntoRoom "$carry_display" "$carry_window" $((rounds * (seconds + 8) + 10))
sleep 3

idles=() idle_mains=() carry_mains=() carries=() bares=() loops=() idle_bare=() idle_loop=() carry_bare=()
carry_x=() bare_x=() x_ratio=() idle_window_wakes=() idle_frame_wakes=() carry_window_wakes=()
carry_frame_wakes=() floors=() floor_bare=() carry_floor=() floor_x=() floor_x_ratio=()
carry_floor_x=() motion_x=() motion_x_ratio=()
echo "over ${seconds} s: percent of a core; wake-ups"
for round in $(seq "$rounds"); do
  DISPLAY="$bare_display" "$build/bench/bare_presenter" $((seconds + 5)) &
  bare=$!
  "$build/bench/sleep_loop" $((seconds + 5)) &
  loop=$!
  DISPLAY="$floor_display" "$build/bench/carry_floor" $((seconds + 5)) &
  floor=$!
  floor_window=$(DISPLAY="$floor_display" xdotool search --sync --name '^carry floor$' | head -n 1)
  DISPLAY="$floor_display" "$build/bench/pointer_driver" "$floor_window" 400 300 $((seconds + 4)) &
  floor_driver=$!
  DISPLAY="$motion_display" "$build/bench/pointer_driver" "$motion_root" 400 300 $((seconds + 4)) &
  motion_driver=$!
  sleep 3
  i0=$(runTime "$idle") c0=$(runTime "$carry") b0=$(runTime "$bare") l0=$(runTime "$loop")
  im0=$(mainRunTime "$idle") cm0=$(mainRunTime "$carry")
  cx0=$(cpuTime "$carry_server") bx0=$(cpuTime "$bare_server")
  f0=$(runTime "$floor") fx0=$(cpuTime "$floor_server") mx0=$(cpuTime "$motion_server")
  read -r iw0m iw0o < <(wakeUps "$idle")
  read -r cw0m cw0o < <(wakeUps "$carry")
  if0=$(frames "$tmp/idle.count") cf0=$(frames "$tmp/carry.count")
  sleep "$seconds"
  i=$(($(runTime "$idle") - i0)) c=$(($(runTime "$carry") - c0))
  b=$(($(runTime "$bare") - b0)) l=$(($(runTime "$loop") - l0))
  im=$(($(mainRunTime "$idle") - im0)) cm=$(($(mainRunTime "$carry") - cm0))
  cx=$(($(cpuTime "$carry_server") - cx0)) bx=$(($(cpuTime "$bare_server") - bx0))
  f=$(($(runTime "$floor") - f0)) fx=$(($(cpuTime "$floor_server") - fx0))
  mx=$(($(cpuTime "$motion_server") - mx0))
  read -r iw1m iw1o < <(wakeUps "$idle")
  read -r cw1m cw1o < <(wakeUps "$carry")
  if1=$(frames "$tmp/idle.count") cf1=$(frames "$tmp/carry.count")
  wait "$bare" "$loop" "$floor" "$floor_driver" "$motion_driver"
  motion_x+=("$(percent "$mx")") motion_x_ratio+=("$(ratio "$mx" "$bx")")
  floors+=("$(percent "$f")") floor_bare+=("$(ratio "$f" "$b")") carry_floor+=("$(ratio "$c" "$f")")
  floor_x+=("$(percent "$fx")") floor_x_ratio+=("$(ratio "$fx" "$bx")")
  carry_floor_x+=("$(ratio "$cx" "$fx")")
  idles+=("$(percent "$i")") carries+=("$(percent "$c")") bares+=("$(percent "$b")")
  loops+=("$(percent "$l")") idle_mains+=("$(percent "$im")") carry_mains+=("$(percent "$cm")")
  idle_bare+=("$(ratio "$i" "$b")") idle_loop+=("$(ratio "$i" "$l")")
  carry_bare+=("$(ratio "$c" "$b")")
  carry_x+=("$(percent "$cx")") bare_x+=("$(percent "$bx")") x_ratio+=("$(ratio "$cx" "$bx")")
  idle_window_wakes+=("$(perSecond $((iw1o - iw0o)))")
  idle_frame_wakes+=("$(ratio $((iw1m - iw0m + iw1o - iw0o)) $((if1 - if0)))")
  carry_window_wakes+=("$(perSecond $((cw1o - cw0o)))")
  carry_frame_wakes+=("$(ratio $((cw1m - cw0m + cw1o - cw0o)) $((cf1 - cf0)))")
  echo "round $round: idle ${idles[-1]}% (game thread ${idle_mains[-1]}%), carrying ${carries[-1]}% (game thread ${carry_mains[-1]}%), bare ${bares[-1]}%," \
    "sleep loop ${loops[-1]}%, floor ${floors[-1]}%; X for carrying ${carry_x[-1]}%," \
    "X for bare ${bare_x[-1]}%, X for floor ${floor_x[-1]}%, X for the pointer alone ${motion_x[-1]}%;" \
    "idle: window thread ${idle_window_wakes[-1]}/s, ${idle_frame_wakes[-1]} a frame;" \
    "carrying: window thread ${carry_window_wakes[-1]}/s, ${carry_frame_wakes[-1]} a frame"
done
# The games end with the script; the medians do not wait for them.
kill "$driver" 2>/dev/null || true

echo "medians of $rounds rounds:"
show "idle game" "$(median "${idles[@]}")% of a core"
show "its game thread alone" "$(median "${idle_mains[@]}")% of a core"
show "carrying game" "$(median "${carries[@]}")% of a core"
show "its game thread alone" "$(median "${carry_mains[@]}")% of a core"
show "bare presenter" "$(median "${bares[@]}")% of a core"
show "bare 10 ms sleep loop" "$(median "${loops[@]}")% of a core"
show "idle / bare" "$(median "${idle_bare[@]}")"
show "idle / sleep loop" "$(median "${idle_loop[@]}")"
show "carrying / bare" "$(median "${carry_bare[@]}")"
show "X serving carrying / serving bare" "$(median "${x_ratio[@]}")" \
  "($(median "${carry_x[@]}")% / $(median "${bare_x[@]}")%)"
show "carrying floor" "$(median "${floors[@]}")% of a core"
show "carrying floor / bare" "$(median "${floor_bare[@]}")"
show "carrying / carrying floor" "$(median "${carry_floor[@]}")"
show "X serving floor / serving bare" "$(median "${floor_x_ratio[@]}") ($(median "${floor_x[@]}")%)"
show "X serving carrying / serving floor" "$(median "${carry_floor_x[@]}")"
show "X moving the pointer alone / serving bare" "$(median "${motion_x_ratio[@]}")" \
  "($(median "${motion_x[@]}")%)"
show "idle window thread" "$(median "${idle_window_wakes[@]}") wake-ups a second"
show "idle process" "$(median "${idle_frame_wakes[@]}") wake-ups a frame"
show "carrying window thread" "$(median "${carry_window_wakes[@]}") wake-ups a second"
show "carrying process" "$(median "${carry_frame_wakes[@]}") wake-ups a frame"
