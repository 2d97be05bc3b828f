#!/usr/bin/env bash
# The game's cost on Wayland at 50 pieces, idle and while a piece is carried, beside the bare SDL
# presenter (build/bench/bare_presenter, SDL's texture-backed window surface, which the game left
# for wl_shm buffers of its own), the Wayland floor (build/bench/wayland_floor: a plain wl_shm
# client that wakes for every pointer event and every 10 ms frame and shows only a moving
# 104 x 113 rectangle, carried by a pointer driver of its own) and a bare loop of 10 ms sleeps
# (build/bench/sleep_loop), run at the same time. Each game, the bare presenter and the floor have
# a weston of their own, nested in a virtual X server of their own (bench/weston_session.sh).
# Without a GPU the texture path runs on software GL (llvmpipe).
# Both games have button 3 held over the first piece while the 50 pieces come in, so that
# neither can be won; then both let go and wait until their fields stand still (pieces can move
# for some seconds after that), the idle one is left alone (nothing falls, nothing is held, no
# input), and the other is carried from then on by build/bench/pointer_driver through its
# weston's output window: button 3 held, the pointer moved every 10 ms, the piece taken first to
# room where it shows whole (bench/weston_session.sh, startCarry). Before the rounds the
# script checks that both games still play their frames, that the carried game's field changes
# and that the idle one's stands still, and stops if not.
# Round after round, over the same interval, the script takes every program's and every weston's
# thread run times (/proc/PID/task/*/schedstat, exact), the X servers' user and system time under
# each weston (/proc/PID/stat, in clock ticks of 10 ms), the games' wake-ups (voluntary context
# switches, each one a sleep that ended) of their window thread and of the whole process, and
# their frames (build/bench/libsleep_counter.so counts the main thread's pauses, one a frame, and
# the sleep loop's sleeps: the mean frame periods beside the loop's). It prints every round, then
# the medians over the rounds, and the games' resident memory (and what it is made of: anonymous
# memory of the process's own, pages of files, memory shared with the compositor) and threads at
# the end.
# With SCALE=2 the three westons run at --scale=2: the games' buffers have four pixels a unit,
# the bare presenter's (which asks for no HiDPI window) one, which its weston scales up, and the
# floor's four (its buffer scale 2).
# With HANDOVER=1 both games are started on a connection handed over in WAYLAND_SOCKET
# (bench/hand_over.py), as a compositor hands one to a client it starts, where the game puts its
# seat relay in front of SDL (a third thread that passes every message on).
# Usage: [SCALE=2] [HANDOVER=1] bench/wayland_cpu.sh [build directory, default build]
#                                                  [rounds, default 3] [seconds a round, default 15]
set -euo pipefail
build="$(cd "${1:-$(dirname "$0")/../build}" && pwd)"
rounds="${2:-3}"
seconds="${3:-15}"
scale="${SCALE:-1}"
game=("$build/pilework")
[[ "${HANDOVER:-0}" == 1 ]] && game=(python3 "$(cd "$(dirname "$0")" && pwd)/hand_over.py" "$build/pilework")
# shellcheck source=bench/x_session.sh
source "$(dirname "$0")/x_session.sh"
# shellcheck source=bench/weston_session.sh
source "$(dirname "$0")/weston_session.sh"
counter="$build/bench/libsleep_counter.so"
# Per second and percent of a core over the round's measured interval, `elapsed` seconds.
perSecond() { perSecondOver "$1" "$elapsed"; }
# The mean period in ms of $1 frames over the round's interval.
periodOf() { awk -v n="$1" -v s="$elapsed" 'BEGIN {printf "%.4f", s * 1000 / n}'; }
percentOf() { percentOver "$1" "$elapsed"; }

startWeston idle "$scale"
startWeston carry "$scale"
startWeston bare "$scale"
startWeston floor "$scale"
sleep 1
WESTON_ENV=(LD_PRELOAD="$counter" SLEEP_COUNT_FILE="$tmp/idle.count")
onWeston idle "${game[@]}"
idle=$pid
WESTON_ENV=(LD_PRELOAD="$counter" SLEEP_COUNT_FILE="$tmp/carry.count")
onWeston carry "${game[@]}"
carry=$pid
WESTON_ENV=()
findField idle
findField carry
sleep 4
holdFirstPieceOnWeston idle
holdFirstPieceOnWeston carry
waitForFrame "$tmp/idle.count" 10200 200
waitForFrame "$tmp/carry.count" 10200 200
letGoOnWeston idle
letGoOnWeston carry
waitForStillField idle 60
waitForStillField carry 60
startCarry carry $((rounds * (seconds + 8) + 15))
onWeston floor "$build/bench/wayland_floor" $((rounds * (seconds + 8) + 30)) "$scale"
floor=$pid
findField floor
# The floor is carried by a pointer driver of its own, about the middle of its window.
read -r floor_x floor_y < <(outputPoint floor 400 300)
pointAt floor "$floor_x" "$floor_y"
DISPLAY="${weston_displays[floor]}" "$build/bench/pointer_driver" "${weston_outputs[floor]}" \
  "$floor_x" "$floor_y" $((rounds * (seconds + 8) + 15)) &
