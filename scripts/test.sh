#!/usr/bin/env bash
# Sets up, builds and runs every test, one workflow preset (CMakePresets.json) a stage:
#   default   unit, process and real-window tests (each window test starts its own virtual X
#             server), the seam check and the package test;
#   fuzz      20 s of fuzzing the BMP reader and 20 s of the picture tool's header and EXIF
#             readers, where a finding fails the run and its input is kept in build-fuzz/ (replay
#             it with build-fuzz/fuzz/fuzz_bmp <file>, or fuzz_picture_header);
#   sanitize  the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer;
#   tsan      the unit tests, the process tests and one short real-window game under
#             ThreadSanitizer, where any report fails the run;
#   web       the browser build's zip, played in Chromium and Firefox headless (setup.sh --web
#             installs emscripten, node and the browsers);
#   windows   the game cross-built for Windows with its zip and installer, and its unit, process,
#             window and installer tests under Wine (setup.sh --windows first cross-builds SDL2
#             and GoogleTest into their cache, once).
#
# Usage: scripts/test.sh [--one-at-a-time] [STAGE...]   (all six stages when none is named)
#
# The stages build in folders of their own and run side by side, which takes about half the time
# of running them one after another: much of each stage is waiting (for windows, for the 20 s of
# fuzzing, for the slowest sanitized test) while another compiles. A line says when each stage
# starts and when it ends, with its time and result, and every 10 s a line names the stages still
# running with the last progress line of each (the build's percentage or ctest's "12/190 Test
# #..."). Each stage's whole output is kept in build-logs/STAGE.log; a stage that fails has it
# shown whole when it ends. The run fails when any stage fails. --one-at-a-time runs them one
# after another with their output as it comes (and kept in the same files).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

side_by_side=1
if [[ "${1:-}" == --one-at-a-time ]]; then
  side_by_side=0
  shift
fi
stages=("$@")
[[ ${#stages[@]} -gt 0 ]] || stages=(default fuzz sanitize tsan windows web)
for stage in "${stages[@]}"; do
  case "$stage" in
    default | fuzz | sanitize | tsan | windows | web) ;;
    *)
      echo "usage: scripts/test.sh [--one-at-a-time] [default | fuzz | sanitize | tsan |" \
           "windows | web]..." >&2
      exit 2 ;;
  esac
done

# Setting up can take minutes on a new machine (the packages, and the Windows libraries built from
# source): a line every 10 s says that it is still at work.
setup_started=$SECONDS
(
  while sleep 10; do
    echo "== $((SECONDS - setup_started)) s, setting up what the stages need"
  done
) &
ticker=$!
trap 'kill "$ticker" 2>/dev/null || true' EXIT
scripts/setup.sh --test
if [[ " ${stages[*]} " == *" windows "* ]]; then
  scripts/setup.sh --windows
fi
if [[ " ${stages[*]} " == *" web "* ]]; then
  scripts/setup.sh --web
fi
kill "$ticker" 2>/dev/null || true
wait "$ticker" 2>/dev/null || true
trap - EXIT

# The job counts are chosen here and nowhere else (the presets fix none): every build uses every
# core, except side by side, where the stages other than default build on half of them (at least
# two): default waits longest on its tests, so its build goes first, and the others fill the cores
# it leaves; four builds on every core would crowd the memory. Each stage's ctest runs 8 tests at
# a time, which the window tests' X servers bear on a machine of 2 cores too. The caller's own
# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL stand.
cores="$(nproc)"
half=$((cores / 2 > 2 ? cores / 2 : 2))
jobs_for() {
  if [[ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ]]; then
    echo "$CMAKE_BUILD_PARALLEL_LEVEL"
  elif [[ $side_by_side -eq 1 && ${#stages[@]} -gt 1 && $1 != default ]]; then
    echo "$half"
  else
    echo "$cores"
  fi
}
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-8}"

logs="$root/build-logs"
mkdir -p "$logs"
echo "== logs of each stage in $logs/STAGE.log"

# The last line of a stage's log that tells how far it is: the build's "[ 45%] ..." or ctest's
# "12/190 Test #5: ...", cut to fit a line.
progress_of() {
  local line
  line="$(grep -E '^\[ *[0-9]+%\]|^ *[0-9]+/[0-9]+ Test +#|^ *Start +[0-9]+:' "$logs/$1.log" 2>/dev/null | tail -n 1)"
  line="${line#"${line%%[![:space:]]*}"}"
  echo "${line:0:100}"
}

# The end of a stage: its time and result, and its whole log when it failed.
report_end() {
  local stage=$1 code=$2 seconds=$3
  if [[ $code -eq 0 ]]; then
    echo "== $stage passed in $seconds s:" \
         "$(grep -E 'tests passed|tests failed' "$logs/$stage.log" | tail -n 1)"
  else
    if [[ $side_by_side -eq 1 ]]; then
      echo "== $stage log ($logs/$stage.log):"
      cat "$logs/$stage.log"
    fi
    echo "== $stage FAILED with code $code in $seconds s (log: $logs/$stage.log)"
  fi
}

if [[ $side_by_side -eq 0 || ${#stages[@]} -eq 1 ]]; then
  side_by_side=0
  for stage in "${stages[@]}"; do
    echo "== $stage started"
    started=$SECONDS
    code=0
    CMAKE_BUILD_PARALLEL_LEVEL="$(jobs_for "$stage")" cmake --workflow --preset "$stage" 2>&1 |
      tee "$logs/$stage.log" || code=$?
    report_end "$stage" "$code" $((SECONDS - started))
    [[ $code -eq 0 ]] || exit 1
  done
  exit 0
fi

# Side by side: each stage in the background, and beside them a timer whose end is the next
# progress line; whichever ends first is what the loop reports.
started=$SECONDS
declare -A stage_of started_at
for stage in "${stages[@]}"; do
  CMAKE_BUILD_PARALLEL_LEVEL="$(jobs_for "$stage")" cmake --workflow --preset "$stage" \
    >"$logs/$stage.log" 2>&1 &
  stage_of[$!]=$stage
  started_at[$stage]=$SECONDS
  echo "== $stage started (log: $logs/$stage.log)"
done
sleep 10 &
timer=$!
trap 'kill "$timer" 2>/dev/null || true' EXIT

failed=()
left=${#stages[@]}
while [[ $left -gt 0 ]]; do
  code=0
  wait -n -p finished || code=$?
  if [[ $finished -eq $timer ]]; then
    line="== $((SECONDS - started)) s, running:"
    for stage in "${stage_of[@]}"; do
      line+=" $stage [$(progress_of "$stage")]"
    done
    echo "$line"
    sleep 10 &
    timer=$!
    continue
  fi
  stage=${stage_of[$finished]}
  unset "stage_of[$finished]"
  left=$((left - 1))
  report_end "$stage" "$code" $((SECONDS - started_at[$stage]))
  [[ $code -eq 0 ]] || failed+=("$stage")
done
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "failed stages: ${failed[*]} (logs in $logs)" >&2
  exit 1
fi
echo "== all stages passed in $((SECONDS - started)) s"
