#!/usr/bin/env bash
# What presenting costs on Wayland: the processor time of the game and of a bare SDL presenter
# on the same path (SDL's texture-backed window surface), each shown by weston nested in a
# virtual X server, and of weston itself. Without a GPU the texture path runs on software GL
# (llvmpipe), so the bare presenter's figure is the floor of this path on such a machine. The
# game runs its first 20 s (frames of few pieces: every frame is copied and pushed whole all the
# same); times are the threads' exact run times from /proc/<pid>/task/*/schedstat over 20 s.
# Usage: bench/wayland_cpu.sh [build directory, default build]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
work="$(mktemp -d)"
mkdir -m 700 "$work/runtime"
display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
trap 'kill $xvfb $weston 2>/dev/null || true; rm -rf "$work"' EXIT
sleep 1
DISPLAY="$display" XDG_RUNTIME_DIR="$work/runtime" weston --backend=x11-backend.so --use-pixman \
  --socket=bench --no-config --width=1024 --height=768 >"$work/weston.log" 2>&1 & weston=$!
sleep 2

runTime() { local total=0 t; for t in /proc/"$1"/task/*; do
  total=$((total + $(cut -d' ' -f1 "$t/schedstat"))); done; echo "$total"; }
percent() { echo "$(( $1 / 200000000 )).$(( ($1 / 20000000) % 10 ))% of a core"; }

# Runs a program on the compositor for 20 s of measurement after 2 s of start-up.
measure() {
  local name="$1"; shift
  (cd "$root/assets" && exec env -u DISPLAY XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY=bench \
    "$@" 2>/dev/null) & local pid=$!
  sleep 2
  local before after wBefore wAfter
  before=$(runTime $pid); wBefore=$(runTime $weston)
  sleep 20
  after=$(runTime $pid); wAfter=$(runTime $weston)
  kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true
  echo "$name $(percent $((after - before))); weston meanwhile $(percent $((wAfter - wBefore)))"
}
measure "game on wayland:          " "$build/pilework"
measure "bare presenter on wayland:" "$build/bench/bare_presenter" 25