floor_carrier=$!
started+=("$floor_carrier")
sleep 3
checkGame "$tmp/idle.count" idle still
checkGame "$tmp/carry.count" carry changes "$carried"

idles=() carries=() bares=() loops=() idle_bare=() idle_loop=() carry_bare=()
idle_westons=() carry_westons=() bare_westons=() idle_weston_ratio=() carry_weston_ratio=()
idle_xs=() carry_xs=() bare_xs=() carry_x_ratio=()
idle_window_wakes=() idle_frame_wakes=() carry_window_wakes=() carry_frame_wakes=()
idle_frames=() carry_frames=()
floors=() floor_westons=() carry_floor=() carry_weston_floor=()
idle_periods=() carry_periods=() loop_periods=() idle_period_ratio=() carry_period_ratio=()
echo "rounds of ${seconds} s; percent of a core, wake-ups and frames over each round's interval"
for round in $(seq "$rounds"); do
  onWeston bare "$build/bench/bare_presenter" $((seconds + 5))
  bare=$pid
  LD_PRELOAD="$counter" SLEEP_COUNT_FILE="$tmp/loop.count" "$build/bench/sleep_loop" \
    $((seconds + 5)) &
  loop=$!
  sleep 3
  start=$EPOCHREALTIME
  i0=$(runTime "$idle") c0=$(runTime "$carry") b0=$(runTime "$bare") l0=$(runTime "$loop")
  iw0=$(runTime "${weston_pids[idle]}") cw0=$(runTime "${weston_pids[carry]}")
  bw0=$(runTime "${weston_pids[bare]}")
  f0=$(runTime "$floor") fw0=$(runTime "${weston_pids[floor]}")
  lf0=$(frames "$tmp/loop.count")
  ix0=$(cpuTime "${weston_servers[idle]}") cx0=$(cpuTime "${weston_servers[carry]}")
  bx0=$(cpuTime "${weston_servers[bare]}")
  read -r _ it0 < <(firstThread "$idle")
  read -r _ ct0 < <(firstThread "$carry")
  ia0=$(allWakeUps "$idle") ca0=$(allWakeUps "$carry")
  if0=$(frames "$tmp/idle.count") cf0=$(frames "$tmp/carry.count")
  sleep "$seconds"
  elapsed=$(secondsSince "$start")
  i=$(($(runTime "$idle") - i0)) c=$(($(runTime "$carry") - c0))
  b=$(($(runTime "$bare") - b0)) l=$(($(runTime "$loop") - l0))
  iw=$(($(runTime "${weston_pids[idle]}") - iw0)) cw=$(($(runTime "${weston_pids[carry]}") - cw0))
  bw=$(($(runTime "${weston_pids[bare]}") - bw0))
  f=$(($(runTime "$floor") - f0)) fw=$(($(runTime "${weston_pids[floor]}") - fw0))
  loop_f=$(($(frames "$tmp/loop.count") - lf0))
  ix=$(($(cpuTime "${weston_servers[idle]}") - ix0))
  cx=$(($(cpuTime "${weston_servers[carry]}") - cx0))
  bx=$(($(cpuTime "${weston_servers[bare]}") - bx0))
  read -r _ it1 < <(firstThread "$idle")
  read -r _ ct1 < <(firstThread "$carry")
  ia=$(($(allWakeUps "$idle") - ia0)) ca=$(($(allWakeUps "$carry") - ca0))
  idle_f=$(($(frames "$tmp/idle.count") - if0)) carry_f=$(($(frames "$tmp/carry.count") - cf0))
  wait "$bare" "$loop" || true
  idles+=("$(percentOf "$i")") carries+=("$(percentOf "$c")") bares+=("$(percentOf "$b")")
  loops+=("$(percentOf "$l")")
  idle_bare+=("$(ratio "$i" "$b")") idle_loop+=("$(ratio "$i" "$l")")
  carry_bare+=("$(ratio "$c" "$b")")
  idle_westons+=("$(percentOf "$iw")") carry_westons+=("$(percentOf "$cw")")
  bare_westons+=("$(percentOf "$bw")")
  idle_weston_ratio+=("$(ratio "$iw" "$bw")") carry_weston_ratio+=("$(ratio "$cw" "$bw")")
  idle_xs+=("$(percentOf "$ix")") carry_xs+=("$(percentOf "$cx")")
  bare_xs+=("$(percentOf "$bx")")
  carry_x_ratio+=("$(ratio "$cx" "$bx")")
  idle_window_wakes+=("$(perSecond $((it1 - it0)))")
  idle_frame_wakes+=("$(ratio "$ia" "$idle_f")")
  carry_window_wakes+=("$(perSecond $((ct1 - ct0)))")
  carry_frame_wakes+=("$(ratio "$ca" "$carry_f")")
  idle_frames+=("$(perSecond "$idle_f")") carry_frames+=("$(perSecond "$carry_f")")
  floors+=("$(percentOf "$f")") floor_westons+=("$(percentOf "$fw")")
  carry_floor+=("$(ratio "$c" "$f")") carry_weston_floor+=("$(ratio "$cw" "$fw")")
  idle_periods+=("$(periodOf "$idle_f")") carry_periods+=("$(periodOf "$carry_f")")
  loop_periods+=("$(periodOf "$loop_f")")
  idle_period_ratio+=("$(ratio "$loop_f" "$idle_f")")
  carry_period_ratio+=("$(ratio "$loop_f" "$carry_f")")
  echo "round $round: idle ${idles[-1]}%, carrying ${carries[-1]}%, bare ${bares[-1]}%," \
    "sleep loop ${loops[-1]}%; weston for idle ${idle_westons[-1]}%, for carrying" \
    "${carry_westons[-1]}%, for bare ${bare_westons[-1]}%; X under weston for idle" \
    "${idle_xs[-1]}%, for carrying ${carry_xs[-1]}%, for bare ${bare_xs[-1]}%;" \
    "idle: window thread ${idle_window_wakes[-1]}/s, ${idle_frame_wakes[-1]} a frame," \
    "${idle_frames[-1]} frames/s; carrying: window thread ${carry_window_wakes[-1]}/s," \
    "${carry_frame_wakes[-1]} a frame, ${carry_frames[-1]} frames/s; floor ${floors[-1]}%," \
    "weston for floor ${floor_westons[-1]}%"
done
# The games end with the script; the medians do not wait for them.
memory_idle=$(awk '$1 == "VmRSS:" {print $2}' "/proc/$idle/status")
memory_carry=$(awk '$1 == "VmRSS:" {print $2}' "/proc/$carry/status")
# Process $1's resident anonymous memory, file pages and shared memory in MB, "A / F / S".
residentParts() {
  awk '$1 ~ /^Rss(Anon|File|Shmem):$/ {printf "%s%.1f", sep, $2 / 1024; sep = " / "}' \
    "/proc/$1/status"
}
parts_idle=$(residentParts "$idle")
parts_carry=$(residentParts "$carry")
threads_idle=$(find "/proc/$idle/task" -mindepth 1 -maxdepth 1 | wc -l)
threads_carry=$(find "/proc/$carry/task" -mindepth 1 -maxdepth 1 | wc -l)
kill "$carrier" "$floor_carrier" 2>/dev/null || true

echo "medians of $rounds rounds (output scale $scale):"
show "idle game" "$(median "${idles[@]}")% of a core"
show "carrying game" "$(median "${carries[@]}")% of a core"
show "bare presenter" "$(median "${bares[@]}")% of a core"
show "bare 10 ms sleep loop" "$(median "${loops[@]}")% of a core"
show "idle / bare" "$(median "${idle_bare[@]}")"
show "idle / sleep loop" "$(median "${idle_loop[@]}")"
show "carrying / bare" "$(median "${carry_bare[@]}")"
show "weston serving idle / serving bare" "$(median "${idle_weston_ratio[@]}")" \
  "($(median "${idle_westons[@]}")% / $(median "${bare_westons[@]}")%)"
show "weston serving carrying / serving bare" "$(median "${carry_weston_ratio[@]}")" \
  "($(median "${carry_westons[@]}")% / $(median "${bare_westons[@]}")%)"
show "X under weston, carrying / bare" "$(median "${carry_x_ratio[@]}")" \
  "($(median "${carry_xs[@]}")% / $(median "${bare_xs[@]}")%; idle $(median "${idle_xs[@]}")%)"
show "idle window thread" "$(median "${idle_window_wakes[@]}") wake-ups a second"
show "idle process" "$(median "${idle_frame_wakes[@]}") wake-ups a frame"
show "carrying window thread" "$(median "${carry_window_wakes[@]}") wake-ups a second"
show "carrying process" "$(median "${carry_frame_wakes[@]}") wake-ups a frame"
show "frames a second, idle / carrying" \
  "$(median "${idle_frames[@]}") / $(median "${carry_frames[@]}")"
show "floor, carried" "$(median "${floors[@]}")% of a core"
show "carrying game / floor" "$(median "${carry_floor[@]}")"
show "weston serving carrying / serving floor" "$(median "${carry_weston_floor[@]}")" \
  "($(median "${carry_westons[@]}")% / $(median "${floor_westons[@]}")%)"
show "mean frame period, idle / carrying" \
  "$(median "${idle_periods[@]}") / $(median "${carry_periods[@]}") ms"
show "mean 10 ms sleep of the loop" "$(median "${loop_periods[@]}") ms"
show "frame period / loop's, idle / carrying" \
  "$(median "${idle_period_ratio[@]}") / $(median "${carry_period_ratio[@]}")"
show "resident memory, idle / carrying" "$((memory_idle / 1024)) / $((memory_carry / 1024)) MB"
show "anonymous / file / shared MB, idle" "$parts_idle"
show "anonymous / file / shared MB, carrying" "$parts_carry"
show "threads, idle / carrying" "$threads_idle / $threads_carry"
